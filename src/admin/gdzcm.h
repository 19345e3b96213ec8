#pragma once

#include "admin/gdzc.h"
#include "widgets/form.h"

class DataSet;

namespace Ui {
class Tgdzc_m;
}

// The fixed-asset register in a grid, and the way to the record and query windows.
class Tgdzc_m : public Form {
  Q_OBJECT

 public:
  explicit Tgdzc_m(const AppContext& ctx);
  ~Tgdzc_m() override;

  // The register's one data set: the record window reads and moves its current record.
  DataSet* assets() const { return assets_; }

 protected:
  void FormShow() override;

 private Q_SLOTS:
  void Button9Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button6Click();

 private:
  // The record window in one of its modes.
  void showRecord(Tgdzc_r::Mode mode);

  Ui::Tgdzc_m* ui;
  DataSet* assets_;
};
