#pragma once

#include "common/form.h"

namespace Ui {
class Tllzpf;
}

class Tllzpf : public Form {
  Q_OBJECT

 public:
  Tllzpf(Forms& forms, const AppContext& ctx);
  ~Tllzpf() override;

 private:
  Ui::Tllzpf* ui;
};
