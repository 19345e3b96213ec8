/*
 * Shows the login widget and runs the event loop through StartProgram's callback.
 */
#include <QWidget>

#include "app/datafolder.h"
#include "app/qorvaleapp.h"

int main(int argc, char** argv) {
  QorvaleApp app(argc, argv);
  return StartProgram(app, DataFolder(app.arguments()), [&](QWidget* login) {
    login->show();
    return app.exec();
  });
}
