/*
 * Drives the fixed-asset windows through their real widgets and checks the outcome in fields,
 * labels, grids, scripted dialogs and the capital table. Each test that needs the windows builds
 * its own AssetWindows, which seeds the assets, logs in and opens the asset window from the main
 * menu. From there a button of window m opens either r, which registers, browses or manages one
 * asset, or c, which queries. The windows r and m share a cursor, so a move or save in r is also
 * checked in m.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/gdzc.h"
#include "admin/gdzccx.h"
#include "admin/gdzcm.h"
#include "app/MAIN.h"
#include "data/assets.h"
#include "data/dataset.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"

namespace {

// One asset's fourteen field texts, in the fields' order.
QStringList asset(const QString& name, const QString& price, const QString& day) {
  // Tests address these texts by index: 0 is the name, 3 国家或地区, 4 the purchase date, 5 the price
  // and 8 使用人. Reordering the list would silently change what they test.
  return {name, "X1", "红旗厂", "中国", day, price, "2", "村委会", "张三", "李四", "办公室", "3", "采购", "10"};
}

// The asset window opened from the main menu, on assets named 甲, 乙, 丙 (prices 500, 1500, 2500).
struct AssetWindows {
  // Owns the database and the forms. The three pointers below are borrowed from env.forms and are
  // usable only while this fixture lives.
  TestEnv env;
  Tgdzc_m* m;
  Tgdzc_r* r;
  Tgdzc_c* c;
  // At most three assets, since each takes its name from a list of three. Asset i costs 500 + 1000
  // * i and was bought on day i + 1, so i = 1 gives 乙, 1500, 2019-09-02.
  explicit AssetWindows(int assets = 3, const QString& role = QStringLiteral("管理员")) {
    const QStringList names = {"甲", "乙", "丙"};
    for (int i = 0; i < assets; ++i)
      AddAsset(*env.db, AssetValues(asset(names.at(i), QString::number(500 + 1000 * i), QString("2019-09-0%1").arg(i + 1))));
    // QVERIFY would only return from the constructor and let the test run on with a half-built
    // fixture; qFatal ends the program instead.
    if (!env.login(role)) qFatal("login failed");
    m = env.forms->gdzc_m;
    r = env.forms->gdzc_r;
    c = env.forms->gdzc_c;
    env.forms->mainf->findChild<QAction*>("N21")->trigger();
  }
  void click(QWidget* w, const char* name) { press(w->findChild<QPushButton*>(name)); }
  // Finds the edit by the object name AssetFields() gives for position i, so i means the same here
  // as in asset().
  QLineEdit* field(int i) const { return r->findChild<QLineEdit*>(AssetFields().at(i).edit); }
  QStringList fields() const {
    QStringList out;
    for (int i = 0; i < 14; ++i) out.append(field(i)->text());
    return out;
  }
  // Needs at least fourteen texts, one for each field.
  void fill(const QStringList& texts) {
    for (int i = 0; i < 14; ++i) Retype(field(i), texts.at(i));
  }
  QString position() const { return r->findChild<QLabel*>("lbl_position")->text(); }
  bool enabled(const char* button) const { return r->findChild<QPushButton*>(button)->isEnabled(); }
  // isVisibleTo tells whether the button itself is hidden, whether or not r is on the screen; a
  // disabled button still counts as shown.
  bool shown(const char* button) const { return r->findChild<QPushButton*>(button)->isVisibleTo(r); }
  // Counts in the table itself, not in the window's data set, so a row written despite a reported
  // failure is noticed.
  int count() const { return env.db->value("SELECT count(*) FROM capital").toInt(); }
};

}  // namespace

class TestGdzc : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Tries three refusals before the success: a missing text, an impossible date and an error from
  // the engine. After each one the table must still hold three rows.
  void registersACompleteAsset() {
    AssetWindows t;
    QCOMPARE(t.m->findChild<DBGrid*>("DBGrid1")->model()->rowCount(), 3);
    t.click(t.m, "Button1");
    QVERIFY(t.r->isVisible());
    QVERIFY(t.r->isModal());
    QCOMPARE(t.r->findChild<QLabel*>("Label1")->text(), QStringLiteral("固定资产登记"));
    QVERIFY(t.shown("sbtn_adding") && t.shown("sbtn_refresh") && t.shown("sbtn_exit"));
    QVERIFY(!t.shown("sbtn_modify") && !t.shown("sbtn_delete") && !t.shown("sbtn_prior") && !t.shown("sbtn_last"));
    // QStringList(14) is fourteen empty strings, so this says that no field carries anything over.
    QCOMPARE(t.fields(), QStringList(14));

    QStringList texts = asset("打印机", "1200.5", "2020-1-5");
    // One blank among fourteen filled fields is enough for the refusal.
    texts[8] = "";
    t.fill(texts);
    t.click(t.r, "sbtn_refresh");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"请输入完整的信息"});
    QCOMPARE(t.count(), 3);

    // A date that is no day is refused naming the field; nothing is pending and 保存 stays ready.
    texts[8] = "王五";
    texts[4] = "2020-13-5";
    t.fill(texts);
    t.env.dialogs.clear();
    t.click(t.r, "sbtn_refresh");
    QCOMPARE(t.env.dialogs.boxes.first().kind, ScriptedDialogs::Kind::Error);
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("“2020-13-5”不是有效的日期（购买日期）。"));
    QCOMPARE(t.count(), 3);
    QVERIFY(t.enabled("sbtn_refresh"));

    // A row the engine refuses: its error is shown, and 保存 stays ready for another try.
    Retype(t.field(4), "2020-1-5");
    if (t.env.server) {
      // Planted by the server's owner: the village's accounts can make no trigger.
      const std::unique_ptr<Database> owner = Superuser(*t.env.server);
      owner->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '拒绝写入'; END $$");
      owner->exec("CREATE TRIGGER refuse BEFORE INSERT ON capital FOR EACH ROW EXECUTE FUNCTION refuse()");
    } else {
      t.env.db->exec("CREATE TRIGGER refuse BEFORE INSERT ON capital BEGIN SELECT RAISE(ABORT, '拒绝写入'); END");
    }
    t.env.dialogs.clear();
    t.click(t.r, "sbtn_refresh");
    QCOMPARE(t.env.dialogs.boxes.size(), 1);
    QCOMPARE(t.env.dialogs.boxes.first().kind, ScriptedDialogs::Kind::Error);
    QVERIFY(t.enabled("sbtn_refresh"));
    QCOMPARE(t.count(), 3);
    // PostgreSQL names a trigger together with its table, SQLite by its name alone, hence the two
    // forms.
    if (t.env.server) Superuser(*t.env.server)->exec("DROP TRIGGER refuse ON capital");
    else t.env.db->exec("DROP TRIGGER refuse");
    t.env.dialogs.clear();
    // Nothing is retyped after the engine's refusal: the second click saves the texts still
    // standing in the fields.
    t.click(t.r, "sbtn_refresh");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"资料添加成功!"});
    // The highest number is the new row. The typed 2020-1-5 is stored padded as 2020-01-05, and
    // the price comes back as a number.
    QCOMPARE(FirstRow(*t.env.db, "SELECT 固定资产名称, 购买时间, 单价, 使用人 FROM capital ORDER BY 固定资产编号 DESC LIMIT 1"),
             (QVariantList{"打印机", "2020-01-05", 1200.5, "王五"}));
    QCOMPARE(t.position(), QStringLiteral("4/4"));
    QCOMPARE(t.field(0)->text(), QStringLiteral("打印机"));
    // 保存 is off once the asset is stored, so a second click cannot add it twice; sbtn_adding
    // clears the fields and turns it on again.
    QVERIFY(!t.enabled("sbtn_refresh"));
    QCOMPARE(t.m->findChild<DBGrid*>("DBGrid1")->model()->rowCount(), 4);
    t.click(t.r, "sbtn_adding");
    QVERIFY(t.enabled("sbtn_refresh"));
    QCOMPARE(t.fields(), QStringList(14));
  }

  void browsingMovesTheRegistersCursor() {
    AssetWindows t;
    t.click(t.m, "Button2");
    QCOMPARE(t.r->findChild<QLabel*>("Label1")->text(), QStringLiteral("固定资产浏览"));
    QVERIFY(t.shown("sbtn_prior") && !t.shown("sbtn_modify") && !t.shown("sbtn_adding"));
    QCOMPARE(t.field(0)->text(), QStringLiteral("甲"));
    QCOMPARE(t.position(), QStringLiteral("无记录"));  // opening does not touch the label
    t.click(t.r, "sbtn_next");
    t.click(t.r, "sbtn_next");
    QCOMPARE(t.field(0)->text(), QStringLiteral("丙"));
    QCOMPARE(t.position(), QStringLiteral("3/3"));
    QVERIFY(t.enabled("sbtn_next"));  // on the last record, not yet past it
    // There is no fourth record: the click leaves 丙 in place and only turns off the two forward
    // buttons. The next step back therefore reaches 乙, not 丙 again.
    t.click(t.r, "sbtn_next");
    QVERIFY(!t.enabled("sbtn_next") && !t.enabled("sbtn_last"));
    t.click(t.r, "sbtn_prior");
    QCOMPARE(t.field(0)->text(), QStringLiteral("乙"));
    // recNo counts from 0, so 乙, the second of three, is 1.
    QCOMPARE(t.m->assets()->recNo(), 1);  // the asset window's row moves too
    t.click(t.r, "sbtn_prior");
    QCOMPARE(t.field(0)->text(), QStringLiteral("甲"));
    QVERIFY(t.enabled("sbtn_prior"));
    t.click(t.r, "sbtn_prior");
    QCOMPARE(t.field(0)->text(), QStringLiteral("甲"));
    QVERIFY(!t.enabled("sbtn_prior") && !t.enabled("sbtn_first"));
    QCOMPARE(t.field(5)->text(), QStringLiteral("500"));
    QCOMPARE(t.field(4)->text(), QStringLiteral("2019-09-01"));
    t.click(t.r, "sbtn_last");
    QCOMPARE(t.position(), QStringLiteral("3/3"));

    // 登记 after browsing opens with every field empty.
    t.click(t.r, "sbtn_exit");
    t.click(t.m, "Button1");
    QCOMPARE(t.fields(), QStringList(14));
  }

  void emptyRegisterOnlyChangesTheButtons() {
    // With no rows, a move can only switch buttons: the fields stay empty and the label keeps 无记录.
    AssetWindows t(0);
    t.click(t.m, "Button2");
    t.click(t.r, "sbtn_last");
    QVERIFY(!t.enabled("sbtn_last") && t.enabled("sbtn_first"));
    t.click(t.r, "sbtn_first");
    t.click(t.r, "sbtn_prior");
    QCOMPARE(t.position(), QStringLiteral("无记录"));
    QCOMPARE(t.fields(), QStringList(14));
  }

  void managingModifiesAndDeletes() {
    AssetWindows t;
    // Row 1 is 乙; the managing window must open on the row chosen in the grid, not on the first.
    ClickRow(t.m->findChild<DBGrid*>("DBGrid1"), 1);
    t.click(t.m, "Button9");
    QCOMPARE(t.r->findChild<QLabel*>("Label1")->text(), QStringLiteral("固定资产管理"));
    QVERIFY(t.shown("sbtn_modify") && t.shown("sbtn_delete") && !t.shown("sbtn_refresh"));
    QCOMPARE(t.field(0)->text(), QStringLiteral("乙"));
    // Modifying accepts an emptied 国家或地区 and stores it as empty text.
    Retype(t.field(3), "");
    Retype(t.field(5), "1600");
    t.click(t.r, "sbtn_modify");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"你已经修改成功!"});
    QCOMPARE(FirstRow(*t.env.db, "SELECT 国家或地区, 单价 FROM capital WHERE 固定资产名称 = '乙'"), (QVariantList{"", 1600.0}));

    // Deleted by another PC meanwhile: no success is claimed, nothing comes back.
    t.env.db->exec("DELETE FROM capital WHERE 固定资产名称 = '乙'");
    t.env.dialogs.clear();
    Retype(t.field(5), "1700");
    t.click(t.r, "sbtn_modify");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"此记录已被其他电脑修改或删除，请重新选择后再修改。"});
    // Three seeded less the one deleted: the failed change must not insert the row anew.
    QCOMPARE(t.count(), 2);
    // Puts 乙 back under its old number 2. It was written behind the data set, which shows it only
    // after requery(); the two clicks then bring r onto it.
    t.env.db->exec("INSERT INTO capital (固定资产编号, 固定资产名称) VALUES (2, '乙')");
    t.m->assets()->requery();
    t.m->assets()->setCurrent(1);
    t.click(t.r, "sbtn_first");
    t.click(t.r, "sbtn_next");
    QCOMPARE(t.field(0)->text(), QStringLiteral("乙"));

    t.env.dialogs.clear();
    // The queued answer declines the first question only. The second click finds the queue empty,
    // and there the deletion goes ahead.
    t.env.dialogs.answers.enqueue(false);
    t.click(t.r, "sbtn_delete");
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("确定要删除固定资产“乙”吗？"));
    QCOMPARE(t.count(), 3);
    t.click(t.r, "sbtn_delete");
    QCOMPARE(t.count(), 2);
    // The cursor keeps its place: with 乙 gone from position 1, 丙 moves up into it, which reads
    // 2/2.
    QCOMPARE(t.field(0)->text(), QStringLiteral("丙"));
    QCOMPARE(t.position(), QStringLiteral("2/2"));
  }

  void ordinaryUsersOnlyBrowseAndQuery() {
    AssetWindows t(3, QStringLiteral("一般用户"));
    QVERIFY(!t.m->findChild<QPushButton*>("Button1")->isEnabled());
    QVERIFY(!t.m->findChild<QPushButton*>("Button9")->isEnabled());
    QVERIFY(t.m->findChild<QPushButton*>("Button2")->isEnabled());
    QVERIFY(t.m->findChild<QPushButton*>("Button3")->isEnabled());
  }

  // An empty op marks a column for which the comparison box stays disabled at “=”. The names in
  // found are in the grid's order.
  void queries_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("name contains") << "固定资产名称" << "" << "乙" << QStringList{"乙"};
    QTest::newRow("maker contains") << "制造商" << "" << "旗" << QStringList({"甲", "乙", "丙"});
    QTest::newRow("number contains") << "固定资产编号" << "" << "3" << QStringList{"丙"};
    // The comparison must be numeric: compared as text, "500" is greater than "1000" and 甲 would
    // be found too.
    QTest::newRow("dearer") << "单价" << ">" << "1000" << QStringList({"乙", "丙"});
    QTest::newRow("not equal") << "单价" << "<>" << "1500" << QStringList({"甲", "丙"});
    // The date is typed with slashes but stored with dashes, so it has to be normalised before it
    // can match.
    QTest::newRow("bought that day") << "购买时间" << "" << "2019/09/02" << QStringList{"乙"};
    QTest::newRow("years") << "已使用年限" << "<=" << "3" << QStringList({"甲", "乙", "丙"});
    // Pasted into the statement, the quote would end the literal and OR 1=1 would match every
    // asset. Taken as plain text, it occurs in no name.
    QTest::newRow("value bound, not read") << "固定资产名称" << "" << "') OR 1=1 --" << QStringList{};
  }
  void queries() {
    QFETCH(QString, column);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QStringList, found);
    AssetWindows t;
    t.click(t.m, "Button3");
    QVERIFY(t.c->isModal());
    auto* search = t.c->findChild<QComboBox*>("cmb_search");
    auto* bijiao = t.c->findChild<QComboBox*>("cmb_bijiao");
    QVERIFY(ChooseItem(search, column));
    QCOMPARE(bijiao->isEnabled(), !op.isEmpty());
    if (op.isEmpty()) QCOMPARE(bijiao->currentText(), QStringLiteral("="));
    else QVERIFY(ChooseItem(bijiao, op));
    auto* edit = t.c->findChild<QLineEdit*>("edt_search");
    Retype(edit, value);
    // Return in the edit runs the query, without a click on sbtn_query.
    QTest::keyClick(edit, Qt::Key_Return);
    auto* grid = t.c->findChild<DBGrid*>("DBGrid1");
    QStringList names;
    const int c = grid->dataSet()->fieldIndex("固定资产名称");
    for (int r = 0; r < grid->model()->rowCount(); ++r) names.append(grid->model()->index(r, c).data().toString());
    QCOMPARE(names, found);
  }

  // The single row found for 甲 serves as the marker: every later refusal must leave the grid at
  // exactly one row.
  void queryRefusalsKeepTheLastResult() {
    AssetWindows t;
    t.click(t.m, "Button3");
    auto* search = t.c->findChild<QComboBox*>("cmb_search");
    auto* edit = t.c->findChild<QLineEdit*>("edt_search");
    auto* grid = t.c->findChild<DBGrid*>("DBGrid1");
    // Right after opening the box shows 固定资产名称 with nothing chosen: no query.
    QCOMPARE(search->currentText(), QStringLiteral("固定资产名称"));
    QVERIFY(!t.c->findChild<QComboBox*>("cmb_bijiao")->isEnabled());
    // 甲 would match one asset if the query ran, so the empty grid shows that it did not. Choosing
    // the column makes the same text find its row.
    Retype(edit, "甲");
    t.click(t.c, "sbtn_query");
    QCOMPARE(grid->model()->rowCount(), 0);
    QVERIFY(t.env.dialogs.boxes.isEmpty());

    QVERIFY(ChooseItem(search, "固定资产名称"));
    t.click(t.c, "sbtn_query");
    QCOMPARE(grid->model()->rowCount(), 1);
    Retype(edit, "");
    t.click(t.c, "sbtn_query");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"请输入条件！"});
    QCOMPARE(grid->model()->rowCount(), 1);

    QVERIFY(ChooseItem(search, "单价"));
    Retype(edit, "1000");
    t.env.dialogs.clear();
    t.click(t.c, "sbtn_query");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"请选择比较符！"});
    QVERIFY(ChooseItem(t.c->findChild<QComboBox*>("cmb_bijiao"), ">"));
    Retype(edit, "一千");
    t.env.dialogs.clear();
    t.click(t.c, "sbtn_query");
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("“一千”不是有效的数字（单价）。"));
    QCOMPARE(grid->model()->rowCount(), 1);

    // Typed text in the column box names no column.
    Retype(search->lineEdit(), "单价");
    // Had the typed 单价 counted as a choice with “>”, all three prices would exceed 1 and the grid
    // would show three rows.
    Retype(edit, "1");
    t.click(t.c, "sbtn_query");
    QCOMPARE(grid->model()->rowCount(), 1);
    // Closed and opened again, the window keeps its result.
    t.click(t.c, "sbtn_exit");
    t.click(t.m, "Button3");
    QCOMPARE(grid->model()->rowCount(), 1);
  }
};

// The class with Q_OBJECT stands in a .cpp file, so the moc output has to be included after it.
QORVALE_TEST_MAIN(TestGdzc)
#include "test_gdzc.moc"
