#pragma once

#include "common/form.h"

namespace Ui {
class Tcwf;
}

class Tcwf : public Form {
  Q_OBJECT

 public:
  Tcwf(Forms& forms, const AppContext& ctx);
  ~Tcwf() override;

 private:
  Ui::Tcwf* ui;
};
