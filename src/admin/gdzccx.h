#pragma once

#include "widgets/form.h"

class DataSet;

namespace Ui {
class Tgdzc_c;
}

// Searches the fixed-asset register by one column: a contains match, a day, or a comparison with a
// number.
class Tgdzc_c : public Form {
  Q_OBJECT

 public:
  explicit Tgdzc_c(const AppContext& ctx);
  ~Tgdzc_c() override;

 private Q_SLOTS:
  void cmb_searchChange(int position);
  void edt_searchKeyPress();
  void sbtn_queryClick();
  void sbtn_exitClick();

 private:
  Ui::Tgdzc_c* ui;
  DataSet* results;
  // The search column chosen from the list; -1 while the box shows typed text or nothing chosen.
  int position_ = -1;
};
