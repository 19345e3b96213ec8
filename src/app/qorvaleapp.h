#pragma once

#include <functional>

#include <QApplication>

class Dialogs;

// The application object. An Error (or any other exception) that escapes a handler ends up here: its
// text is shown in the standard error box, and the window and the program go on.
class QorvaleApp : public QApplication {
  Q_OBJECT

 public:
  QorvaleApp(int& argc, char** argv);
  void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void report(const QString& text);

  Dialogs* dialogs_ = nullptr;
};

// The program's start in the data folder (see DataFolder): the sheet templates provided, the first-run
// window while the folder holds no register, then its database, the real dialogs and desktop, and the
// registry of windows with the login window built. `run` is given the login window and runs the program.
int StartProgram(QorvaleApp& app, const QString& folder, const std::function<int(QWidget* login)>& run);
