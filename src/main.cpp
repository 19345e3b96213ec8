#include <QWidget>

#include "app/qorvaleapp.h"

int main(int argc, char** argv) {
  QorvaleApp app(argc, argv);
  return StartProgram(app, QCoreApplication::applicationDirPath(), [&](QWidget* login) {
    login->show();
    return app.exec();
  });
}
