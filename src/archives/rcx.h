#pragma once

#include "common/form.h"

namespace Ui {
class Trcxf;
}

class Trcxf : public Form {
  Q_OBJECT

 public:
  Trcxf(Forms& forms, const AppContext& ctx);
  ~Trcxf() override;

 private:
  Ui::Trcxf* ui;
};
