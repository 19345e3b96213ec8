#pragma once

#include "common/form.h"

namespace Ui {
class Tczf;
}

class Tczf : public Form {
  Q_OBJECT

 public:
  Tczf(Forms& forms, const AppContext& ctx);
  ~Tczf() override;

 private:
  Ui::Tczf* ui;
};
