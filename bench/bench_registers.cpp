// The household and person windows at township size (100,000 persons, 30,000 households, names and
// dates as a village has them): showing each window, a query by household number and by name, and the
// first title-click sort by every text column of both registers. The steps run twice: with the clock
// in June, and on 2 September, when the school-year check runs at every opening of the person window
// (measured after the first opening that day, which advances the pupils and is reported on its own).
// Every step runs five times; beside its median stands the engine's time to hand over the same rows
// through the same connection (a bare SELECT), measured in the same run.
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "app/forms.h"
#include "archives/hgl.h"
#include "archives/rgl.h"
#include "benchdata.h"
#include "common/clock.h"
#include "common/dbgrid.h"
#include "common/desktop.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/persons.h"
#include "data/schema.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = 5;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mysj.dw"));
  MakeRegister(path, 30000, 100000);
  Database db(path);
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  Forms forms(AppContext{dir.path(), &db, &dialogs, &desktop, &clock});
  auto bare = [&](const QString& sql, const QVariantList& params = {}) {
    return ms([&] {
      QSqlQuery q = db.run(sql, params);
      while (q.next()) q.value(0);
    });
  };
  auto repeat = [&](const char* what, const std::function<void()>& prepare, const std::function<void()>& step,
                    const QString& reference, const QVariantList& params = {}) {
    QList<double> times, refs;
    for (int r = 0; r < runs; ++r) {
      prepare();
      times.append(ms(step));
      refs.append(bare(reference, params));
    }
    report(what, times, refs);
  };
  const QString somebody = db.value(QStringLiteral("SELECT 姓名 FROM 人表 WHERE rowid = 54321")).toString();
  auto* persons = forms.rglf->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
  auto* households = forms.hglf->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
  auto textColumns = [&](const QString& table) {
    QStringList out;
    for (const QVariantList& c : db.rows(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}))
      if (c.value(1).toString() == QStringLiteral("TEXT") && !IsDateColumn(c.value(0).toString())) out.append(c.value(0).toString());
    return out;
  };

  for (const QDate& day : {QDate(2026, 6, 15), QDate(2026, 9, 2)}) {
    clock.set(day);
    std::printf("\n%s\n", qPrintable(day.toString(QStringLiteral("clock on yyyy-MM-dd"))));
    forms.rglf->close();
    if (day.month() == 9) {
      QList<double> first;
      first.append(ms([&] { forms.rglf->Show(); }));
      report("first opening of the day (advance)", first, {bare(QStringLiteral("SELECT rowid FROM 人表"))});
    }
    if (day.month() == 9)
      repeat("school-year check, nobody due", [] {}, [&] { AdvanceSchoolYear(db, day); },
             QStringLiteral("SELECT rowid FROM 人表 WHERE 在校情况 = ? AND 更新时间 < ?"), {QStringLiteral("小学一年级"), QStringLiteral("2026-09-01")});
    repeat("show the household window", [&] { forms.hglf->close(); }, [&] { forms.hglf->Show(); },
           QStringLiteral("SELECT rowid FROM 户表 ORDER BY rowid"));
    repeat("show the person window", [&] { forms.rglf->close(); }, [&] { forms.rglf->Show(); },
           QStringLiteral("SELECT rowid FROM 人表 ORDER BY rowid"));
    auto* number = forms.rglf->findChild<QLineEdit*>(QStringLiteral("Edit2"));
    auto* name = forms.rglf->findChild<QLineEdit*>(QStringLiteral("Edit3"));
    repeat("query persons by household number", [] {}, [&] {
      number->setText(QStringLiteral("112345"));
      forms.rglf->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    }, QStringLiteral("SELECT * FROM 人表 WHERE 户号 = ?"), {QStringLiteral("112345")});
    repeat("query persons by name", [] {}, [&] {
      name->setText(somebody);
      forms.rglf->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
    }, QStringLiteral("SELECT * FROM 人表 WHERE 姓名 = ?"), {somebody});
    number->clear();
    forms.rglf->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    for (const auto& [grid, table] : {std::pair{persons, QStringLiteral("人表")}, std::pair{households, QStringLiteral("户表")}}) {
      for (const QString& column : textColumns(table)) {
        DataSet* data = grid->dataSet();
        repeat(qPrintable(QStringLiteral("first sort of %1 by %2").arg(table, column)), [&] {
          data->close();
          data->open();
        }, [&] { DBGridTitleClick(grid, data->fieldIndex(column)); },
               QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(column, table));
      }
    }
  }
  std::printf("\npeak memory: %.0f MB\n", PeakMegabytes());
  return 0;
}
