#pragma once

#include "common/form.h"

namespace Ui {
class Tbjsjf;
}

class Tbjsjf : public Form {
  Q_OBJECT

 public:
  Tbjsjf(Forms& forms, const AppContext& ctx);
  ~Tbjsjf() override;

 private:
  Ui::Tbjsjf* ui;
};
