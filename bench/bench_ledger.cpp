// The funds window with 50,000 bookings over ten years and the asset window with 5,000 assets:
// showing each window, a period view with its pie, the view of all spending with its pie, and a
// search of the assets. Every step runs five times; the median, minimum and maximum are printed beside
// a reference measured in the same run: the engine's time to hand over the same rows (or sums) through
// the same connection.
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include "admin/cw.h"
#include "admin/gdzccx.h"
#include "admin/gdzcm.h"
#include "app/MAIN.h"
#include "app/forms.h"
#include "benchdata.h"
#include "data/assets.h"
#include "data/clock.h"
#include "data/convert.h"
#include "data/conditions.h"
#include "data/database.h"
#include "data/ledger.h"
#include "data/schema.h"
#include "widgets/desktop.h"

namespace {

const QDate kToday(2026, 12, 15);

// Every step on one engine's register.
void Measure(BenchRegister& reg, SideBySide& figures) {
  const int runs = 5;
  figures.engine(reg.name);
  Database& db = *reg.db;
  const QDate today = kToday;
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  clock.set(today);
  Forms forms(AppContext{reg.folder, &db, &dialogs, &desktop, &clock});
  const QVariantList week = {today.addDays(-7), today};

  Tcwf* cw = forms.cwf;
  auto* range = cw->findChild<QComboBox*>(QStringLiteral("ComboBox3"));
  auto* kind = cw->findChild<QComboBox*>(QStringLiteral("ComboBox4"));
  QList<double> show, showRef, period, periodRef, spending, spendingRef;
  for (int r = 0; r < runs; ++r) {
    cw->close();
    range->setCurrentIndex(0);
    kind->setCurrentIndex(0);
    show.append(ms([&] { forms.mainf->findChild<QAction*>(QStringLiteral("N22"))->trigger(); }));
    showRef.append(BareSelect(db, QStringLiteral("SELECT id FROM zj ORDER BY id DESC")) + BareSelect(db, QStringLiteral("SELECT sum(金额) FROM zj WHERE 金额 > 0")) +
                   BareSelect(db, QStringLiteral("SELECT sum(金额) FROM zj WHERE 金额 < 0")));
    // Each view is one choice in a selector, from 全部 / 全部.
    {
      const QSignalBlocker quiet(range);
      range->setCurrentIndex(1);
    }
    period.append(ms([&] { kind->setCurrentIndex(1); }));
    periodRef.append(BareSelect(db, QStringLiteral("SELECT * FROM zj WHERE 金额 > 0 AND 时间 BETWEEN ? AND ? ORDER BY 时间 DESC"), week) +
                     BareSelect(db, QStringLiteral("SELECT 类型, sum(金额) FROM zj WHERE 金额 > 0 AND 时间 BETWEEN ? AND ? GROUP BY 类型"), week));
    {
      const QSignalBlocker quiet(range), quieter(kind);
      range->setCurrentIndex(0);
      kind->setCurrentIndex(0);
    }
    spending.append(ms([&] { kind->setCurrentIndex(2); }));
    spendingRef.append(BareSelect(db, QStringLiteral("SELECT id FROM zj WHERE 金额 < 0 ORDER BY 时间 DESC")) +
                       BareSelect(db, QStringLiteral("SELECT 类型, sum(金额) FROM zj WHERE 金额 < 0 GROUP BY 类型")));
  }
  figures.add(QStringLiteral("show the funds window"), show, showRef);
  figures.add(QStringLiteral("period view of income, pie"), period, periodRef);
  figures.add(QStringLiteral("all spending, pie"), spending, spendingRef);

  Tgdzc_m* assets = forms.gdzc_m;
  Conditions named;
  named.addContains(QStringLiteral("固定资产名称"), QStringLiteral("电脑"));
  QList<double> showAssets, showAssetsRef, search, searchRef;
  for (int r = 0; r < runs; ++r) {
    assets->close();
    showAssets.append(ms([&] { forms.mainf->findChild<QAction*>(QStringLiteral("N21"))->trigger(); }));
    showAssetsRef.append(BareSelect(db, QStringLiteral("SELECT * FROM capital")));
    Tgdzc_c* query = forms.gdzc_c;
    search.append(ms([&] {
      auto* column = query->findChild<QComboBox*>(QStringLiteral("cmb_search"));
      column->setCurrentIndex(0);
      Q_EMIT column->activated(0);
      query->findChild<QLineEdit*>(QStringLiteral("edt_search"))->setText(QStringLiteral("电脑"));
      query->findChild<QPushButton*>(QStringLiteral("sbtn_query"))->click();
    }));
    searchRef.append(BareSelect(db, QStringLiteral("SELECT * FROM capital") + named.where(db), named.params()));
  }
  figures.add(QStringLiteral("show the asset window"), showAssets, showAssetsRef);
  figures.add(QStringLiteral("asset search, name contains"), search, searchRef);
}

// The register every engine gets.
void Fill(Database& db) {
  std::mt19937 rng(15);
  const QStringList sources = {"原始资金", "上级拨款", "集体经济收入", "捐赠", "其它"};
  const QStringList purposes = {"支付人工工资", "环境卫生整治", "治理河道", "政策宣传", "基础建设", "慰问困难群众", "电费", "水费", "购买工具"};
  Transaction tx(db);
  // Bookings in the order they were made, day after day over ten years; income a little ahead.
  QList<QDate> days;
  for (int i = 0; i < 50000; ++i) days.append(RandomDay(rng, kToday.addYears(-10), kToday));
  std::sort(days.begin(), days.end());
  // Written in bulk, as the window would have booked them one by one: whole fen, income well ahead.
  BulkInsert bookings(db, QStringLiteral("zj"), {"金额", "类型", "备注", "时间"});
  for (const QDate& d : days) {
    const bool income = rng() % 100 < 45;
    const qint64 fen = qint64(rng() % 5000000) + 100;
    bookings.add({double(income ? fen * 2 : -fen) / 100.0,
                  income ? sources.at(int(rng() % sources.size())) : purposes.at(int(rng() % purposes.size())),
                  QStringLiteral("第%1笔").arg(rng() % 1000), StoredDate(d)});
  }
  bookings.finish();
  const QStringList names = {"办公桌", "电脑", "打印机", "空调", "拖拉机", "水泵", "投影仪", "文件柜", "发电机", "摄像头"};
  for (int i = 0; i < 5000; ++i)
    AddAsset(db, AssetValues({names.at(i % names.size()) + QString::number(i), QStringLiteral("型号%1").arg(i % 37),
                              QStringLiteral("厂家%1").arg(i % 53), QStringLiteral("中国"),
                              RandomDay(rng, QDate(2000, 1, 1), kToday).toString(Qt::ISODate), QString::number(100 + rng() % 50000),
                              QString::number(1 + rng() % 5), QStringLiteral("村委会"), RandomName(rng), RandomName(rng),
                              QStringLiteral("办公室"), QString::number(rng() % 20), QStringLiteral("采购"), QString::number(5 + rng() % 15)}));
  tx.commit();
}

}  // namespace

int main(int argc, char** argv) { return RunOnEngines(argc, argv, Fill, Measure); }
