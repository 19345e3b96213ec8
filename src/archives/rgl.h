#pragma once

#include "common/form.h"

namespace Ui {
class Trglf;
}

class Trglf : public Form {
  Q_OBJECT

 public:
  Trglf(Forms& forms, const AppContext& ctx);
  ~Trglf() override;

 private:
  Ui::Trglf* ui;
};
