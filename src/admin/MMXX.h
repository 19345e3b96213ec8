#pragma once

#include "widgets/form.h"

class DataSet;

namespace Ui {
class Tmmxxf;
}

// Dated memos of the role that is logged in.
class Tmmxxf : public Form {
  Q_OBJECT

 public:
  explicit Tmmxxf(const AppContext& ctx);
  ~Tmmxxf() override;

 protected:
  void FormShow() override;

 private Q_SLOTS:
  void DateTimePicker1Change();
  void DBGrid1CellClick();
  void SpeedButton4Click();
  void SpeedButton3Click();
  void SpeedButton2Click();
  void SpeedButton1Click();

 private:
  QString role() const;
  QString day() const;
  void showRoleList();
  void showDayList();
  void clearFields();
  // True when a memo was loaded by a click; otherwise says so.
  bool memoChosen();

  Ui::Tmmxxf* ui;
  DataSet* memos;
  // The memo last loaded into the boxes by a click (key -1: none) and its stored values, which
  // 修改 and 删除 act on.
  qint64 loaded = -1;
  QString loadedTitle, loadedBody, loadedDay;
};
