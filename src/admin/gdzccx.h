#pragma once

#include "common/form.h"

namespace Ui {
class Tgdzc_c;
}

class Tgdzc_c : public Form {
  Q_OBJECT

 public:
  Tgdzc_c(Forms& forms, const AppContext& ctx);
  ~Tgdzc_c() override;

 private:
  Ui::Tgdzc_c* ui;
};
