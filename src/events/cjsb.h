#pragma once

#include "common/form.h"

namespace Ui {
class Tcjsbf;
}

class Tcjsbf : public Form {
  Q_OBJECT

 public:
  Tcjsbf(Forms& forms, const AppContext& ctx);
  ~Tcjsbf() override;

 private:
  Ui::Tcjsbf* ui;
};
