// The household and person windows at township size (100,000 persons and 30,000 households unless
// --persons N --households N say otherwise; names and dates as a village has them): showing each
// window, a query by household number and by name, and the first title-click sort by every text column
// of both registers. The steps run twice: with the clock
// in June, and on 2 September, when the school-year check runs at every opening of the person window
// (measured after the first opening that day, which advances the pupils and is reported on its own,
// as is the advance alone, each sample on the register as it was in June, beside the engine's own UPDATE
// of the same rows). On the SQLite file, and with "--server SOCKET_FOLDER" on a village of that
// PostgreSQL server too, the same register, side by side.
// Every step runs five times; beside its median stands the engine doing the same work, measured in the
// same run: a bare SELECT of the same rows through the same connection; for a sort, the engine's ORDER BY
// of the same column in the same Chinese order (on the file through a connection of its own that has the
// order as a collation, on a server by the village's ICU collation 中文 of the same rules).
// Last, the order of 人表 by 姓名 as the engine keeps it, read in that order beside the bare read of the
// same column: on a server from the village's index of the names in its collation, which the first sort
// reads; on the file from a table of stored sort keys with its index (kept there by triggers, a first sort
// that read it was slower than one that collates the names, and the program does not keep it).
#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/forms.h"
#include "archives/hgl.h"
#include "archives/rgl.h"
#include "benchdata.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/persons.h"
#include "widgets/dbgrid.h"
#include "widgets/desktop.h"

