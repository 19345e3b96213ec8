#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "archives/llzp.h"
#include "archives/rgl.h"
#include "data/dataset.h"
#include "data/persons.h"
#include "exchange/xlswriter.h"
#include "data/photos.h"
#include "testsupport.h"
#include "widgets/datebox.h"
#include "widgets/dbgrid.h"
#include "widgets/picklist.h"

namespace {

// The person window, logged in on 15 June 2026, with households 101 (一社, head 甲) and 201 (二社,
// no head yet).
struct Window {
  TestEnv env;
  Trglf* w = nullptr;
  explicit Window(const QString& role = QStringLiteral("管理员"), const QDate& today = QDate(2026, 6, 15)) {
    env.clock.set(today);
    env.db->exec("INSERT INTO 户表 (社号, 户号, 姓名) VALUES ('一社', '101', '甲'), ('二社', '201', NULL)");
    env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 身份证号, 与户主关系, 电话号码, 更新时间) VALUES "
                 "('一社', '101', '甲', '632122198001010011', '户主', '13900000001', '2020-01-01'), "
                 "('一社', '101', '甲妻', NULL, '夫妻', ' 13900000002 ', '2020-01-01')");
    if (!env.login(role)) qFatal("login failed");
    w = env.forms->rglf;
  }
  void show() { w->Show(); }
  template <typename T>
  T* get(const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
  QLineEdit* edit(const char* name) { return get<QLineEdit>(name); }
  QComboBox* combo(const char* name) { return get<QComboBox>(name); }
  DBGrid* grid() { return get<DBGrid>("DBGrid1"); }
  DataSet* data() { return grid()->dataSet(); }
  void button(const char* name) { press(get<QPushButton>(name)); }
  int rowOf(const QString& name) {
    for (int r = 0; r < data()->recordCount(); ++r)
      if (data()->value(r, "姓名").toString() == name) return r;
    return -1;
  }
  void click(const QString& name) { ClickRow(grid(), rowOf(name)); }
  void choose(const char* list, const QString& item) {
    if (!ChooseItem(combo(list), item)) qFatal("could not choose %s", qPrintable(item));
  }
  // Types a date into a date box as a user does.
  void typeDate(const char* box, const QString& text) {
    QLineEdit* line = get<DateBox>(box)->lineEdit();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
  }
  void person(const QString& number, const QString& name, const QString& relation = QString()) {
    edit("Edit2")->setText(number);
    edit("Edit3")->setText(name);
    if (!relation.isEmpty()) choose("ComboBox1", relation);
  }
  QVariant stored(const QString& name, const QString& column) {
    return env.db->value(QStringLiteral("SELECT %1 FROM 人表 WHERE 姓名 = ?").arg(column), {name});
  }
};

}  // namespace

