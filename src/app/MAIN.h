#pragma once

#include <QMainWindow>

#include "widgets/context.h"

class Forms;

namespace Ui {
class Tmainf;
}

// The main window: background picture, an empty status bar and the menu that reaches every window.
class Tmainf : public QMainWindow {
  Q_OBJECT

 public:
  Tmainf(Forms& forms, const AppContext& ctx);
  ~Tmainf() override;

 private Q_SLOTS:
  void N2Click();
  void N27Click();
  void N3Click();
  void N6Click();
  void N7Click();
  void N28Click();
  void N8Click();
  void N9Click();
  void N13Click();
  void N14Click();
  void N15Click();
  void N16Click();
  void N21Click();
  void N22Click();
  void N18Click();
  void N19Click();
  void N29Click();
  void N25Click();
  void N26Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Backup (false) or restore (true) with a progress dialog, then the closing message or the failures.
  void copyData(bool restore);

 private:
  Forms& forms;
  AppContext ctx;
  Ui::Tmainf* ui;
};
