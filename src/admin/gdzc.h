#pragma once

#include "common/form.h"

namespace Ui {
class Tgdzc_r;
}

class Tgdzc_r : public Form {
  Q_OBJECT

 public:
  Tgdzc_r(Forms& forms, const AppContext& ctx);
  ~Tgdzc_r() override;

 private:
  Ui::Tgdzc_r* ui;
};
