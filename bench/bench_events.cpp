// An event table in the event window (10,000 records unless "--records N" says otherwise): choosing the
// table (it opens), a filter with "包含" on 姓名, and the first sort by 姓名, by 日期 and by 事项. Every
// step runs five times; the median, minimum and maximum are printed beside a reference measured in the
// same run: the engine's time to do the same through the same connection (hand over the rows; for a
// sort, the engine's ORDER BY of the column in the same Chinese order). On the SQLite file, and with
// "--server SOCKET_FOLDER" on a village of that PostgreSQL server too, side by side.
#include <algorithm>
#include <cstdio>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/MAIN.h"
#include "app/forms.h"
#include "benchdata.h"
#include "data/clock.h"
#include "data/conditions.h"
#include "data/database.h"
#include "data/eventtables.h"
#include "data/schema.h"
#include "events/bjsj.h"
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
  forms.mainf->findChild<QAction*>(QStringLiteral("N14"))->trigger();
  Tbjsjf* w = forms.bjsjf;
  auto* tables = w->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  auto* column = w->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
  auto* op = w->findChild<QComboBox*>(QStringLiteral("ComboBox3"));
  auto* grid = w->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
  auto choose = [&] { Q_EMIT tables->activated(0); };
  ChineseOrder chinese(reg);

  Conditions contains;
  contains.addContains(QStringLiteral("姓名"), QStringLiteral("王"));
  QList<double> open, openRef, filter, filterRef;
  for (int r = 0; r < runs; ++r) {
    open.append(ms(choose));
    openRef.append(BareSelect(db, QStringLiteral("SELECT * FROM 户事_走访")));
    filter.append(ms([&] {
      column->setCurrentIndex(3);
      op->setCurrentIndex(1);
      w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("王"));
      w->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    }));
    filterRef.append(BareSelect(db, QStringLiteral("SELECT * FROM 户事_走访") + contains.where(db), contains.params()));
  }
  figures.add(QStringLiteral("open the table"), open, openRef);
  figures.add(QStringLiteral("filter 姓名 包含 王"), filter, filterRef);
  for (const QString& c : {QStringLiteral("姓名"), QStringLiteral("日期"), QStringLiteral("事项")}) {
    QList<double> sort, ref;
    for (int r = 0; r < runs; ++r) {
      choose();
      const int section = int(db.columns(QStringLiteral("户事_走访")).indexOf(c));
      sort.append(ms([&] { Q_EMIT grid->horizontalHeader()->sectionClicked(section); }));
      // The engine doing the same work: sorting the column in the grid's order and handing over the order.
      ref.append(chinese.select(QStringLiteral("SELECT %1 FROM 户事_走访 ORDER BY %2").arg(db.rowKey(QStringLiteral("户事_走访")), chinese.column(c))));
    }
    figures.add(QStringLiteral("first sort by %1").arg(c), sort, ref);
  }
}

// The event table every engine gets.
void Fill(Database& db, int records) {
  CreateEventTable(db, kHouseholdEvents, QStringLiteral("走访"), {"社号", "户号", "姓名", "事项", "日期", "备注"});
  std::mt19937 rng(14);
  const QStringList groups = {"一社", "二社", "三社", "四社", "五社", "六社", "七社", "八社"};
  const QStringList matters = {"走访慰问", "发放救助金", "调解纠纷", "危房改造", "医疗救助", "政策宣传"};
  Transaction tx(db);
  BulkInsert q(db, QStringLiteral("户事_走访"), {"社号", "户号", "姓名", "事项", "日期", "备注"});
  for (int i = 0; i < records; ++i)
    q.add({groups.at(i % 8), QString::number(100000 + int(rng() % 30000)), RandomName(rng), matters.at(int(rng() % matters.size())),
           RandomDay(rng, QDate(2005, 1, 1), QDate(2026, 12, 1)).toString(QStringLiteral("yyyy.M.d")), QString()});
  q.finish();
  tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
  int records = 10000;
  for (int i = 1; i + 1 < argc; ++i)
    if (qstrcmp(argv[i], "--records") == 0) records = atoi(argv[i + 1]);
  if (records <= 0) {
    std::fprintf(stderr, "--records must be above 0\n");
    return 2;
  }
  std::printf("event table: %d records\n", records);
  return RunOnEngines(argc, argv, [records](Database& db) { Fill(db, records); }, Measure);
}
