#pragma once

#include <QVariantMap>

#include "widgets/form.h"

class DataSet;

namespace Ui {
class Thglf;
}

// The household register: add, change and delete households, list one group's, import a sheet, and
// hand a household to the person window.
class Thglf : public Form {
  Q_OBJECT

 public:
  explicit Thglf(const AppContext& ctx);
  ~Thglf() override;

  // Lists the household with the number and loads it into the boxes, as a click on its row does.
  void showHousehold(const QString& number);

 protected:
  void FormShow() override;
  void closeEvent(QCloseEvent* event) override;

 private Q_SLOTS:
  void DBGrid1CellClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();

 private:
  // Empties every box but the group box; no record is loaded then.
  void clearBoxes();
  void autoSize();
  // The fifteen values of the boxes in table order, text trimmed and areas as numbers.
  QVariantList boxValues() const;
  bool groupChosen() const;

  Ui::Thglf* ui;
  DataSet* households;
  // The key of the household last loaded into the boxes (-1: none): 修改 and 删除 act on it, not on
  // whatever row the keyboard has since moved the grid to.
  qint64 loaded = -1;
  // Its values as they were loaded: a change or delete acts only while the row still holds them.
  QVariantMap loadedValues;
};
