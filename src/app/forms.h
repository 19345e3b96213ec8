#pragma once

#include <QList>
#include <QString>

#include "common/context.h"

class QWidget;
class Tdlf;
class Tmainf;
class Tyhglf;
class Thglf;
class Trglf;
class Tllzpf;
class Thcxf;
class Trcxf;
class Tcjsbf;
class Tbjsjf;
class Tgdzc_r;
class Tgdzc_c;
class Tgdzc_m;
class Tcwf;
class Tmmxxf;
class Tczf;
class Twnlf;

// The windows of the program, each created once at start-up in this order and destroyed at the end.
// Windows reach each other through it by their instance names.
class Forms {
 public:
  explicit Forms(const AppContext& ctx);
  ~Forms();
  Forms(const Forms&) = delete;
  Forms& operator=(const Forms&) = delete;

  // A window by its instance name ("dlf", "rglf", …); nullptr for an unknown name.
  QWidget* byName(const QString& name) const;

  const AppContext ctx;
  Tdlf* dlf = nullptr;
  Tmainf* mainf = nullptr;
  Tyhglf* yhglf = nullptr;
  Thglf* hglf = nullptr;
  Trglf* rglf = nullptr;
  Tllzpf* llzpf = nullptr;
  Thcxf* hcxf = nullptr;
  Trcxf* rcxf = nullptr;
  Tcjsbf* cjsbf = nullptr;
  Tbjsjf* bjsjf = nullptr;
  Tgdzc_r* gdzc_r = nullptr;
  Tgdzc_c* gdzc_c = nullptr;
  Tgdzc_m* gdzc_m = nullptr;
  Tcwf* cwf = nullptr;
  Tmmxxf* mmxxf = nullptr;
  Tczf* czf = nullptr;
  // The program's own perpetual calendar, for when the desktop has no calendar program.
  Twnlf* wnlf = nullptr;

 private:
  QList<QWidget*> order_;
};
