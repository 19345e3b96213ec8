#pragma once

#include "common/form.h"

namespace Ui {
class Tmmxxf;
}

class Tmmxxf : public Form {
  Q_OBJECT

 public:
  Tmmxxf(Forms& forms, const AppContext& ctx);
  ~Tmmxxf() override;

 private:
  Ui::Tmmxxf* ui;
};
