#pragma once

#include <QWidget>

#include "widgets/context.h"

class Forms;

namespace Ui {
class Tdlf;
}

// The login window: the first window and the application's main window. Closing it ends the program.
class Tdlf : public QWidget {
  Q_OBJECT

 public:
  Tdlf(Forms& forms, const AppContext& ctx);
  ~Tdlf() override;

  // The current role: the text of the role list.
  QString role() const;

 private Q_SLOTS:
  void Button1Click();
  void Button2Click();
  void Edit2KeyPress();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void applyPermissions();
  void wrongPassword();
  // Into the main window with the role's permissions.
  void enter();

  Forms& forms;
  AppContext ctx;
  Ui::Tdlf* ui;
};

// The controls that only the administrator may use, by window instance name and component name.
struct PermissionEntry {
  const char* window;
  const char* component;
};
const QList<PermissionEntry>& PermissionMatrix();
