// The person and household query windows at township size (100,000 persons and 30,000 households
// unless --persons N --households N say otherwise): a person query with three conditions, each of the
// ten person statistics and each of the four household statistics under the stored conditions of a query. On the SQLite file, and with "--server
// SOCKET_FOLDER" on a village of that PostgreSQL server too, the same register, side by side. Every step runs five times; the median, minimum
// and maximum are printed beside a reference measured in the same run: the engine's time to hand over
// the same rows (or the same groups; for the household query, the rows and the totals shown beside them)
// through the same connection, with no window around it.
#include <algorithm>
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "app/forms.h"
#include "archives/hcx.h"
#include "archives/rcx.h"
#include "benchdata.h"
#include "data/clock.h"
#include "data/conditions.h"
#include "data/database.h"
#include "widgets/desktop.h"
#include "widgets/dialogs.h"
#include "widgets/picklist.h"

namespace {

// Every step on one engine's register.
void Measure(BenchRegister& reg, SideBySide& figures) {
  const int runs = 5;
  figures.engine(reg.name);
  Database& db = *reg.db;
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  clock.set(QDate(2026, 6, 15));
  Forms forms(AppContext{reg.folder, &db, &dialogs, &desktop, &clock});

  forms.rcxf->Show();
  auto* rcx = forms.rcxf.get();
  Conditions typed;
  typed.addEqual(QStringLiteral("社号"), QStringLiteral("三社"));
  typed.addEqual(QStringLiteral("性别"), QStringLiteral("女"));
  typed.addContains(QStringLiteral("迁入时间"), QStringLiteral("20"));
  // The same conditions as the engine's dialect writes them.
  const QString personConditions = typed.where(db);
  const QVariantList personValues = typed.params();
  QList<double> query, queryRef;
  for (int r = 0; r < runs; ++r) {
    query.append(ms([&] {
      SetPickText(rcx->findChild<QComboBox*>(QStringLiteral("ComboBox1")), personValues.at(0).toString());
      SetPickText(rcx->findChild<QComboBox*>(QStringLiteral("ComboBox13")), personValues.at(1).toString());
      rcx->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(personValues.at(2).toString());
      rcx->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    }));
    queryRef.append(BareSelect(db, QStringLiteral("SELECT %1 FROM 人表").arg(db.rowKey(QStringLiteral("人表"))) + personConditions, personValues));
  }
  figures.add(QStringLiteral("person query, three conditions"), query, queryRef);

  const QStringList personColumns = {"社号", "性别", "民族", "文化程度", "政治面貌", "婚姻状况", "人员类型", "在校情况", "健康状况", "参保情况"};
  for (int i = 0; i < personColumns.size(); ++i) {
    QList<double> stat, ref;
    auto* radio = rcx->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i + 1));
    auto* other = rcx->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i == 0 ? 2 : 1));
    for (int r = 0; r < runs; ++r) {
      other->setChecked(true);
      stat.append(ms([&] { radio->click(); }));
      const QString c = personColumns.at(i);
      ref.append(BareSelect(db, QStringLiteral("SELECT %1, count(%1) FROM 人表%2 GROUP BY %1").arg(c, personConditions), personValues));
    }
    figures.add(QStringLiteral("  persons %1").arg(radio->text()), stat, ref);
  }

  forms.hcxf->Show();
  auto* hcx = forms.hcxf.get();
  QList<double> hquery, hqueryRef;
  for (int r = 0; r < runs; ++r) {
    hquery.append(ms([&] {
      SetPickText(hcx->findChild<QComboBox*>(QStringLiteral("ComboBox1")), QStringLiteral("三社"));
      hcx->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    }));
    // The rows, and the totals the window shows beside them.
    hqueryRef.append(BareSelect(db, QStringLiteral("SELECT %1 FROM 户表 WHERE (社号 = ?)").arg(db.rowKey(QStringLiteral("户表"))), {QStringLiteral("三社")}) +
                     BareSelect(db,
                                QStringLiteral("SELECT count(*), %1, %2, %3 FROM 户表 WHERE (社号 = ?)")
                                    .arg(db.sumSql(QStringLiteral("地亩数")), db.sumSql(QStringLiteral("退耕还林")), db.sumSql(QStringLiteral("林地数"))),
                                {QStringLiteral("三社")}));
  }
  figures.add(QStringLiteral("household query with totals"), hquery, hqueryRef);
  const QStringList householdColumns = {"社号", "家庭属性", "家庭产业", "房屋结构"};
  for (int i = 0; i < householdColumns.size(); ++i) {
    QList<double> stat, ref;
    auto* radio = hcx->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i + 1));
    auto* other = hcx->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i == 0 ? 2 : 1));
    for (int r = 0; r < runs; ++r) {
      other->setChecked(true);
      stat.append(ms([&] { radio->click(); }));
      const QString c = householdColumns.at(i);
      ref.append(BareSelect(db, QStringLiteral("SELECT %1, count(%1) FROM 户表 WHERE (社号 = ?) GROUP BY %1").arg(c), {QStringLiteral("三社")}));
    }
    figures.add(QStringLiteral("  households %1").arg(radio->text()), stat, ref);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const RegisterSize size = RegisterSizeFrom(argc, argv);
  return RunOnEngines(argc, argv, [size](Database& db) { FillRegister(db, size.households, size.persons); }, Measure);
}
