#pragma once

#include "data/ledger.h"
#include "widgets/form.h"

class DataSet;
class QComboBox;
class QLineEdit;

namespace Ui {
class Tcwf;
}

// The village's cash book: the bookings, income and spending booked, the totals and the balance, and a
// pie of income or spending by source or purpose.
class Tcwf : public Form {
  Q_OBJECT

 public:
  explicit Tcwf(const AppContext& ctx);
  ~Tcwf() override;

 protected:
  void FormShow() override;

 private Q_SLOTS:
  void Button1Click();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton7Click();
  void SpeedButton4Click();

 private:
  // The period of the pickers, when the view is "时间段".
  LedgerPeriod period() const;
  // The balance label for a balance in fen: a surplus in black, an overdraft (or nothing left) in red.
  void showBalance(qint64 balance);
  // False, after saying so and refreshing, when the amount or the source or purpose is empty.
  bool filled(const QLineEdit* amount, const QComboBox* kind);

  Ui::Tcwf* ui;
  DataSet* bookings;
};
