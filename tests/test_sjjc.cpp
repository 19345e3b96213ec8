#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/MAIN.h"
#include "archives/hgl.h"
#include "archives/rgl.h"
#include "archives/sjjc.h"
#include "data/dataset.h"
#include "exchange/sheetreader.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"

namespace {

// A register on 15 December 2026 holding one fault of each kind, and persons and households that are
// sound or on the edge of a fault.
void FillFaults(Database& db) {
  db.exec("INSERT INTO 户表 (社号, 户号, 姓名, 身份证号) VALUES "
          "('一社', '101', '甲', '11010519491231002X'), ('一社', '102', '空', ''), ('二社', '103', '丙', ''), "
          "('二社', '104', '戊戊', '110105199003071239')");
  db.exec("INSERT INTO 人表 (社号, 户号, 姓名, 身份证号, 与户主关系, 在校情况) VALUES "
          "('一社', '101', '甲', '11010519491231002x', '户主', ''), "                  // x for X: the same number
          "('一社', '101', '乙', '110105194912310021', '子女', ''), "                  // wrong check digit
          "('二社', '103', '丙', '', '户主', ''), ('二社', '103', '丁', NULL, '户主', ''), "
          "('二社', '104', '戊', '110105199003071239', '户主', ''), "
          "('三社', '105', '己', '', '子女', ''), "                                     // no household 105
          "('一社', '101', '庚', '11010519491231002X', '子女', ''), "                  // 甲's number
          "('一社', '101', '辛', '110105199505050032', '子女', '小学三年级'), "        // 31 years old
          "('一社', '101', '壬', '11010520040101004X', '子女', '大学四年级'), "        // a student, not a pupil
          "('一社', '101', '癸', '110105200601010060', '子女', '高中三年级')");       // exactly 20
}

struct Window {
  TestEnv env;
  Tsjjcf* w = nullptr;
  explicit Window(const QString& role) {
    env.clock.set(QDate(2026, 12, 15));
    FillFaults(*env.db);
    if (!env.login(role)) qFatal("login failed");
    // As a clerk opens it: 户档案 on the menu bar, then 数据检查.
    if (!ClickMenuItem(env.forms->mainf, "N4", "N28")) qFatal("the menu did not open");
    w = env.forms->sjjcf;
  }
  DBGrid* grid() { return w->findChild<DBGrid*>("DBGrid1"); }
  DataSet* data() { return grid()->dataSet(); }
  QString label() { return w->findChild<QLabel*>("Label1")->text(); }
  // Each line as 类别 户号 姓名.
  QStringList lines() {
    QStringList out;
    for (int r = 0; r < data()->recordCount(); ++r)
      out.append(QStringList{data()->value(r, "类别").toString(), data()->value(r, "户号").toString(), data()->value(r, "姓名").toString()}.join(' '));
    return out;
  }
  int rowOf(const QString& line) { return int(lines().indexOf(line)); }
};

}  // namespace