namespace {


// Every step on one engine's register.
void Measure(BenchRegister& reg, SideBySide& figures) {
  const int runs = 5;
  figures.engine(reg.name);
  Database& db = *reg.db;
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  Forms forms(AppContext{reg.folder, &db, &dialogs, &desktop, &clock});
  QString when;
  ChineseOrder chinese(reg);
  // The reference is a select through the window's connection, or another measure of the engine's.
  auto repeatBeside = [&](const QString& what, const std::function<void()>& prepare, const std::function<void()>& step,
                          const std::function<double()>& reference) {
    QList<double> times, refs;
    for (int r = 0; r < runs; ++r) {
      prepare();
      times.append(ms(step));
      refs.append(reference());
    }
    figures.add(when + what, times, refs);
  };
  auto repeat = [&](const QString& what, const std::function<void()>& prepare, const std::function<void()>& step,
                    const QString& reference, const QVariantList& params = {}) {
    repeatBeside(what, prepare, step, [&] { return BareSelect(db, reference, params); });
  };
  const QString personKey = db.rowKey(QStringLiteral("人表")), householdKey = db.rowKey(QStringLiteral("户表"));
  const QString somebody = db.value(QStringLiteral("SELECT 姓名 FROM 人表 WHERE %1 = 54321").arg(personKey)).toString();
  auto* persons = forms.rglf->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
  auto* households = forms.hglf->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
  auto textColumns = [&](const QString& table) {
    QStringList out;
    for (const Database::Column& c : db.catalogue(table))
      if (c.kind == Database::ColumnKind::Text) out.append(c.name);
    return out;
  };

  for (const QDate& day : {QDate(2026, 6, 15), QDate(2026, 9, 2)}) {
    clock.set(day);
    when = day.toString(QStringLiteral("M月d日 "));
    forms.rglf->close();
    if (day.month() == 9) {
      // The first opening of the day advances the pupils, a tenth of the register: each sample on the
      // register as it was in June, the advance rolled back after it, beside the engine's own UPDATE of
      // the same rows, rolled back alike. On the server the row versions a rollback leaves behind are
      // cleared before each sample, as its autovacuum clears them in a register at rest, by the
      // table's owner (the server passes over a table for a login that only uses it).
      const auto owner = BenchSuperuser(reg);
      auto vacuum = [&] {
        if (owner) owner->exec(QStringLiteral("VACUUM 人表"));
      };
      QList<double> first, advances, updates;
      for (int r = 0; r < runs; ++r) {
        vacuum();
        {
          Transaction undone(db);
          first.append(ms([&] { forms.rglf->Show(); }));
        }
        forms.rglf->close();
        // The advance alone, without the window that it opens before.
        vacuum();
        {
          Transaction undone(db);
          advances.append(ms([&] { AdvanceSchoolYear(db, day); }));
        }
        QStringList marks;
        QVariantList params{day};
        // The grades that move on: every school status but the last grades and "not at school".
        for (const QString& s : SchoolStatuses()) {
          if (s == SchoolStatuses().first() || FinalGrades().contains(s)) continue;
          marks.append(QStringLiteral("?"));
          params.append(s);
        }
        params.append(QDate(day.year(), 9, 1));
        vacuum();
        Transaction undone(db);
        updates.append(ms([&] {
          db.exec(QStringLiteral("UPDATE 人表 SET 在校情况 = 在校情况 || '', 更新时间 = ? WHERE 在校情况 IN (%1) AND 更新时间 < ?")
                      .arg(marks.join(QLatin1Char(','))),
                  params);
        }));
      }
      figures.add(when + QStringLiteral("first opening of the day (advance)"), first, updates);
      figures.add(when + QStringLiteral("the advance alone"), advances, updates);
      // The day's steps below run right after the one advance that stays.
      vacuum();
      forms.rglf->Show();
      repeat(QStringLiteral("school-year check, nobody due"), [] {}, [&] { AdvanceSchoolYear(db, day); },
             QStringLiteral("SELECT 日期 FROM 学年升级"));
    }
    repeat(QStringLiteral("show the household window"), [&] { forms.hglf->close(); }, [&] { forms.hglf->Show(); },
           QStringLiteral("SELECT %1 FROM 户表 ORDER BY %1").arg(householdKey));
    repeat(QStringLiteral("show the person window"), [&] { forms.rglf->close(); }, [&] { forms.rglf->Show(); },
           QStringLiteral("SELECT %1 FROM 人表 ORDER BY %1").arg(personKey));
    auto* number = forms.rglf->findChild<QLineEdit*>(QStringLiteral("Edit2"));
    auto* name = forms.rglf->findChild<QLineEdit*>(QStringLiteral("Edit3"));
    repeat(QStringLiteral("query persons by household number"), [] {}, [&] {
      number->setText(QStringLiteral("112345"));
      forms.rglf->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    }, QStringLiteral("SELECT * FROM 人表 WHERE 户号 = ?"), {QStringLiteral("112345")});
    repeat(QStringLiteral("query persons by name"), [] {}, [&] {
      name->setText(somebody);
      forms.rglf->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
    }, QStringLiteral("SELECT * FROM 人表 WHERE 姓名 = ?"), {somebody});
    number->clear();
    forms.rglf->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    for (const auto& [grid, table] : {std::pair{persons, QStringLiteral("人表")}, std::pair{households, QStringLiteral("户表")}}) {
      for (const QString& column : textColumns(table)) {
        DataSet* data = grid->dataSet();
        repeatBeside(QStringLiteral("first sort of %1 by %2").arg(table, column), [&] {
          data->close();
          data->open();
        }, [&] { DBGridTitleClick(grid, data->fieldIndex(column)); }, [&] {
          return chinese.select(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(db.rowKey(table), table, chinese.column(column)));
        });
      }
    }
  }

  when.clear();
  const QString kept = chinese.keep(QStringLiteral("人表"), QStringLiteral("姓名"), personKey);
  repeatBeside(QStringLiteral("人表 by 姓名 in the order the engine keeps"), [] {}, [&] { chinese.select(kept); },
               [&] { return chinese.select(QStringLiteral("SELECT %1, 姓名 FROM 人表").arg(personKey)); });
  chinese.drop();
}

}  // namespace

int main(int argc, char** argv) {
  const RegisterSize size = RegisterSizeFrom(argc, argv);
  return RunOnEngines(argc, argv, [size](Database& db) { FillRegister(db, size.households, size.persons); }, Measure);
}
