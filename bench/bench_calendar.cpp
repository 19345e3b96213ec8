// Opening the perpetual calendar: its first show (a month of Chinese dates and the chosen day's
// festivals) and a change of month, beside a reference measured in the same run: a bare window with a
// table of the same size and the same 42 texts, shown the same way.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/forms.h"
#include "app/wnl.h"
#include "benchdata.h"
#include "data/clock.h"
#include "data/database.h"
#include "widgets/desktop.h"
#include "widgets/dialogs.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  Database db(dir.filePath(QStringLiteral("mysj.dw")));
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  // The day of the year with most to show: 春节.
  clock.set(QDate(2026, 2, 17));
  QList<double> open, month, bare;
  QElapsedTimer t;
  for (int run = 0; run < 7; ++run) {
    Forms forms(AppContext{dir.path(), &db, &dialogs, &desktop, &clock});
    t.start();
    forms.wnlf->Show();
    QCoreApplication::processEvents();
    open.append(double(t.nsecsElapsed()) / 1e6);
    t.start();
    forms.wnlf->findChild<QToolButton*>(QStringLiteral("SpeedButton3"))->click();
    QCoreApplication::processEvents();
    month.append(double(t.nsecsElapsed()) / 1e6);

    t.start();
    QWidget plain;
    plain.resize(forms.wnlf->size());
    auto* table = new QTableWidget(6, 7, &plain);
    table->resize(530, 410);
    for (int i = 0; i < 42; ++i) table->setItem(i / 7, i % 7, new QTableWidgetItem(QStringLiteral("%1\n初一").arg(i)));
    plain.show();
    QCoreApplication::processEvents();
    bare.append(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("show the calendar (first show)     median %6.2f ms\n", Median(open));
  std::printf("next month                         median %6.2f ms\n", Median(month));
  std::printf("  reference: a bare window and table median %6.2f ms\n", Median(bare));
  return 0;
}
