#pragma once

#include <QDialog>

class Clock;
class Dialogs;

namespace Ui {
class Tccsyf;
}

// The first-run window 初次使用, shown instead of the login window while the data folder holds neither a
// database nor server settings. It makes the register the office chooses: a new database with the two
// role passwords typed (and, on request, the demonstration village); the settings of a server, written
// once the administrator's password was taken there; or a backup restored with every check of 数据恢复.
// Accepted once the register is there; the login window comes next.
class Tccsyf : public QDialog {
  Q_OBJECT

 public:
  Tccsyf(const QString& folder, Dialogs* dialogs, const Clock* clock, QWidget* parent = nullptr);
  ~Tccsyf() override;

 private Q_SLOTS:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();

 private:
  // The typed password and its repetition, when they agree; else says why and gives none.
  QString agreed(const QString& role, const QString& first, const QString& again);

  QString folder;
  Dialogs* dialogs;
  const Clock* clock;
  Ui::Tccsyf* ui;
};
