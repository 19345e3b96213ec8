#pragma once

#include "widgets/form.h"

class DataSet;

namespace Ui {
class Tsjjcf;
}

// The register check: lists in one grid, with their kind and the count of each kind, the faults that
// typing and importing let into the person and household registers; a click on a line opens the
// person or the household in its window, and the list exports to a spreadsheet.
class Tsjjcf : public Form {
  Q_OBJECT

 public:
  explicit Tsjjcf(const AppContext& ctx);
  ~Tsjjcf() override;

 protected:
  void FormShow() override;

 private Q_SLOTS:
  void DBGrid1CellClick();
  void Button1Click();
  void Button2Click();

 private:
  Ui::Tsjjcf* ui;
  DataSet* findings;
};
