/*
 * Tests the household window by working its widgets: adding, changing, deleting, listing, sorting
 * and importing households, and what an ordinary user may press. Each test starts from a fresh
 * Window holding households 101 and 201, then compares the dialogs shown, the grid's data set and
 * the database rows. Replies and file names for dialogs are queued before the button that needs
 * them is pressed; where no answer is queued, the tests count on a question being answered with
 * yes. A row is clicked before a change or a deletion, since the click fills the boxes and fixes
 * which household is acted on.
 */
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include "app/MAIN.h"
#include "archives/hgl.h"
#include "archives/rgl.h"
#include "data/dataset.h"
#include "exchange/xlswriter.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"
#include "widgets/picklist.h"

namespace {

// The household window, logged in, with two groups and a household of each.
struct Window {
  TestEnv env;
  Thglf* w;
  explicit Window(const QString& role = QStringLiteral("管理员")) {
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('一社'), ('二社')");
    env.db->exec("INSERT INTO 户表 (社号, 户号, 姓名, 地亩数) VALUES ('一社', '101', '甲', 1), ('二社', '201', '乙', 2)");
    // Only household 101 gets a person, which lets the tests check that changing or deleting a
    // household leaves 人表 alone.
    env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 与户主关系) VALUES ('一社', '101', '甲', '户主')");
    if (!env.login(role)) qFatal("login failed");
    w = env.forms->hglf;
    w->Show();
  }
  template <typename T>
  T* get(const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
  QLineEdit* edit(const char* name) { return get<QLineEdit>(name); }
  QComboBox* combo(const char* name) { return get<QComboBox>(name); }
  DBGrid* grid() { return get<DBGrid>("DBGrid1"); }
  DataSet* data() { return grid()->dataSet(); }
  void button(const char* name) { press(get<QPushButton>(name)); }
  void click(int row) { ClickRow(grid(), row); }
  // Row numbers shift with sorting, adding and reloading, so tests look a household up by its 户号
  // just before using the row. The result is -1 when the number is not listed.
  int rowOf(const QString& number) {
    for (int r = 0; r < data()->recordCount(); ++r)
      if (data()->value(r, "户号").toString() == number) return r;
    return -1;
  }
  // Puts the texts in unchanged, spaces included, so that trimming is left to the window. Choosing
  // 全部 as the group is allowed here, as the refusal tests need it.
  void fill(const QString& group, const QString& number, const QString& head) {
    if (!ChooseItem(combo("ComboBox1"), group)) qFatal("could not choose the group");
    edit("Edit1")->setText(number);
    edit("Edit3")->setText(head);
  }
  QString stored(const QString& number, const QString& column) {
    // The column name is pasted into the SQL because a name cannot be bound as a parameter; the
    // number is bound. A missing household and a NULL column both come back as empty text, so a
    // test that must tell them apart also checks a row count.
    return env.db->value(QStringLiteral("SELECT %1 FROM 户表 WHERE 户号 = ?").arg(column), {number}).toString();
  }
};

}  // namespace

