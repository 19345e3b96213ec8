#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QDir>

#include "admin/xgjl.h"
#include "app/backup.h"
#include "app/MAIN.h"
#include "archives/hgl.h"
#include "archives/rgl.h"
#include "data/assets.h"
#include "data/dataset.h"
#include "data/eventtables.h"
#include "data/groups.h"
#include "data/history.h"
#include "data/households.h"
#include "data/ledger.h"
#include "data/passwordhash.h"
#include "data/persons.h"
#include "data/schema.h"
#include "data/users.h"
#include "exchange/excelimport.h"
#include "exchange/sheetreader.h"
#include "exchange/xlswriter.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"

namespace {

// Every entry of the history, oldest first, as "表名|操作|说明|条数|记录|摘要|内容".
QStringList Entries(Database& db) {
  QStringList out;
  QList<QVariantList> rows = HistoryRows(db, {}, 1000);
  std::reverse(rows.begin(), rows.end());
  for (const QVariantList& r : rows)
    out.append(QStringList{r.value(5).toString(), r.value(8).toString(), r.value(9).toString(), r.value(10).toString(), r.value(6).toString(),
                           r.value(7).toString(), r.value(11).toString()}
                   .join('|'));
  return out;
}

QVariantList Household(const QString& group, const QString& number, const QString& head, double area) {
  QVariantList v(HouseholdColumns().size());
  v[0] = group;
  v[1] = number;
  v[3] = head;
  v[6] = area;
  return v;
}

}  // namespace

