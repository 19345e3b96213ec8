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

  // The selected person's phone number, for the identity and bank-card sheets.
  void setPhone(const QString& phone);

 private:
  Ui::Tllzpf* ui;
};
