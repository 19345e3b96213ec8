#include "app/DL.h"
#include "app/forms.h"
#include "app/qorvaleapp.h"
#include "common/clock.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "data/database.h"

int main(int argc, char** argv) {
  QorvaleApp app(argc, argv);
  const QString programDir = QCoreApplication::applicationDirPath();
  Database db(programDir + QStringLiteral("/mysj.dw"));
  QtDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  app.setDialogs(&dialogs);
  Forms forms(AppContext{programDir, &db, &dialogs, &desktop, &clock});
  forms.dlf->show();
  return app.exec();
}
