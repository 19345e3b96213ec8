// The household and person windows at township size (100,000 persons, 30,000 households): showing
// each window, a query by household number and by name, a title-click sort, and the school-year
// advance of 20,000 pupils. Prints each step's time and the peak memory.
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/forms.h"
#include "archives/hgl.h"
#include "archives/rgl.h"
#include "benchdata.h"
#include "common/clock.h"
#include "common/dbgrid.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/persons.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mysj.dw"));
  MakeRegister(path, 30000, 100000);
  Database db(path);
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  clock.set(QDate(2026, 6, 15));
  Forms forms(AppContext{dir.path(), &db, &dialogs, &desktop, &clock});

  QElapsedTimer t;
  auto step = [&](const char* what, auto&& fn) {
    t.start();
    fn();
    QCoreApplication::processEvents();
    std::printf("%-44s %8.1f ms\n", what, double(t.nsecsElapsed()) / 1e6);
  };
  step("show the household window (30,000)", [&] { forms.hglf->Show(); });
  step("show the person window (100,000)", [&] { forms.rglf->Show(); });
  auto* grid = forms.rglf->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
  auto* number = forms.rglf->findChild<QLineEdit*>(QStringLiteral("Edit2"));
  auto* name = forms.rglf->findChild<QLineEdit*>(QStringLiteral("Edit3"));
  step("sort persons by 姓名 (title click)", [&] { DBGridTitleClick(grid, grid->dataSet()->fieldIndex(QStringLiteral("姓名"))); });
  step("sort persons by 身份证号 (title click)", [&] { DBGridTitleClick(grid, grid->dataSet()->fieldIndex(QStringLiteral("身份证号"))); });
  step("sort persons by 身份证号 again (descending)", [&] { DBGridTitleClick(grid, grid->dataSet()->fieldIndex(QStringLiteral("身份证号"))); });
  step("query persons by household number", [&] {
    number->setText(QStringLiteral("112345"));
    forms.rglf->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
  });
  step("query persons by name", [&] {
    name->setText(QStringLiteral("村民54321"));
    forms.rglf->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
  });
  step("all persons again", [&] { forms.rglf->findChild<QPushButton*>(QStringLiteral("Button4"))->click(); });
  auto* households = forms.hglf->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
  step("sort households by 姓名 (title click)", [&] { DBGridTitleClick(households, 3); });
  int moved = 0;
  step("school-year advance", [&] { moved = AdvanceSchoolYear(db, QDate(2026, 9, 2)); });
  std::printf("pupils advanced: %d\npeak memory: %.0f MB\n", moved, PeakMegabytes());
  return moved == 20000 ? 0 : 1;
}