class TestHgl : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The head's identity number of a new household is asked about when it breaks the rule: "no" adds
  // nothing, "yes" adds it as typed.
  void doubtfulHeadNumberIsAskedAbout() {
    for (bool keep : {false, true}) {
      // A new window for each pass, so the household added under one answer cannot affect the
      // count under the other.
      Window h;
      h.fill("一社", "102", "丙");
      // Digits 7 to 14 are the birth date: 110105 19900230 001X gives 30 February 1990, which does
      // not exist.
      TypeText(h.edit("Edit4"), "11010519900230001X");
      h.env.dialogs.answers.enqueue(keep);
      h.button("Button1");
      QCOMPARE(h.env.dialogs.texts(),
               QStringList{QStringLiteral("身份证号中的出生日期“19900230”不是真实的日期。\n\n旧证件上的号码可以照原样保存。仍要保存吗？")});
      QCOMPARE(h.stored("102", "身份证号"), keep ? QStringLiteral("11010519900230001X") : QString());
      QCOMPARE(h.data()->recordCount(), keep ? 3 : 2);
    }
  }

  // A household sheet whose numbers are the register's or repeated: skipping them imports the rest,
  // the first of a repeated number among them.
  void importSkipsHouseholdNumbersTaken() {
    Window h;
    const QStringList columns = h.env.db->columns("户表");
    QList<QVariantList> rows;
    // " 101 " has to match the stored 101 despite its spaces. Of the four rows one is in the
    // register and one repeats 102, which leaves 102 and 103 to import.
    for (const char* number : {" 101 ", "102", "102", "103"}) {
      QVariantList r(columns.size());
      r[0] = QStringLiteral("一社");
      r[1] = QString::fromUtf8(number);
      rows.append(r);
    }
    const QString path = h.env.dir() + "/households.xls";
    WriteXls(path, columns, rows, {});
    h.env.dialogs.files.enqueue(path);
    // Choices count from 0 in the order the message explains them, so 1 is 跳过这些行.
    h.env.dialogs.choices.enqueue(1);
    h.button("Button5");
    QCOMPARE(h.env.dialogs.texts(),
             QStringList({"要导入的表中，户号已在系统中的有1行，在表中重复出现的有1行（第一次出现的那一行不算）。\n\n"
                          "全部导入：照样导入这些行；\n跳过这些行：只导入其余各行；\n取消：什么也不导入。",
                          "导入完成！\n共导入2行；户号已在系统中的1行、在表中重复的1行已跳过，没有导入。"}));
    QCOMPARE(Joined(*h.env.db, "SELECT 户号 FROM 户表 ORDER BY 户号"), QStringLiteral("101,102,103,201"));
  }

  void showListsEveryHousehold() {
    Window h;
    QCOMPARE(h.data()->recordCount(), 2);
    QCOMPARE(h.data()->columnCount(), 15);
    QStringList items;
    for (int i = 0; i < h.combo("ComboBox1")->count(); ++i) items.append(h.combo("ComboBox1")->itemText(i));
    QCOMPARE(items.size(), 20);  // "全部" and 1 to 19 until the box is entered
    QCOMPARE(h.combo("ComboBox1")->currentText(), QStringLiteral("全部"));
    QCOMPARE(PickItems(h.combo("ComboBox6")), h.env.db->columns("户表"));
    // A column is as wide as the larger of the current row's text in the grid font and the title
    // in bold, plus 45 pixels. Measuring the title in the normal font would give a smaller width
    // where the title decides.
    const QFontMetrics m(h.grid()->font());
    QFont bold = h.grid()->horizontalHeader()->font();
    bold.setBold(true);
    for (int c = 0; c < h.data()->columnCount(); ++c) {
      const QString field = h.data()->fieldNames().at(c);
      QCOMPARE(h.grid()->columnWidth(c), qMax(m.horizontalAdvance(h.data()->currentText(field)), QFontMetrics(bold).horizontalAdvance(field)) + 45);
    }
  }

  void addRefusals_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("message");
    QTest::newRow("group 全部") << "全部" << "301" << "丙" << "请选择社号或输入相关信息！";
    QTest::newRow("no head") << "一社" << "301" << "" << "请选择社号或输入相关信息！";
    QTest::newRow("no number") << "一社" << "" << "丙" << "请选择社号或输入相关信息！";
    // 201 belongs to 二社 but is entered here under 一社 and with spaces: a number must be unique
    // across groups and is compared after trimming.
    QTest::newRow("duplicate") << "一社" << " 201 " << "丙" << "系统中已有此户号";
  }
  void addRefusals() {
    QFETCH(QString, group);
    QFETCH(QString, number);
    QFETCH(QString, head);
    QFETCH(QString, message);
    Window h;
    // The duplicate test reads the whole table, also outside the group restriction.
    QVERIFY(ChooseItem(h.combo("ComboBox1"), "一社"));
    h.button("Button4");
    QCOMPARE(h.data()->recordCount(), 1);
    // Filling comes after the listing because Button4 sets the group box back to 全部, which would
    // turn the duplicate case into a missing group.
    h.fill(group, number, head);
    h.button("Button1");
    QCOMPARE(h.env.dialogs.last(), message);
    // Still the two households from the setup, so the refusal stored nothing.
    QCOMPARE(h.env.db->value("SELECT count(*) FROM 户表").toInt(), 2);
  }

  void addStoresTrimmedValuesAndKeepsTheGroup() {
    Window h;
    h.fill("二社", " 202 ", " 丙 ");
    h.edit("Edit6")->setText("2.5");
    h.edit("Edit11")->setText(" 120 ");
    SetText(h.combo("ComboBox3"), "贫困户");
    h.edit("Edit13")->setText(" 20头 ");
    h.button("Button1");
    QVERIFY(h.env.dialogs.boxes.isEmpty());
    // The last column, 退耕还林, was left blank and must be stored as NULL, not as 0 or empty text.
    QCOMPARE(FirstRow(*h.env.db, "SELECT 社号, 户号, 姓名, 地亩数, 房屋面积, 家庭属性, 产业规模, 退耕还林 FROM 户表 WHERE 户号 = '202'"),
             (QVariantList{"二社", "202", "丙", 2.5, 120.0, "贫困户", "20头", QVariant()}));
    // The group stays while the other boxes are emptied, so several households of one group can be
    // entered in a row.
    QCOMPARE(h.combo("ComboBox1")->currentText(), QStringLiteral("二社"));
    QVERIFY(h.edit("Edit1")->text().isEmpty() && h.edit("Edit3")->text().isEmpty() && h.edit("Edit6")->text().isEmpty());
    QVERIFY(h.combo("ComboBox3")->currentText().isEmpty());
    QCOMPARE(h.data()->recNo(), 0);
    QCOMPARE(h.data()->recordCount(), 3);
  }

  void lettersInAnAreaAreAnError() {
    Window h;
    h.fill("一社", "301", "丙");
    // Edit8 holds 林地数. Text that is not a number must stop the whole insert with a single error
    // box that quotes it, rather than store the household without the area.
    h.edit("Edit8")->setText("三亩");
    h.button("Button1");
    QCOMPARE(h.env.dialogs.boxes.size(), 1);
    QCOMPARE(h.env.dialogs.boxes.at(0).kind, Dialogs::Kind::Error);
    QVERIFY(h.env.dialogs.last().contains("三亩"));
    QCOMPARE(h.env.db->value("SELECT count(*) FROM 户表").toInt(), 2);
  }

  void modify() {
    Window h;
    h.button("Button2");
    QCOMPARE(h.env.dialogs.last(), QStringLiteral("请先选择一条信息！"));
    h.click(h.rowOf("201"));
    QCOMPARE(h.edit("Edit3")->text(), QStringLiteral("乙"));
    QCOMPARE(h.combo("ComboBox1")->currentText(), QStringLiteral("二社"));
    // The boxes for number, head and identity number are all altered, yet only the area in Edit6
    // may reach the table.
    h.edit("Edit1")->setText("999");  // 户号 never changes
    Retype(h.edit("Edit3"), "乙二");  // the head is changed in the person window only
    Retype(h.edit("Edit4"), "630102199001011000");
    h.edit("Edit6")->setText("7");
    // Drops the earlier message about selecting a row, so that index 0 below is the confirmation
    // question.
    h.env.dialogs.clear();
    h.env.dialogs.answers.enqueue(false);
    h.button("Button2");
    QCOMPARE(h.env.dialogs.boxes.at(0).title, QStringLiteral("你确定修改？"));
    QCOMPARE(h.env.dialogs.last(), QStringLiteral("确定要修改吗？\r\n户号将不做修改，如户号有误，请删除该户后重新添加！"));
    QCOMPARE(h.stored("201", "姓名"), QStringLiteral("乙"));
    // No answer is queued this time, so the question counts as confirmed and the change goes
    // through.
    h.button("Button2");
    QCOMPARE(h.stored("201", "姓名"), QStringLiteral("乙"));
    QVERIFY(h.stored("201", "身份证号").isEmpty());
    QCOMPARE(h.stored("201", "地亩数"), QStringLiteral("7"));
    QVERIFY(!h.env.db->value("SELECT count(*) FROM 户表 WHERE 户号 = '999'").toInt());
    QCOMPARE(h.env.db->value("SELECT 姓名 FROM 人表").toString(), QStringLiteral("甲"));  // persons untouched
    QVERIFY(h.edit("Edit3")->text().isEmpty());
  }

  // With "全部" in the group box a change would store "全部" as the group: refused.
  void modifyRefusesGroupAll() {
    Window h;
    h.click(h.rowOf("101"));
    QVERIFY(ChooseItem(h.combo("ComboBox1"), "全部"));
    h.button("Button2");
    // The refusal is the only text, which shows that the group is checked before the confirmation
    // question is asked.
    QCOMPARE(h.env.dialogs.texts(), QStringList{QStringLiteral("请选择社号或输入相关信息！")});
    QCOMPARE(h.stored("101", "社号"), QStringLiteral("一社"));
  }

  // A household loaded with no group leaves the box empty: neither adding nor changing may store that.
  void emptyGroupIsRefused() {
    Window h;
    // Written straight to the database, so the grid does not know the row until Button4 reloads
    // it.
    h.env.db->exec("INSERT INTO 户表 (社号, 户号, 姓名) VALUES ('', '301', '丙')");
    h.button("Button4");
    h.click(h.rowOf("301"));
    QVERIFY(h.combo("ComboBox1")->currentText().isEmpty());
    Retype(h.edit("Edit2"), "门牌1");
    h.button("Button2");
    QCOMPARE(h.env.dialogs.texts(), QStringList{QStringLiteral("请选择社号或输入相关信息！")});
    Retype(h.edit("Edit1"), "302");
    h.button("Button1");
    QCOMPARE(h.env.dialogs.last(), QStringLiteral("请选择社号或输入相关信息！"));
    // One query covers both attempts: 302 would come from adding, 门牌1 from changing.
    QCOMPARE(h.env.db->value("SELECT count(*) FROM 户表 WHERE 户号 = '302' OR 门牌号 = '门牌1'").toInt(), 0);
  }

  // A group chosen with the mouse stays chosen when the focus comes back from another window, and is
  // what 新增 stores.
  void chosenGroupStaysChosen() {
    Window h;
    QVERIFY(ChooseItem(h.combo("ComboBox1"), "二社"));
    QCOMPARE(PickItems(h.combo("ComboBox1")), (QStringList{"全部", "一社", "二社"}));
    h.env.forms->mainf->activateWindow();
    h.w->activateWindow();
    // The focus event is sent by hand, so the test does not depend on the window system delivering
    // one. Refilling the list on this event must not reset the choice to 全部.
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(h.combo("ComboBox1"), &back);
    QCOMPARE(h.combo("ComboBox1")->currentText(), QStringLiteral("二社"));
    Retype(h.edit("Edit1"), "203");
    Retype(h.edit("Edit3"), "丁");
    h.button("Button1");
    QVERIFY(h.env.dialogs.boxes.isEmpty());
    QCOMPARE(h.stored("203", "社号"), QStringLiteral("二社"));
  }

  // Areas show in plain decimal form and a change stores the box's own text back unchanged.
  void numbersShowPlain() {
    Window h;
    h.env.db->exec("UPDATE 户表 SET 地亩数 = 100000, 林地数 = 0.0001 WHERE 户号 = '201'");
    h.button("Button4");
    h.click(h.rowOf("201"));
    QCOMPARE(h.edit("Edit6")->text(), QStringLiteral("100000"));
    QCOMPARE(h.edit("Edit8")->text(), QStringLiteral("0.0001"));
    QCOMPARE(h.data()->data(h.data()->index(h.rowOf("201"), h.data()->fieldIndex("地亩数")), Qt::DisplayRole).toString(),
             QStringLiteral("100000"));
    // Nothing was edited, so this writes the displayed texts back; 0.0001 must survive the trip
    // from number to text and back.
    h.button("Button2");
    QVERIFY(h.env.dialogs.texts() == QStringList{QStringLiteral("确定要修改吗？\r\n户号将不做修改，如户号有误，请删除该户后重新添加！")});
    QCOMPARE(h.env.db->value("SELECT 林地数 FROM 户表 WHERE 户号 = '201'").toDouble(), 0.0001);
  }

  // A title-click sort lasts through every command's reload, with its title, until the window closes.
  void sortLastsUntilClosing() {
    Window h;
    auto* header = h.grid()->horizontalHeader();
    const int number = h.data()->fieldIndex("户号");
    auto clickTitle = [&] {
      // Mouse events of a header go to its viewport. The section's viewport position allows for
      // scrolling, and 5 pixels in lands inside the title.
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(number) + 5, header->height() / 2));
    };
    clickTitle();
    clickTitle();  // descending
    QCOMPARE(h.data()->sortText(), QStringLiteral("户号 DESC"));
    h.fill("一社", "150", "戊");
    h.button("Button1");
    QCOMPARE(h.data()->sortText(), QStringLiteral("户号 DESC"));
    // Descending order is now 201, 150, 101: the new household is sorted in rather than appended,
    // and the current row is the first one.
    QCOMPARE(h.data()->value(0, "户号").toString(), QStringLiteral("201"));
    QCOMPARE(h.data()->recNo(), 0);
    QCOMPARE(h.data()->headerData(number, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    clickTitle();  // a third click sorts ascending again: the title told the truth
    QCOMPARE(h.data()->value(0, "户号").toString(), QStringLiteral("101"));
    // Closing has to drop both the order and the blue title; if only one went, the title would
    // misstate the sort.
    h.w->close();
    h.w->Show();
    QVERIFY(h.data()->sortText().isEmpty());
    QVERIFY(!h.data()->headerData(number, Qt::Horizontal, Qt::ForegroundRole).isValid());
  }

  // The row that 修改 and 删除 act on is the one the boxes show, whatever the keyboard did since.
  void keyboardMovesDoNotRedirectChanges() {
    Window h;
    h.click(h.rowOf("101"));
    h.grid()->setFocus();
    const int other = h.rowOf("201");
    // selectRow moves the current row without a click, as the arrow keys do: recNo now points at
    // 201 while the boxes still show 101.
    h.grid()->selectRow(other);
    QCOMPARE(h.data()->recNo(), other);
    h.edit("Edit2")->setText("门牌9");
    h.button("Button2");
    QCOMPARE(h.stored("101", "门牌号"), QStringLiteral("门牌9"));
    QVERIFY(h.stored("201", "门牌号").isEmpty());
    // Clicked again because a successful change empties the boxes, and the deletion needs a loaded
    // household.
    h.click(h.rowOf("101"));
    h.grid()->selectRow(h.rowOf("201"));
    h.button("Button3");
    QCOMPARE(Joined(*h.env.db, "SELECT 户号 FROM 户表"), QStringLiteral("201"));
  }

  void deleteAsksFirstAndKeepsPersons() {
    Window h;
    // The question comes before the check for a selected row: answering no shows one box, and only
    // a yes leads to the message that nothing is selected.
    h.env.dialogs.answers.enqueue(false);
    h.button("Button3");
    QCOMPARE(h.env.dialogs.boxes.size(), 1);
    QCOMPARE(h.env.dialogs.boxes.at(0).title, QStringLiteral("你确定？"));
    QCOMPARE(h.env.dialogs.last(), QStringLiteral("确定要删除吗？"));
    h.button("Button3");
    QCOMPARE(h.env.dialogs.last(), QStringLiteral("没有选择要删除的信息或已经没有可以删除的信息了！"));
    h.click(h.rowOf("101"));
    h.button("Button3");
    QCOMPARE(h.env.db->value("SELECT count(*) FROM 户表").toInt(), 1);
    // The person of household 101 stays in 人表 although the household is gone.
    QCOMPARE(h.env.db->value("SELECT count(*) FROM 人表 WHERE 户号 = '101'").toInt(), 1);
    QVERIFY(h.edit("Edit3")->text().isEmpty());
  }

  void listByGroupOutlivesClosing() {
    Window h;
    QVERIFY(ChooseItem(h.combo("ComboBox1"), "二社"));
    QCOMPARE(h.combo("ComboBox1")->count(), 3);  // 全部 and the groups
    h.button("Button4");
    QCOMPARE(h.data()->recordCount(), 1);
    QCOMPARE(h.data()->value(0, "社号").toString(), QStringLiteral("二社"));
    // The box returns to 全部 while the list remains limited to 二社, so the box does not tell which
    // group is listed. Unlike the sort, this restriction survives closing.
    QCOMPARE(h.combo("ComboBox1")->currentText(), QStringLiteral("全部"));
    h.w->close();
    h.w->Show();
    QCOMPARE(h.data()->recordCount(), 1);
    h.button("Button4");  // 全部: every household again
    QCOMPARE(h.data()->recordCount(), 2);
  }

  void addMembersHandsTheNumberOver() {
    Window h;
    h.click(h.rowOf("201"));
    QVERIFY(!h.env.forms->rglf->isVisible());
    h.button("Button6");
    QVERIFY(h.env.forms->rglf->isVisible());
    QCOMPARE(h.env.forms->rglf->findChild<QLineEdit*>("Edit2")->text(), QStringLiteral("201"));
  }

  void importAHouseholdSheet() {
    Window h;
    const QString path = h.env.dir() + "/h.xls";
    // Fifteen values, one for each column of 户表 in table order; position 6 is 地亩数. The number 501
    // is new, so no question about skipping rows needs a reply.
    QVariantList row(15);
    row[0] = "一社";
    row[1] = "501";
    row[6] = 3.5;
    WriteXls(path, h.env.db->columns("户表"), {row}, {});
    h.env.dialogs.files.enqueue(path);
    h.button("Button5");
    QCOMPARE(h.env.dialogs.last(), QStringLiteral("导入完成！"));
    QCOMPARE(h.stored("501", "地亩数"), QStringLiteral("3.5"));
    // Three rows in the grid show that the import also reloads the list.
    QCOMPARE(h.data()->recordCount(), 3);
  }

  void ordinaryUserCanOnlyList() {
    Window h(QStringLiteral("一般用户"));
    // Passing b as the message names the button that failed, which the loop would otherwise hide.
    for (const char* b : {"Button1", "Button2", "Button3", "Button5", "Button6"}) QVERIFY2(!h.get<QPushButton>(b)->isEnabled(), b);
    QVERIFY(h.get<QPushButton>("Button4")->isEnabled());
  }

  void pickListsTakeNoTyping() {
    Window h;
    QTest::keyClicks(h.combo("ComboBox2"), "abc");
    QVERIFY(h.combo("ComboBox2")->currentText().isEmpty());
  }

 private:
  // Selects an existing entry; a text that is not in the list gives index -1, which clears the
  // selection.
  static void SetText(QComboBox* c, const QString& text) { c->setCurrentIndex(c->findText(text)); }
};

QORVALE_TEST_MAIN(TestHgl)
#include "test_hgl.moc"
