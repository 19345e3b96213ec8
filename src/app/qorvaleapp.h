#pragma once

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
