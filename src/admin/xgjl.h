#pragma once

#include "data/history.h"
#include "widgets/form.h"

class DataSet;

namespace Ui {
class Txgjlf;
}

// The history of the records: who changed what and when, filtered by table, record, role, PC or
// account, days and text, newest first; the changes of the chosen entry, one a line; export to .xls;
// and, for the administrator, the undo of one change.
class Txgjlf : public Form {
  Q_OBJECT

 public:
  explicit Txgjlf(const AppContext& ctx);
  ~Txgjlf() override;

  // Shows the history of one record of a register window, named by `label` in the caption.
  void showRecord(const QString& table, qint64 key, const QString& label);

  // The most entries the window lists at once: the newest that pass the filters.
  static constexpr int kShown = 1000;

 protected:
  void FormShow() override;

 private Q_SLOTS:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void DBGrid1CellClick();

 private:
  // Reads the entries that pass the filter and says how many are shown.
  void query();
  HistoryFilter typedFilter() const;

  Ui::Txgjlf* ui;
  DataSet* entries;
  HistoryFilter filter_;
  // Shown for one record: the next show lists its entries.
  bool recordAsked_ = false;
};
