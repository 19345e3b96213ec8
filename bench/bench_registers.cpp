// The household and person windows at township size (100,000 persons, 30,000 households, names and
// dates as a village has them): showing each window, a query by household number and by name, and the
// first title-click sort by every text column of both registers. The steps run twice: with the clock
// in June, and on 2 September, when the school-year check runs at every opening of the person window
// (measured after the first opening that day, which advances the pupils and is reported on its own,
// each sample on the register as it was in June, beside the engine's own UPDATE of the same rows).
// Every step runs five times; beside its median stands the engine doing the same work through the same
// connection, measured in the same run: a bare SELECT of the same rows, an ORDER BY of the same column.
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>

#include "app/forms.h"
#include "archives/hgl.h"
#include "archives/rgl.h"
#include "benchdata.h"
#include "data/clock.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/persons.h"
#include "data/schema.h"
#include "widgets/dbgrid.h"
#include "widgets/desktop.h"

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
  auto repeat = [&](const char* what, const std::function<void()>& prepare, const std::function<void()>& step,
                    const QString& reference, const QVariantList& params = {}) {
    QList<double> times, refs;
    for (int r = 0; r < runs; ++r) {
      prepare();
      times.append(ms(step));
      refs.append(BareSelect(db, reference, params));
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
      // The first opening of the day advances the pupils, a tenth of the register: each sample on the
      // register as it was in June, beside the engine's own UPDATE of the same rows on the same copy.
      const QString june = dir.filePath(QStringLiteral("june.dw"));
      db.close();
      QFile::remove(june);
      QFile::copy(path, june);
      QList<double> first, updates;
      for (int r = 0; r < runs; ++r) {
        auto restore = [&] {
          forms.rglf->close();
          db.close();
          QFile::remove(path);
          QFile::copy(june, path);
        };
        restore();
        first.append(ms([&] { forms.rglf->Show(); }));
        restore();
        QStringList marks;
        QVariantList params{StoredDate(day)};
        // The grades that move on: every school status but the last grades and "not at school".
        for (const QString& s : SchoolStatuses()) {
          if (s == SchoolStatuses().first() || FinalGrades().contains(s)) continue;
          marks.append(QStringLiteral("?"));
          params.append(s);
        }
        params.append(StoredDate(QDate(day.year(), 9, 1)));
        updates.append(ms([&] {
          Transaction tx(db);
          db.exec(QStringLiteral("UPDATE 人表 SET 在校情况 = 在校情况 || '', 更新时间 = ? WHERE 在校情况 IN (%1) AND 更新时间 < ?")
                      .arg(marks.join(QLatin1Char(','))),
                  params);
          tx.commit();
        }));
      }
      report("first opening of the day (advance)", first, updates);
      forms.rglf->close();
      db.close();
      QFile::remove(path);
      QFile::copy(june, path);
      forms.rglf->Show();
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
               QStringLiteral("SELECT rowid FROM %2 ORDER BY %1").arg(column, table));
      }
    }
  }
  std::printf("\npeak memory: %.0f MB\n", PeakMegabytes());
  return 0;
}
