#pragma once

#include "common/form.h"

namespace Ui {
class Thcxf;
}

class Thcxf : public Form {
  Q_OBJECT

 public:
  Thcxf(Forms& forms, const AppContext& ctx);
  ~Thcxf() override;

 private:
  Ui::Thcxf* ui;
};
