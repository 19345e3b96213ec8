#pragma once

#include "common/form.h"

namespace Ui {
class Tgdzc_m;
}

class Tgdzc_m : public Form {
  Q_OBJECT

 public:
  Tgdzc_m(Forms& forms, const AppContext& ctx);
  ~Tgdzc_m() override;

 private:
  Ui::Tgdzc_m* ui;
};