class TestRgl : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void addUnderAHousehold() {
    Window p;
    p.show();
    QCOMPARE(p.data()->recordCount(), 2);
    QCOMPARE(PickItems(p.combo("ComboBox6")), p.env.db->columns("人表"));
    p.person(" 201 ", " 丙 ");
    p.choose("ComboBox13", "女");
    p.choose("ComboBox9", "小学二年级");
    p.typeDate("DateTimePicker1", "2019.9.9");
    p.edit("Edit13")->setText(" 138 ");
    p.button("Button1");
    QVERIFY(p.env.dialogs.boxes.isEmpty());
    const QVariantList row = FirstRow(*p.env.db, "SELECT 社号, 户号, 性别, 在校情况, 迁入时间, 迁出类型, 迁出时间, 电话号码, 更新时间 FROM 人表 WHERE 姓名 = '丙'");
    QCOMPARE(row, (QVariantList{"二社", "201", "女", "小学二年级", "2019-09-09", QVariant(), QVariant(), "138", "2026-06-15"}));
    // The household number stays for the next member; the other fields are empty.
    QCOMPARE(p.edit("Edit2")->text(), QStringLiteral(" 201 "));
    QVERIFY(p.edit("Edit3")->text().isEmpty());
    QCOMPARE(p.data()->recordCount(), 3);
    QCOMPARE(p.data()->recNo(), 0);
  }

  // Nothing invents a date: a person without one keeps none through adding and any change, and a
  // cleared box (Delete, Backspace) is no date.
  void emptyDatesStayEmpty() {
    Window p;
    p.show();
    p.person("101", "丙");
    p.button("Button1");
    QVERIFY(p.stored("丙", "迁入时间").isNull());
    p.click("甲妻");
    QVERIFY(p.get<DateBox>("DateTimePicker1")->isEmpty());
    Retype(p.edit("Edit13"), "139");
    p.button("Button2");
    QVERIFY(p.stored("甲妻", "迁入时间").isNull());
    QCOMPARE(p.stored("甲妻", "电话号码").toString(), QStringLiteral("139"));
    p.click("丙");
    p.typeDate("DateTimePicker1", "2001-2-3");
    QTest::keyClick(p.get<DateBox>("DateTimePicker1")->lineEdit(), Qt::Key_Backspace);
    QVERIFY(p.get<DateBox>("DateTimePicker1")->isEmpty());
    // From the calendar: the button opens it, the keyboard moves a day on, Enter takes it.
    p.typeDate("DateTimePicker1", "2001-2-3");
    auto* box = p.get<DateBox>("DateTimePicker1");
    QTest::mouseClick(box->calendarButton(), Qt::LeftButton);
    QVERIFY(box->calendar());
    QWidget* days = box->calendar()->findChild<QTableView*>();
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    QCOMPARE(box->text(), QStringLiteral("2001-02-04"));
    p.button("Button2");
    QCOMPARE(p.stored("丙", "迁入时间").toString(), QStringLiteral("2001-02-04"));
  }

  void aTypedDateThatIsNoDateIsRefused() {
    Window p;
    p.show();
    p.person("101", "丙");
    p.typeDate("DateTimePicker1", "2019-2-30");
    p.button("Button1");
    QCOMPARE(p.env.dialogs.boxes.size(), 1);
    QCOMPARE(p.env.dialogs.boxes.at(0).kind, Dialogs::Kind::Error);
    QVERIFY(p.env.dialogs.last().contains("迁入时间") && p.env.dialogs.last().contains("2019-2-30"));
    QCOMPARE(p.env.db->value("SELECT count(*) FROM 人表").toInt(), 2);
  }

  // 修  改 keeps one head per household: a head moved into a household that has one, or a member made
  // head where there is one, is refused and nothing changes.
  void changeKeepsOneHeadPerHousehold() {
    Window p;
    p.env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 与户主关系) VALUES ('二社', '201', '乙', '户主')");
    p.env.db->exec("UPDATE 户表 SET 姓名 = '乙' WHERE 户号 = '201'");
    p.show();
    p.click("甲");
    Retype(p.edit("Edit2"), "201");
    p.button("Button2");
    QCOMPARE(p.env.dialogs.last(), QStringLiteral("已有户主，请先修改原户主信息！"));
    QCOMPARE(p.stored("甲", "户号").toString(), QStringLiteral("101"));
    QCOMPARE(p.env.db->value("SELECT 姓名 FROM 户表 WHERE 户号 = '201'").toString(), QStringLiteral("乙"));
    // The head changing his own record is no second head.
    p.click("甲");
    Retype(p.edit("Edit13"), "13911111111");
    p.env.dialogs.clear();
    p.button("Button2");
    QCOMPARE(p.stored("甲", "电话号码").toString(), QStringLiteral("13911111111"));
    QVERIFY(!p.env.dialogs.texts().contains(QStringLiteral("已有户主，请先修改原户主信息！")));
  }

  void addRefusals_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("no number") << "" << "丙" << "请输入户号和姓名！";
    QTest::newRow("no name") << "101" << "" << "请输入户号和姓名！";
    QTest::newRow("blank number") << "  " << "丙" << "无此户号！";
    QTest::newRow("unknown") << "999" << "丙" << "无此户号！";
  }
  void addRefusals() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, message);
    Window p;
    p.show();
    p.person(number, name);
    p.button("Button1");
    QCOMPARE(p.env.dialogs.texts(), QStringList{message});
    QCOMPARE(p.env.db->value("SELECT count(*) FROM 人表").toInt(), 2);
  }

  void moveOutOnlyWithAType() {
    Window p;
    p.show();
    p.person("101", "丁");
    p.typeDate("DateTimePicker2", "2020-1-2");
    p.button("Button1");
    QVERIFY(p.stored("丁", "迁出时间").isNull());
    p.person("101", "戊");
    p.choose("ComboBox11", "工作迁出");
    p.typeDate("DateTimePicker2", "2020/01/02");
    p.button("Button1");
    QCOMPARE(p.stored("戊", "迁出时间").toString(), QStringLiteral("2020-01-02"));
    // A change with no move-out type leaves the stored move-out values as they were.
    p.click("戊");
    SetPickText(p.combo("ComboBox11"), QString());
    p.edit("Edit7")->setText("备注");
    p.button("Button2");
    QCOMPARE(p.stored("戊", "迁出类型").toString(), QStringLiteral("工作迁出"));
    QCOMPARE(p.stored("戊", "迁出时间").toString(), QStringLiteral("2020-01-02"));
    QCOMPARE(p.stored("戊", "备注").toString(), QStringLiteral("备注"));
  }

  // A head writes its name and number into the household's record, and says so before it is stored.
  void addingAHeadUpdatesTheHousehold() {
    Window p;
    p.show();
    p.person("201", "乙");
    p.edit("Edit4")->setText("632122199001010029");
    p.choose("ComboBox1", "户主");
    QVERIFY(p.env.dialogs.boxes.isEmpty());  // 201 has no head yet
    p.button("Button1");
    QCOMPARE(p.env.dialogs.texts(), QStringList{QStringLiteral("已自动修改户表中户主信息！")});
    QCOMPARE(p.env.db->rows("SELECT 姓名, 身份证号 FROM 户表 WHERE 户号 = '201'").value(0), (QVariantList{"乙", "632122199001010029"}));
    QCOMPARE(p.stored("乙", "与户主关系").toString(), QStringLiteral("户主"));
    // Changing the head's name follows into 户表.
    p.click("乙");
    p.edit("Edit3")->setText("乙甲");
    p.button("Button2");
    QCOMPARE(p.env.db->value("SELECT 姓名 FROM 户表 WHERE 户号 = '201'").toString(), QStringLiteral("乙甲"));
  }

  // A number that breaks the rule of identity numbers, or tells another sex than 性别, is asked about
  // before it is saved: "no" saves nothing, "yes" keeps it as typed. A change that leaves number and
  // sex as they were stored asks nothing.
  void doubtfulIdentityNumbersAreAskedAbout_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("question");
    QTest::newRow("sound") << "11010519491231002X" << "女" << "";
    QTest::newRow("check digit") << "110105194912310021" << "女" << "身份证号校验位不正确：第18位应为“X”，现为“1”。";
    QTest::newRow("sex") << "11010519491231002X" << "男" << "身份证号表明性别为女，与性别“男”不符。";
    QTest::newRow("future") << "110101203001010014" << "" << "身份证号中的出生日期2030-01-01晚于今天。";
  }
  void doubtfulIdentityNumbersAreAskedAbout() {
    QFETCH(QString, number);
    QFETCH(QString, sex);
    QFETCH(QString, question);
    for (bool keep : {false, true}) {
      Window p;
      p.show();
      p.person("201", "丙");
      TypeText(p.edit("Edit4"), number);
      if (!sex.isEmpty()) p.choose("ComboBox13", sex);
      p.env.dialogs.clear();
      const bool asked = !question.isEmpty();
      if (asked) p.env.dialogs.answers.enqueue(keep);
      p.button("Button1");
      QCOMPARE(p.env.dialogs.texts(), asked ? QStringList{question + QStringLiteral("\n\n旧证件上的号码可以照原样保存。仍要保存吗？")} : QStringList());
      if (asked) QCOMPARE(p.env.dialogs.boxes.first().title, QStringLiteral("请核对身份证号"));
      QCOMPARE(p.stored("丙", "身份证号").toString(), keep || !asked ? number : QString());
      if (!keep && asked) continue;
      // Changing another field of the person asks nothing about the number kept.
      p.click("丙");
      p.env.dialogs.clear();
      Retype(p.edit("Edit6"), QStringLiteral("青海"));
      p.button("Button2");
      QCOMPARE(p.env.dialogs.texts(), QStringList{QStringLiteral("确定要修改吗？")});
      QCOMPARE(p.stored("丙", "籍贯").toString(), QStringLiteral("青海"));
    }
  }

  // An import whose identity numbers are in the register already or repeated in the sheet asks first:
  // import all, skip those rows, or cancel; the closing message says what became of them.
  void importAsksAboutDuplicates_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("imported");
    QTest::addColumn<QString>("closing");
    QTest::newRow("import all") << 0 << "子一,子二,子三,子四,子五"
                                << "导入完成！\n共导入5行；身份证号已在系统中的2行、在表中重复的1行照样导入了。";
    QTest::newRow("skip") << 1 << "子二,子四" << "导入完成！\n共导入2行；身份证号已在系统中的2行、在表中重复的1行已跳过，没有导入。";
    QTest::newRow("cancel") << 2 << "" << "";
  }
  void importAsksAboutDuplicates() {
    QFETCH(int, choice);
    QFETCH(QString, imported);
    QFETCH(QString, closing);
    Window p;
    p.show();
    const QStringList columns = p.env.db->columns("人表");
    QList<QVariantList> rows;
    for (const auto& [name, number] : {std::pair{"子一", "632122198001010011"}, {"子二", "11010519491231002X"},
                                       {"子三", "11010519491231002x"}, {"子四", ""}, {"子五", " 632122198001010011 "}}) {
      QVariantList r(columns.size());
      r[columns.indexOf("户号")] = "101";
      r[columns.indexOf("姓名")] = QString::fromUtf8(name);
      r[columns.indexOf("身份证号")] = QString::fromUtf8(number);
      rows.append(r);
    }
    const QString path = p.env.dir() + "/persons.xls";
    WriteXls(path, columns, rows, {});
    p.env.dialogs.clear();
    p.env.dialogs.files.enqueue(path);
    p.env.dialogs.choices.enqueue(choice);
    p.button("Button6");
    QCOMPARE(p.env.dialogs.boxes.first().title, QStringLiteral("发现重复"));
    QCOMPARE(p.env.dialogs.boxes.first().text,
             QStringLiteral("要导入的表中，身份证号已在系统中的有2行，在表中重复出现的有1行（第一次出现的那一行不算）。\n\n"
                            "全部导入：照样导入这些行；\n跳过这些行：只导入其余各行；\n取消：什么也不导入。"));
    QCOMPARE(p.env.dialogs.buttons, QStringList({"全部导入", "跳过这些行", "取消"}));
    QCOMPARE(p.env.dialogs.boxes.size(), closing.isEmpty() ? 1 : 2);
    if (!closing.isEmpty()) QCOMPARE(p.env.dialogs.last(), closing);
    QCOMPARE(Joined(*p.env.db, "SELECT 姓名 FROM 人表 WHERE 人号 > 2 ORDER BY 人号"), imported);
    QCOMPARE(p.data()->recordCount(), 2 + int(imported.isEmpty() ? 0 : imported.split(',').size()));
  }

  // A title-click sort lasts through the window's reloads until the window closes.
  void sortLastsUntilClosing() {
    Window p;
    p.show();
    auto* header = p.grid()->horizontalHeader();
    const int name = p.data()->fieldIndex("姓名");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(name) + 5, header->height() / 2));
    QCOMPARE(p.data()->sortText(), QStringLiteral("姓名 ASC"));
    p.person("201", "乙");
    p.button("Button1");
    QCOMPARE(p.data()->sortText(), QStringLiteral("姓名 ASC"));
    p.w->close();
    p.show();
    QVERIFY(p.data()->sortText().isEmpty());
    QVERIFY(!p.data()->headerData(name, Qt::Horizontal, Qt::ForegroundRole).isValid());
  }

  // A second head is refused for a household typed by number, whatever row the grid holds.
  void secondHeadIsRefused() {
    Window p;
    p.env.db->exec("INSERT INTO 户表 (社号, 户号) VALUES ('二社', '301')");
    p.env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 与户主关系) VALUES ('二社', '301', '庚', '户主')");
    p.show();
    p.click("甲妻");  // the grid holds a person of 一社
    p.person("301", "辛", "户主");
    QCOMPARE(p.env.dialogs.texts(), QStringList{QStringLiteral("已有户主，请先修改原户主信息！")});
    QCOMPARE(p.edit("Edit2")->text(), QStringLiteral("301"));  // the number stays
    QVERIFY(p.edit("Edit3")->text().isEmpty());
    p.person("301", "辛");
    SetPickText(p.combo("ComboBox1"), "户主");
    p.button("Button1");
    QCOMPARE(p.env.dialogs.last(), QStringLiteral("已有户主，请先修改原户主信息！"));
    QCOMPARE(p.env.db->value("SELECT count(*) FROM 人表 WHERE 户号 = '301'").toInt(), 1);
  }

  void modifyAndDelete() {
    Window p;
    p.show();
    p.button("Button2");
    QCOMPARE(p.env.dialogs.texts(), QStringList{QStringLiteral("请先选择一条信息！")});  // before any question
    p.click("甲妻");
    p.edit("Edit2")->setText("201");  // a change may move a person to another household
    p.env.dialogs.clear();
    p.button("Button2");
    QCOMPARE(p.env.dialogs.boxes.at(0).title, QStringLiteral("你确定？"));
    QCOMPARE(p.env.dialogs.boxes.at(0).text, QStringLiteral("确定要修改吗？"));
    QCOMPARE(p.stored("甲妻", "社号").toString(), QStringLiteral("二社"));
    QCOMPARE(p.stored("甲妻", "更新时间").toString(), QStringLiteral("2026-06-15"));
    QVERIFY(p.edit("Edit2")->text().isEmpty());  // a change clears the household number too

    p.click("甲");
    p.env.dialogs.clear();
    p.button("Button3");
    QCOMPARE(p.env.dialogs.last(), QStringLiteral("此人是户主，不能删除，请先将户主另指他人！"));
    p.click("甲妻");
    p.grid()->selectRow(p.rowOf("甲"));  // a keyboard move does not change what is deleted
    p.button("Button3");
    QCOMPARE(Joined(*p.env.db, "SELECT 姓名 FROM 人表 ORDER BY 人号"), QStringLiteral("甲"));
    p.button("Button3");
    QCOMPARE(p.env.dialogs.last(), QStringLiteral("没有选择要删除的信息或已经没有可以删除的信息了！"));
  }

  void queriesTakeTheValueLiterally() {
    Window p;
    p.show();
    p.edit("Edit2")->setText(" 101 ");
    p.button("Button4");
    QCOMPARE(p.data()->recordCount(), 2);
    QVERIFY(p.edit("Edit2")->text().isEmpty());
    p.edit("Edit3")->setText("甲' OR '1'='1");
    p.button("Button5");
    QCOMPARE(p.data()->recordCount(), 0);
    p.edit("Edit3")->setText("甲妻");
    p.button("Button5");
    QCOMPARE(p.data()->recordCount(), 1);
    p.button("Button4");  // empty: everybody
    QCOMPARE(p.data()->recordCount(), 2);
  }

  void rowClickLoadsThePersonAndPortrait() {
    Window p;
    const qint64 wife = p.env.db->value("SELECT 人号 FROM 人表 WHERE 姓名 = '甲妻'").toLongLong();
    const PhotoAlbum album(*p.env.db, p.env.dir(), "zp", QString::number(wife));
    album.prepare();
    QImage portrait(60, 80, QImage::Format_RGB32);
    portrait.fill(Qt::red);
    album.write("个人照片.jpg", PictureBytes(portrait));
    p.show();
    p.click("甲妻");
    QCOMPARE(p.w->id(), QString::number(wife));
    QCOMPARE(p.get<QLabel>("Label16")->text(), QString::number(wife));
    QCOMPARE(p.edit("Edit13")->text(), QStringLiteral("13900000002"));
    QVERIFY(!p.get<QLabel>("Image1")->pixmap().isNull());
    p.click("甲");  // no portrait: an empty area, not the previous one
    QVERIFY(p.get<QLabel>("Image1")->pixmap().isNull());
  }

  void advanceTheSchoolYear_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("moves");
    QTest::newRow("1 September") << QDate(2026, 9, 1) << false;
    QTest::newRow("2 September") << QDate(2026, 9, 2) << true;
    QTest::newRow("31 December") << QDate(2026, 12, 31) << true;
    QTest::newRow("June") << QDate(2026, 6, 30) << false;
  }
  void advanceTheSchoolYear() {
    QFETCH(QDate, today);
    QFETCH(bool, moves);
    Window p(QStringLiteral("管理员"), today);
    p.env.db->exec("INSERT INTO 人表 (户号, 姓名, 在校情况, 更新时间) VALUES "
                   "('101', 'a', '小学六年级', '2026-06-15'), ('101', 'b', '大学二年级', '2025-01-01'), "
                   "('101', 'c', '大学三年级', '2026-06-15'), ('101', 'd', '中学九年级', '2026-06-15'), "
                   "('101', 'e', '小学一年级', '2026-09-10'), ('101', 'f', '小学一年级', NULL), "
                   "('101', 'g', '非在校学生', '2020-01-01'), ('101', 'h', '幼儿园大班', '2026-08-31')");
    p.show();
    if (!moves) {
      QVERIFY(p.env.dialogs.boxes.isEmpty());
      QCOMPARE(p.stored("a", "在校情况").toString(), QStringLiteral("小学六年级"));
      QVERIFY(!p.get<QPushButton>("Button19")->isVisible());
      return;
    }
    QCOMPARE(p.env.dialogs.texts(), QStringList{QStringLiteral("系统自动更新在校学生信息3条！")});
    // The grid lists everybody with the grades the advance left.
    QStringList shown;
    for (int r = 0; r < p.data()->recordCount(); ++r)
      shown.append(p.data()->value(r, "姓名").toString() + p.data()->value(r, "在校情况").toString());
    QVERIFY2(shown.contains(QStringLiteral("a中学七年级")) && shown.contains(QStringLiteral("h小学一年级")) && shown.size() >= 8,
             qPrintable(shown.join(' ')));
    const QString day = today.toString("yyyy-MM-dd");
    QCOMPARE(p.env.db->rows("SELECT 在校情况, 更新时间 FROM 人表 WHERE 姓名 IN ('a', 'b', 'h') ORDER BY 姓名"),
             (QList<QVariantList>{{"中学七年级", day}, {"大学三年级", day}, {"小学一年级", day}}));
    for (const char* same : {"c", "d", "e", "f", "g"}) QVERIFY2(p.stored(same, "更新时间") != day || QString(same) == "e", same);
    QCOMPARE(p.stored("c", "在校情况").toString(), QStringLiteral("大学三年级"));
    QVERIFY(p.stored("f", "更新时间").isNull());
    // A second show the same day changes nothing and says nothing.
    p.env.dialogs.clear();
    p.w->close();
    p.w->Show();
    QVERIFY(p.env.dialogs.boxes.isEmpty());
    // The review list: the final grades.
    QVERIFY(p.get<QPushButton>("Button19")->isVisible());
    p.button("Button19");
    QStringList names;
    for (int r = 0; r < p.data()->recordCount(); ++r) names.append(p.data()->value(r, "姓名").toString());
    names.sort();
    QCOMPARE(names, QStringList({"b", "c", "d"}));
  }

  // The day of the advance is kept: later shows that school year read it instead of the register. A
  // kept day from last school year, or after today (a PC whose clock ran ahead), does not count.
  void theAdvanceDayIsKept_data() {
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("moved");
    QTest::newRow("none yet") << QString() << QDate(2026, 9, 2) << 1;
    QTest::newRow("done this school year") << "2026-09-02" << QDate(2026, 9, 3) << 0;
    QTest::newRow("done last school year") << "2025-09-02" << QDate(2026, 9, 2) << 1;
    QTest::newRow("kept after today") << "2027-09-05" << QDate(2026, 9, 3) << 1;
  }
  void theAdvanceDayIsKept() {
    QFETCH(QString, kept);
    QFETCH(QDate, today);
    QFETCH(int, moved);
    TestEnv env;
    Database& db = *env.db;
    db.exec("INSERT INTO 人表 (户号, 姓名, 在校情况, 更新时间) VALUES ('101', 'a', '小学一年级', '2026-06-15')");
    if (!kept.isEmpty()) db.exec("INSERT INTO 学年升级 (日期) VALUES (?)", {kept});
    QCOMPARE(AdvanceSchoolYear(db, today), moved);
    QCOMPARE(Joined(db, "SELECT 在校情况 FROM 人表"), moved ? QStringLiteral("小学二年级") : QStringLiteral("小学一年级"));
    QCOMPARE(Joined(db, "SELECT 日期 FROM 学年升级"), moved ? today.toString(Qt::ISODate) : kept);
  }

  void ordinaryUserAdvancesWithoutTheReview() {
    Window p(QStringLiteral("一般用户"), QDate(2026, 9, 2));
    // The ordinary role writes no person itself: the fixture comes through an administrator's connection.
    p.env.connectAgain()->exec("INSERT INTO 人表 (户号, 姓名, 在校情况, 更新时间) VALUES ('101', 'a', '小学六年级', '2026-06-15')");
    p.show();
    QCOMPARE(p.stored("a", "在校情况").toString(), QStringLiteral("中学七年级"));
    QVERIFY(!p.get<QPushButton>("Button19")->isVisible());
    for (const char* b : {"Button1", "Button2", "Button3", "Button6", "Button7", "Button17"}) QVERIFY2(!p.get<QPushButton>(b)->isEnabled(), b);
    QVERIFY(p.get<QPushButton>("Button4")->isEnabled() && p.get<QPushButton>("Button12")->isEnabled());
  }
};

QORVALE_TEST_MAIN(TestRgl)
#include "test_rgl.moc"
