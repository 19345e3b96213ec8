// An event table of 10,000 records in the event window: choosing the table (it opens), a filter with
// "包含" on 姓名, and the first sort by 姓名 and by 日期. Every step runs five times; the median,
// minimum and maximum are printed beside a reference measured in the same run: the engine's time to
// do the same through the same connection (hand over the rows; for a sort, sort them by the column).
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
#include "data/database.h"
#include "data/eventtables.h"
#include "data/schema.h"
#include "events/bjsj.h"
#include "widgets/dbgrid.h"
#include "widgets/desktop.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = 5, records = 10000;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mysj.dw"));
  CreateDatabase(path);
  Database db(path);
  CreateEventTable(db, kHouseholdEvents, QStringLiteral("走访"), {"社号", "户号", "姓名", "事项", "日期", "备注"});
  std::mt19937 rng(14);
  const QStringList groups = {"一社", "二社", "三社", "四社", "五社", "六社", "七社", "八社"};
  const QStringList matters = {"走访慰问", "发放救助金", "调解纠纷", "危房改造", "医疗救助", "政策宣传"};
  {
    Transaction tx(db);
    BulkInsert q(db, QStringLiteral("户事_走访"), {"社号", "户号", "姓名", "事项", "日期", "备注"});
    for (int i = 0; i < records; ++i)
      q.add({groups.at(i % 8), QString::number(100000 + int(rng() % 30000)), RandomName(rng), matters.at(int(rng() % matters.size())),
                     RandomDay(rng, QDate(2005, 1, 1), QDate(2026, 12, 1)).toString(QStringLiteral("yyyy.M.d")), QString()});
    q.finish();
    tx.commit();
  }
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  Forms forms(AppContext{dir.path(), &db, &dialogs, &desktop, &clock});
  forms.mainf->findChild<QAction*>(QStringLiteral("N14"))->trigger();
  Tbjsjf* w = forms.bjsjf;
  auto* tables = w->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  auto* column = w->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
  auto* op = w->findChild<QComboBox*>(QStringLiteral("ComboBox3"));
  auto* grid = w->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
  auto choose = [&] { Q_EMIT tables->activated(0); };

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
    filterRef.append(BareSelect(db, QStringLiteral("SELECT * FROM 户事_走访 WHERE instr(lower(姓名), lower(?)) > 0"), {QStringLiteral("王")}));
  }
  report("open the table", open, openRef);
  report("filter 姓名 包含 王", filter, filterRef);
  for (const QString& c : {QStringLiteral("姓名"), QStringLiteral("日期"), QStringLiteral("事项")}) {
    QList<double> sort, ref;
    for (int r = 0; r < runs; ++r) {
      choose();
      const int section = int(db.columns(QStringLiteral("户事_走访")).indexOf(c));
      sort.append(ms([&] { Q_EMIT grid->horizontalHeader()->sectionClicked(section); }));
      // The engine doing the same work: sorting the column and handing over the order.
      ref.append(BareSelect(db, QStringLiteral("SELECT rowid FROM 户事_走访 ORDER BY %1").arg(c)));
    }
    report(qPrintable(QStringLiteral("first sort by %1").arg(c)), sort, ref);
  }
  std::printf("peak memory: %.0f MB\n", PeakMegabytes());
  return 0;
}
