#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "widgets/context.h"
#include "widgets/windows.h"

class QWidget;
class Forms;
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
class Tsjjcf;
class Txgjlf;

// A window of the registry by its instance name, whatever its class.
class LazyWindow {
 public:
  explicit LazyWindow(const char* name) : name_(name) {}
  virtual ~LazyWindow() = default;
  const char* name() const { return name_; }
  // The window, built if it was not yet.
  virtual QWidget* widget() const = 0;

 private:
  const char* name_;
};

// One window of the registry: built the first time it is used, then kept until the end.
template <typename T>
class Lazy : public LazyWindow {
 public:
  Lazy(Forms& forms, const char* name);
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  // Defined, for the windows of the registry only, beside the registry.
  T* get() const;
  QWidget* widget() const override;
  T* operator->() const { return get(); }
  operator T*() const { return get(); }
  bool built() const { return window_ != nullptr; }

 private:
  Forms& forms_;
  mutable T* window_ = nullptr;
};

// The windows of the program by their instance names. Each is built when first used (shown, or
// reached by another window) and destroyed at the end, the last built first. Windows reach each other
// through it.
class Forms : public Windows {
  // Every window of the registry, in the order of the members below, which enter it as they are made.
  QList<const LazyWindow*> windows_;

 public:
  explicit Forms(const AppContext& ctx);
  ~Forms() override;
  Forms(const Forms&) = delete;
  Forms& operator=(const Forms&) = delete;

  // A window by its instance name ("dlf", "rglf", …), built if it was not yet; nullptr for an unknown
  // name.
  QWidget* byName(const QString& name) const override;
  int menuBottom() const override;
  QString role() const override;
  // Runs for every window built from now on and at once for those built already (the role's
  // permissions, once a role has logged in).
  void setBuiltHook(std::function<void(QWidget*)> hook);

  const AppContext ctx;
  Lazy<Tdlf> dlf{*this, "dlf"};
  Lazy<Tmainf> mainf{*this, "mainf"};
  Lazy<Tyhglf> yhglf{*this, "yhglf"};
  Lazy<Thglf> hglf{*this, "hglf"};
  Lazy<Trglf> rglf{*this, "rglf"};
  Lazy<Tllzpf> llzpf{*this, "llzpf"};
  Lazy<Thcxf> hcxf{*this, "hcxf"};
  Lazy<Trcxf> rcxf{*this, "rcxf"};
  Lazy<Tcjsbf> cjsbf{*this, "cjsbf"};
  Lazy<Tbjsjf> bjsjf{*this, "bjsjf"};
  Lazy<Tgdzc_r> gdzc_r{*this, "gdzc_r"};
  Lazy<Tgdzc_c> gdzc_c{*this, "gdzc_c"};
  Lazy<Tgdzc_m> gdzc_m{*this, "gdzc_m"};
  Lazy<Tcwf> cwf{*this, "cwf"};
  Lazy<Tmmxxf> mmxxf{*this, "mmxxf"};
  Lazy<Tczf> czf{*this, "czf"};
  // The register check, under 户档案.
  Lazy<Tsjjcf> sjjcf{*this, "sjjcf"};
  // The history of the records, under 数据管理 and behind the registers' 修改记录 buttons.
  Lazy<Txgjlf> xgjlf{*this, "xgjlf"};
  // The program's own perpetual calendar, for when the desktop has no calendar program.
  Lazy<Twnlf> wnlf{*this, "wnlf"};

 private:
  template <typename T>
  friend class Lazy;
  void built(QWidget* window, const char* name);

  QList<QWidget*> order_;
  std::function<void(QWidget*)> hook_;
};