class TestHistory : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each way of writing the records leaves its entries, in the same words on the file and on a server:
  // a record's values for an add or a delete, the changed columns for a change, one entry with the count
  // and keys for an import, the school-year advance and the removal of an event table.
  void everyWritePathKeepsItsHistory() {
    TestEnv env;
    QVERIFY(env.login());
    Database& db = *env.db;
    QVERIFY(AddGroup(db, "一社"));
    const qint64 gone = db.value("SELECT max(" + db.rowKey("社组") + ") FROM 社组").toLongLong();
    QVERIFY(AddGroup(db, "二社"));
    DeleteGroup(db, gone);
    QVERIFY(AddHousehold(db, Household("二社", "101", "", 2.5)));
    const qint64 household = db.value("SELECT " + db.rowKey("户表") + " FROM 户表").toLongLong();
    QVERIFY(ChangeHousehold(db, household, Household("二社", "101", "", 3), {}));
    QCOMPARE(SavePerson(db, -1, "101", {{"户号", "101"}, {"姓名", "张三"}, {"身份证号", "110101200001010011"}, {"与户主关系", "户主"}, {"在校情况", "小学一年级"},
                                         {"更新时间", "2026-06-01"}},
                        true)
                 .outcome,
             PersonOutcome::Saved);
    QCOMPARE(SavePerson(db, 1, "101", {{"姓名", "张四"}, {"电话号码", "13900000000"}}, false, {}).outcome, PersonOutcome::Saved);
    QVERIFY(AddBooking(db, 12050, "收入", "补助", QDate(2026, 6, 2)));
    const qint64 booking = db.value("SELECT max(id) FROM zj").toLongLong();
    DeleteBooking(db, booking);
    const qint64 asset = AddAsset(db, {{"固定资产名称", "桌子"}, {"数量", 2}});
    QVERIFY(UpdateAsset(db, asset, {{"数量", 3}}, {}));
    QVERIFY(DeleteAsset(db, asset, {}));
    CreateEventTable(db, kPersonEvents, "走访", {"日期", "内容"});
    const qint64 visit = db.insertRow("人事_走访", {{"日期", "6月3日"}, {"内容", "入户"}});
    QVERIFY(db.updateRow("人事_走访", visit, {{"内容", "电话"}}));
    const QString sheet = env.dir() + "/persons.xls";
    WriteXls(sheet, {"日期", "内容"}, {{"6月4日", "甲"}, {"6月5日", "乙"}, {"6月6日", "丙"}}, {});
    int imported = 0;
    QVERIFY(ImportSheet(db, sheet, "人事_走访", {"日期", "内容"}, ImportMapping::Events, QDate(2026, 6, 7), &imported));
    QCOMPARE(imported, 3);
    QVERIFY(DropEventTable(db, kPersonEvents, "人事_走访"));
    QVERIFY(DeletePerson(db, 1, {}));
    QCOMPARE(SavePerson(db, -1, "101", {{"户号", "101"}, {"姓名", "李五"}, {"在校情况", "小学二年级"}, {"更新时间", "2026-06-01"}}, false).outcome,
             PersonOutcome::Saved);
    QCOMPARE(SavePerson(db, -1, "101", {{"户号", "101"}, {"姓名", "王六"}, {"在校情况", "小学三年级"}, {"更新时间", "2026-06-01"}}, false).outcome,
             PersonOutcome::Saved);
    QCOMPARE(AdvanceSchoolYear(db, QDate(2026, 9, 2)), 2);
    QVERIFY(DeleteHousehold(db, household, {}));

    const QStringList expected = {
        "社组|增加||1|1|一社|名称：一社",
        "社组|增加||1|2|二社|名称：二社",
        "社组|删除||1|1|一社|名称：一社",
        "户表|增加||1|1|101|社号：二社；户号：101；地亩数：2.5",
        "户表|修改||1|1|101|地亩数：2.5 → 3",
        "人表|增加||1|1|张三|社号：二社；户号：101；人号：1；姓名：张三；身份证号：110101200001010011；与户主关系：户主；在校情况：小学一年级；更新时间：2026-06-01",
        "户表|修改||1|1|101|姓名：（空） → 张三；身份证号：（空） → 110101200001010011",
        "人表|修改||1|1|张四|姓名：张三 → 张四；电话号码：（空） → 13900000000",
        "zj|增加||1|1|收入|id：1；金额：120.5；类型：收入；备注：补助；时间：2026-06-02",
        "zj|删除||1|1|收入|id：1；金额：120.5；类型：收入；备注：补助；时间：2026-06-02",
        "capital|增加||1|1|桌子|固定资产编号：1；固定资产名称：桌子；数量：2",
        "capital|修改||1|1|桌子|数量：2 → 3",
        "capital|删除||1|1|桌子|固定资产编号：1；固定资产名称：桌子；数量：3",
        "人事_走访|增加||1|1||内容：入户；日期：6月3日；编号：1",
        "人事_走访|修改||1|1||内容：入户 → 电话",
        "人事_走访|增加|导入|3|2-4||增加3条记录：2-4",
        "人事_走访|删除||4|1-4||删除4条记录：1-4",
        "人表|删除||1|1|张四|社号：二社；户号：101；人号：1；姓名：张四；身份证号：110101200001010011；与户主关系：户主；在校情况：小学一年级；电话号码：13900000000；更新时间：2026-06-01",
        "人表|增加||1|2|李五|社号：二社；户号：101；人号：2；姓名：李五；在校情况：小学二年级；更新时间：2026-06-01",
        "人表|增加||1|3|王六|社号：二社；户号：101；人号：3；姓名：王六；在校情况：小学三年级；更新时间：2026-06-01",
        "人表|修改|在校情况升级|2|2-3||修改2条记录：2-3",
        "户表|删除||1|1|101|社号：二社；户号：101；姓名：张三；身份证号：110101200001010011；地亩数：3",
    };
    const QStringList got = Entries(db);
    for (qsizetype i = 0; i < qMax(got.size(), expected.size()); ++i) QCOMPARE(got.value(i), expected.value(i));
    // Who: the role, and on a server the login account; when: today, by the PC's clock or the server's.
    const QList<QVariantList> newest = HistoryRows(db, {}, 1);
    QCOMPARE(newest.first().value(2).toString(), QStringLiteral("管理员"));
    if (env.server) QCOMPARE(newest.first().value(3).toString(), env.server->serverRole("管理员"));
    QVERIFY(!newest.first().value(4).toString().isEmpty());
    QCOMPARE(newest.first().value(1).toString().size(), 19);
  }

  // A clerk changes a person's phone, opens the person's history from the register window, reads the
  // change and undoes it; an older change of a record changed since is refused; a deleted person comes
  // back with the same number through 数据管理 → 修改记录, and what the window lists goes to a sheet.
  void undoFromTheRegisterWindows() {
    TestEnv env;
    env.clock.set(QDate(2026, 6, 15));
    env.db->exec("INSERT INTO 户表 (社号, 户号, 姓名) VALUES ('一社', '101', '甲')");
    env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 与户主关系, 电话号码, 更新时间) VALUES "
                 "('一社', '101', '甲', '户主', '13900000001', '2020-01-01'), ('一社', '101', '甲妻', '夫妻', NULL, '2020-01-01')");
    QVERIFY(env.login());
    Trglf* persons = env.forms->rglf;
    persons->Show();
    auto* grid = persons->findChild<DBGrid*>("DBGrid1");
    auto rowOf = [&](const QString& name) {
      for (int r = 0; r < grid->dataSet()->recordCount(); ++r)
        if (grid->dataSet()->value(r, "姓名").toString() == name) return r;
      return -1;
    };
    ClickRow(grid, rowOf("甲"));
    Retype(persons->findChild<QLineEdit*>("Edit13"), "13911112222");
    press(persons->findChild<QPushButton*>("Button2"));
    auto phone = [&](const QString& name) { return env.db->value("SELECT 电话号码 FROM 人表 WHERE 姓名 = ?", {name}).toString(); };
    QCOMPARE(phone("甲"), QStringLiteral("13911112222"));
    ClickRow(grid, rowOf("甲"));
    press(persons->findChild<QPushButton*>("Button20"));
    Txgjlf* history = env.forms->xgjlf;
    QVERIFY(history->isVisible());
    QVERIFY(history->windowTitle().contains("甲"));
    auto* entries = history->findChild<DBGrid*>("DBGrid1");
    QCOMPARE(entries->dataSet()->recordCount(), 1);
    QCOMPARE(history->findChild<QPlainTextEdit*>("Memo1")->toPlainText(), QStringLiteral("电话号码：13900000001 → 13911112222"));
    ClickRow(entries, 0);
    env.dialogs.clear();
    press(history->findChild<QPushButton*>("Button3"));
    QCOMPARE(env.dialogs.boxes.first().title, QStringLiteral("撤销此修改"));
    QCOMPARE(env.dialogs.last(), QStringLiteral("已撤销此修改。"));
    QCOMPARE(phone("甲"), QStringLiteral("13900000001"));
    // The undo is itself a change of the record, newest first; the change it undid cannot be undone again.
    QCOMPARE(entries->dataSet()->recordCount(), 2);
    QCOMPARE(entries->dataSet()->value(0, "说明").toString(), QStringLiteral("撤销第%1条").arg(entries->dataSet()->value(1, "编号").toString()));
    ClickRow(entries, 1);
    press(history->findChild<QPushButton*>("Button3"));
    QCOMPARE(env.dialogs.last(), UndoOutcomeText(UndoOutcome::ChangedSince));
    QCOMPARE(phone("甲"), QStringLiteral("13900000001"));
    history->close();

    const qint64 wife = env.db->value("SELECT 人号 FROM 人表 WHERE 姓名 = '甲妻'").toLongLong();
    ClickRow(grid, rowOf("甲妻"));
    press(persons->findChild<QPushButton*>("Button3"));
    QCOMPARE(env.db->value("SELECT count(*) FROM 人表 WHERE 姓名 = '甲妻'").toInt(), 0);
    QVERIFY(ClickMenuItem(env.forms->mainf, "N17", "N29"));
    QVERIFY(history->isVisible());
    QCOMPARE(history->windowTitle(), QStringLiteral("修改记录"));
    QVERIFY(ChooseItem(history->findChild<QComboBox*>("ComboBox1"), "人表"));
    Retype(history->findChild<QLineEdit*>("Edit1"), "甲妻");
    press(history->findChild<QPushButton*>("Button1"));
    QCOMPARE(entries->dataSet()->recordCount(), 1);
    QCOMPARE(entries->dataSet()->value(0, "操作").toString(), QStringLiteral("删除"));
    ClickRow(entries, 0);
    press(history->findChild<QPushButton*>("Button3"));
    QCOMPARE(env.db->value("SELECT 人号 FROM 人表 WHERE 姓名 = '甲妻'").toLongLong(), wife);

    const QString sheet = env.dir() + "/修改记录.xls";
    env.dialogs.files.enqueue(sheet);
    press(history->findChild<QPushButton*>("Button2"));
    QList<QStringList> read;
    ReadSheetRows(sheet, [&](int, const QStringList& cells) {
      read.append(cells);
      return true;
    });
    QCOMPARE(read.size(), 3);
    QCOMPARE(read.at(0), HistoryFields());
    QVERIFY(read.at(1).at(11).contains("姓名：甲妻"));
    QCOMPARE(read.at(1).at(9), QStringLiteral("撤销第%1条").arg(read.at(2).at(0)));
  }

  // The ordinary role reads the history of the registers it may read, and undoes nothing.
  void ordinaryRoleReadsItsRegistersOnly() {
    TestEnv env;
    QVERIFY(AddGroup(*env.db, "一社"));
    QVERIFY(AddBooking(*env.db, 100, "收入", "", QDate(2026, 6, 1)));
    QVERIFY(env.login("一般用户"));
    QVERIFY(ClickMenuItem(env.forms->mainf, "N17", "N29"));
    Txgjlf* history = env.forms->xgjlf;
    QVERIFY(history->isVisible());
    QVERIFY(!history->findChild<QPushButton*>("Button3")->isEnabled());
    auto* tables = history->findChild<QComboBox*>("ComboBox1");
    QStringList listed;
    for (int i = 0; i < tables->count(); ++i) listed.append(tables->itemText(i));
    QCOMPARE(listed, QStringList({"全部", "社组", "户表", "人表", "capital"}));
    DataSet* shown = history->findChild<DBGrid*>("DBGrid1")->dataSet();
    QCOMPARE(shown->recordCount(), 1);
    QCOMPARE(shown->value(0, "表名").toString(), QStringLiteral("社组"));
  }

  // A backup takes the history with the records; a restore keeps every entry made since the backup and
  // adds its own: on the file in the restored register, on a server in the history the server kept.
  void backupAndRestoreKeepTheHistory() {
    TestEnv env;
    QVERIFY(env.login());
    Database& db = *env.db;
    // A backup restores only with its passwords in hash form.
    if (!env.server) SetRolePassword(db, "一般用户", PasswordHash(QString::fromLatin1(TestEnv::kUserPassword)));
    QVERIFY(AddGroup(db, "一社"));
    QVERIFY(BackupData(db, env.dir()).failures.isEmpty());
    {
      Database copy(env.dir() + "/backup/mysj.dw");
      QCOMPARE(Entries(copy), QStringList{"社组|增加||1|1|一社|名称：一社"});
    }
    QVERIFY(AddGroup(db, "二社"));
    const CopyOutcome restored = env.server ? RestoreVillage(db, env.dir(), env.clock.now()) : RestoreData(db, env.dir(), env.clock.now());
    QVERIFY2(restored.failures.isEmpty(), qPrintable(restored.failures.join("\n")));
    QCOMPARE(Joined(db, "SELECT 名称 FROM 社组"), QStringLiteral("一社"));
    const QStringList entries = Entries(db);
    QCOMPARE(entries.mid(0, 2), QStringList({"社组|增加||1|1|一社|名称：一社", "社组|增加||1|2|二社|名称：二社"}));
    const QString note = QStringLiteral("数据恢复（从“%1”）").arg(QDir::toNativeSeparators(env.dir() + "/backup"));
    if (env.server) {
      // The server's own entries of the restore: every record of the table replaced, in one entry each way.
      QCOMPARE(entries.mid(2), QStringList({"社组|删除|" + note + "|2|1-2||删除2条记录：1-2", "社组|增加|" + note + "|1|3|一社|名称：一社"}));
    } else {
      QCOMPARE(entries.size(), 3);
      QVERIFY2(entries.at(2).startsWith("|恢复|" + note + "|0|"), qPrintable(entries.at(2)));
    }
  }

  // The advance of pupils spread over the register is one entry however long its list of keys grows
  // (here 1,000 keys with gaps, about 4,900 characters).
  void aBulkWriteOfScatteredRecordsIsOneEntry() {
    TestEnv env;
    QVERIFY(env.login());
    for (int i = 0; i < 2000; ++i)
      env.db->exec("INSERT INTO 人表 (姓名, 在校情况, 更新时间) VALUES ('童', ?, '2026-06-01')",
                   {i % 2 ? QStringLiteral("非在校学生") : QStringLiteral("小学一年级")});
    QCOMPARE(AdvanceSchoolYear(*env.db, QDate(2026, 9, 2)), 1000);
    HistoryFilter advance;
    advance.text = kSchoolYearNote;
    const QList<QVariantList> rows = HistoryRows(*env.db, advance, 10);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(10).toInt(), 1000);
    QVERIFY(rows.first().value(6).toString().startsWith("1,3,5,"));
    QVERIFY(rows.first().value(6).toString().size() > 4000);
  }
};

QORVALE_TEST_MAIN(TestHistory)
#include "test_history.moc"
