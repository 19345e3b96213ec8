#pragma once

#include "widgets/form.h"

namespace Ui {
class Tcjsbf;
}

// Creates and drops the event tables of one family; the caption chosen in the main menu says which.
class Tcjsbf : public Form {
  Q_OBJECT

 public:
  explicit Tcjsbf(const AppContext& ctx);
  ~Tcjsbf() override;

 protected:
  void FormShow() override;

 private Q_SLOTS:
  void Button1Click();
  void Button2Click();

 private:
  // "户事_" or "人事_", read from the caption at every command.
  QString prefix() const;
  void fillList();

  Ui::Tcjsbf* ui;
};