class TestSjjc : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void findsEachKindOfFault_data() {
    QTest::addColumn<QString>("role");
    QTest::newRow("admin") << QStringLiteral("管理员");
    QTest::newRow("user") << QStringLiteral("一般用户");
  }
  void findsEachKindOfFault() {
    QFETCH(QString, role);
    Window c(role);
    QVERIFY(c.w->isVisible());
    QCOMPARE(c.w->windowTitle(), QStringLiteral("数据检查"));
    QCOMPARE(c.lines(), QStringList({"身份证号无效 101 乙", "身份证号重复 101 甲", "身份证号重复 101 庚", "户号无此户 105 己",
                                     "户无户主 102 空", "户有多个户主 103 丙", "户主信息不符 104 戊戊", "学生超龄 101 辛"}));
    QCOMPARE(c.label(), QStringLiteral("共8条：身份证号无效 1条，身份证号重复 2条，户号无此户 1条，户无户主 1条，户有多个户主 1条，"
                                       "户主信息不符 1条，学生超龄 1条"));
    auto detail = [&](const QString& line) { return c.data()->value(c.rowOf(line), "说明").toString(); };
    QCOMPARE(detail("身份证号无效 101 乙"), QStringLiteral("身份证号校验位不正确：第18位应为“X”，现为“1”。"));
    QCOMPARE(detail("身份证号重复 101 庚"), QStringLiteral("2人使用此号"));
    QCOMPARE(detail("户号无此户 105 己"), QStringLiteral("户表中没有户号“105”"));
    QVERIFY(detail("户有多个户主 103 丙").startsWith(QStringLiteral("户主：丙（人号")));
    QCOMPARE(detail("户主信息不符 104 戊戊"), QStringLiteral("户表姓名“戊戊”，户主为“戊”"));
    QCOMPARE(detail("学生超龄 101 辛"), QStringLiteral("在校情况“小学三年级”，按身份证号已31岁"));
    // Nothing was changed by looking.
    QCOMPARE(c.env.db->value("SELECT 身份证号 FROM 人表 WHERE 姓名 = '乙'").toString(), QStringLiteral("110105194912310021"));
  }

  // A click on a person's line opens the person in the person window; on a household's line, the
  // household in the household window.
  void aClickOpensThePersonOrTheHousehold() {
    Window c(QStringLiteral("一般用户"));
    const qint64 key = c.env.db->value("SELECT 人号 FROM 人表 WHERE 姓名 = '己'").toLongLong();
    ClickRow(c.grid(), c.rowOf("户号无此户 105 己"));
    Trglf* persons = c.env.forms->rglf;
    QVERIFY(persons->isVisible());
    QCOMPARE(persons->findChild<QLabel*>("Label16")->text(), QString::number(key));
    QCOMPARE(persons->findChild<QLineEdit*>("Edit3")->text(), QStringLiteral("己"));
    QCOMPARE(persons->findChild<DBGrid*>("DBGrid1")->dataSet()->currentKey(), key);

    ClickRow(c.grid(), c.rowOf("户有多个户主 103 丙"));
    Thglf* households = c.env.forms->hglf;
    QVERIFY(households->isVisible());
    QCOMPARE(households->findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("103"));
    QCOMPARE(households->findChild<DBGrid*>("DBGrid1")->dataSet()->recordCount(), 1);
    QVERIFY(c.env.dialogs.boxes.isEmpty());
  }

  // The list exports to .xls with the numbers kept whole; a check after a fault is mended lists one
  // line fewer.
  void exportAndCheckAgain() {
    Window c(QStringLiteral("管理员"));
    const QString path = c.env.dir() + "/数据检查.xls";
    c.env.dialogs.files.enqueue(path);
    press(c.w->findChild<QPushButton*>("Button2"));
    QVERIFY(c.env.dialogs.fileDialogs.last().endsWith(QStringLiteral("|数据检查.xls")));
    const Sheet sheet = ReadSheet(path);
    QCOMPARE(sheet.lastRow(), 9);
    QCOMPARE(sheet.cell(1, 1), QStringLiteral("类别"));
    QCOMPARE(sheet.cell(1, 7), QStringLiteral("说明"));
    QCOMPARE(sheet.cell(2, 6), QStringLiteral("110105194912310021"));

    c.env.db->exec("INSERT INTO 户表 (社号, 户号, 姓名) VALUES ('三社', '105', '己')");
    press(c.w->findChild<QPushButton*>("Button1"));
    QCOMPARE(c.rowOf("户号无此户 105 己"), -1);
    QVERIFY(c.lines().contains("户无户主 105 己"));
    QVERIFY(c.label().startsWith(QStringLiteral("共8条：")));
    c.env.db->exec("DELETE FROM 人表");
    c.env.db->exec("DELETE FROM 户表");
    press(c.w->findChild<QPushButton*>("Button1"));
    QCOMPARE(c.label(), QStringLiteral("没有发现问题。"));
    QVERIFY(!c.w->findChild<QPushButton*>("Button2")->isEnabled());
  }
};

QORVALE_TEST_MAIN(TestSjjc)
#include "test_sjjc.moc"
