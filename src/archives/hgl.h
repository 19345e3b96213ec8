#pragma once

#include "common/form.h"

namespace Ui {
class Thglf;
}

class Thglf : public Form {
  Q_OBJECT

 public:
  Thglf(Forms& forms, const AppContext& ctx);
  ~Thglf() override;

 private:
  Ui::Thglf* ui;
};
