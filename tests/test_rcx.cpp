#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "archives/rcx.h"
#include "data/dataset.h"
#include "data/persons.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"
#include "widgets/statchart.h"

namespace {

// The person query window, logged in on 1 June 2020, with eight persons in two groups.
struct Window {
  TestEnv env;
  Trcxf* w;
  Window() {
    env.clock.set(QDate(2020, 6, 1));
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('一社'), ('二社')");
    env.db->exec(
        "INSERT INTO 人表 (社号, 户号, 姓名, 身份证号, 性别, 民族, 迁入时间) VALUES "
        "('一社', '101', '甲', '632122199001010011', '男', '汉族', '2019-03-01'),"
        "('一社', '101', '乙', '632122199012310022', '女', '汉族', '2019-11-30'),"
        "('一社', '102', '丙', '632122900101001', '女', '藏族', '2018-01-01'),"
        "('一社', '102', '丁', '63212219891', '女', NULL, '2019-05-05'),"
        "('二社', '201', '戊', '632122199105050033', '女', '回族', '2019-07-07'),"
        "('二社', '201', '己', NULL, '男', '汉族', NULL),"
        "('二社', '202', '庚', '632122ABCD010011XX', '女', '汉族', '2019-01-01'),"
        "(NULL, '301', '辛', '632122200001010011', '男', '土族', NULL)");
    if (!env.login()) qFatal("login failed");
    w = env.forms->rcxf;
    w->Show();
  }
  template <typename T>
  T* get(const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
  DataSet* data() { return get<DBGrid>("DBGrid1")->dataSet(); }
  StatChart* chart() { return get<StatChart>("DBChart3"); }
  void choose(const char* box, const QString& item) {
    if (!ChooseItem(get<QComboBox>(box), item)) qFatal("could not choose %s", qPrintable(item));
  }
  void type(const char* box, const QString& text) { TypeText(get<QLineEdit>(box), text); }
  void query() { press(get<QPushButton>("Button4")); }
  QStringList found() {
    QStringList names;
    for (int r = 0; r < data()->recordCount(); ++r) names.append(data()->value(r, "姓名").toString());
    names.sort();
    return names;
  }
  QStringList selected(const QString& where) {
    QStringList names;
    for (const QVariantList& r : env.db->rows("SELECT 姓名 FROM 人表 WHERE " + where)) names.append(r.value(0).toString());
    names.sort();
    return names;
  }
  void statistic(int n) {
    auto* pages = get<QTabWidget>("PageControl1");
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    press(get<QRadioButton>(QStringLiteral("RadioButton%1").arg(n).toLatin1().constData()));
  }
  QMap<QString, double> bars() {
    QMap<QString, double> out;
    for (const StatChart::Bar& b : chart()->bars()) out.insert(b.category, b.count);
    return out;
  }
};

}  // namespace

class TestRcx : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each of the seventeen filters alone finds exactly the persons that a hand-written select finds: a
  // filter that looks at another column, or none, finds others. Every list column holds its items
  // spread over the persons with a step of its own, so that no two columns pick the same persons.
  void eachFilterAlone_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("where");
    QTest::newRow("社号") << "ComboBox1" << "二社" << "社号 = '二社'";
    QTest::newRow("户号") << "Edit2" << "102" << "户号 = '102'";
    QTest::newRow("姓名") << "Edit1" << "人7" << "姓名 = '人7'";
    QTest::newRow("年龄") << "Edit4" << "40" << "2020 - CAST(substr(身份证号, 7, 4) AS INTEGER) > 40";
    QTest::newRow("性别") << "ComboBox13" << "女" << "性别 = '女'";
    QTest::newRow("民族") << "ComboBox7" << "土族" << "民族 = '土族'";
    QTest::newRow("文化程度") << "ComboBox5" << "初中" << "文化程度 = '初中'";
    QTest::newRow("政治面貌") << "ComboBox6" << "中共党员" << "政治面貌 = '中共党员'";
    QTest::newRow("婚姻状况") << "ComboBox8" << "已婚" << "婚姻状况 = '已婚'";
    QTest::newRow("人员类型") << "ComboBox14" << "残疾人" << "人员类型 = '残疾人'";
    QTest::newRow("健康状况") << "ComboBox10" << "大病" << "健康状况 = '大病'";
    const QString school = SchoolStatuses().at(7 % SchoolStatuses().size());
    QTest::newRow("在校情况") << "ComboBox9" << school << QStringLiteral("在校情况 = '%1'").arg(school);
    QTest::newRow("参保情况") << "ComboBox3" << "外地参保" << "参保情况 = '外地参保'";
    QTest::newRow("迁入类型") << "ComboBox4" << "嫁入迁入" << "迁入类型 = '嫁入迁入'";
    QTest::newRow("迁入年份") << "Edit3" << "2017" << "CAST(迁入时间 AS TEXT) LIKE '2017-%'";
    QTest::newRow("迁出类型") << "ComboBox11" << "嫁出迁出" << "迁出类型 = '嫁出迁出'";
    QTest::newRow("迁出年份") << "Edit5" << "2018" << "CAST(迁出时间 AS TEXT) LIKE '2018-%'";
  }
  void eachFilterAlone() {
    QFETCH(QString, box);
    QFETCH(QString, value);
    QFETCH(QString, where);
    Window q;
    q.env.db->exec("DELETE FROM 人表");
    const QList<std::pair<const char*, QStringList>> lists = {
        {"性别", {"男", "女"}},
        {"民族", {"汉族", "土族", "藏族", "回族", "蒙古族", "撒拉族"}},
        {"文化程度", {"文盲", "小学", "初中", "高中", "中专", "大专", "本科", "研究生", "博士生"}},
        {"政治面貌", {"群众", "中共党员", "其他党派"}},
        {"婚姻状况", {"未婚", "已婚"}},
        {"人员类型", {"一般人员", "残疾人", "病人", "贫困人员", "低保人员", "特困人员", "优抚对象"}},
        {"健康状况", {"健康", "大病", "重病", "慢病", "残疾一级"}},
        {"在校情况", SchoolStatuses()},
        {"参保情况", {"本地参保", "外地参保"}},
        {"迁入类型", {"出生申报", "嫁入迁入", "赘入迁入", "毕业迁入"}},
        {"迁出类型", {"死亡注销", "嫁出迁出", "赘出迁出"}}};
    for (int k = 0; k < 24; ++k) {
      QStringList columns = {"社号", "户号", "姓名", "身份证号", "迁入时间", "迁出时间"};
      QVariantList values = {k % 3 ? "一社" : "二社", QString::number(100 + k / 4), QStringLiteral("人%1").arg(k),
                             QStringLiteral("632122") + QString::number(1950 + 3 * k) + QStringLiteral("0101001") + QString::number(k % 10),
                             QStringLiteral("%1-03-01").arg(2015 + k % 5), QStringLiteral("%1-04-02").arg(2016 + k % 7)};
      for (int f = 0; f < lists.size(); ++f) {
        columns.append(QString::fromUtf8(lists.at(f).first));
        const QStringList& items = lists.at(f).second;
        values.append(items.at((k / (f % 3 + 1) + f) % items.size()));
      }
      q.env.db->exec(QStringLiteral("INSERT INTO 人表 (%1) VALUES (%2)")
                         .arg(columns.join(", "), QStringList(columns.size(), "?").join(", ")),
                     values);
    }
    if (box == "Edit4") q.choose("ComboBox2", ">");
    if (box.startsWith("Edit")) q.type(box.toLatin1().constData(), value);
    else q.choose(box.toLatin1().constData(), value);
    q.query();
    const QStringList expected = q.selected(where);
    QVERIFY(!expected.isEmpty() && expected.size() < 24);
    QCOMPARE(q.found(), expected);
  }

  void boxesStartEmpty() {
    Window q;
    QCOMPARE(q.get<QComboBox>("ComboBox1")->currentText(), QStringLiteral("全部"));
    QCOMPARE(q.get<QComboBox>("ComboBox1")->count(), 20);  // 全部 and 1 to 19 until first entered
    for (const char* box : {"ComboBox13", "ComboBox7", "ComboBox2", "ComboBox9"}) QVERIFY2(q.get<QComboBox>(box)->currentText().isEmpty(), box);
    QCOMPARE(q.get<QComboBox>("ComboBox9")->count(), 25);
    QVERIFY(!q.get<QPushButton>("Button6")->isEnabled());
    QCOMPARE(q.chart()->title(), QStringLiteral("统计"));
  }

  // Several conditions give exactly the rows a hand-written select gives; every box is reset after.
  void queryWithSeveralConditions() {
    Window q;
    q.choose("ComboBox1", "一社");
    q.choose("ComboBox13", "女");
    q.type("Edit3", " 2019 ");
    q.query();
    QCOMPARE(q.found(), q.selected("社号 = '一社' AND 性别 = '女' AND CAST(迁入时间 AS TEXT) LIKE '%2019%'"));
    QCOMPARE(q.found(), (QStringList{"丁", "乙"}));
    QCOMPARE(q.get<QLabel>("Label1")->text(), QStringLiteral("合计：2人"));
    QVERIFY(q.get<QPushButton>("Button6")->isEnabled());
    QCOMPARE(q.get<QComboBox>("ComboBox1")->currentText(), QStringLiteral("全部"));
    QVERIFY(q.get<QComboBox>("ComboBox13")->currentText().isEmpty());
    QVERIFY(q.get<QLineEdit>("Edit3")->text().isEmpty());
    QCOMPARE(q.data()->recNo(), 0);
    // Everything empty: every person.
    q.query();
    QCOMPARE(q.data()->recordCount(), 8);
    QCOMPARE(q.get<QLabel>("Label1")->text(), QStringLiteral("合计：8人"));
    // A typed value is a value, never statement text.
    q.type("Edit1", "甲' OR '1'='1");
    q.query();
    QCOMPARE(q.data()->recordCount(), 0);
  }

  // The age: this year minus the birth year of an 18-digit number (characters 7 to 10) or of a 15-digit
  // one (19 and characters 7 to 8); any other number never meets an age condition.
  void ageRule_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("= 30") << "=" << "30" << QStringList{"丙", "乙", "甲"};
    QTest::newRow("< 30") << "<" << "30" << QStringList{"戊", "辛"};
    QTest::newRow(">= 20") << ">=" << " 20 " << QStringList{"丙", "乙", "戊", "甲", "辛"};
    QTest::newRow("> 30") << ">" << "30" << QStringList{};
  }
  void ageRule() {
    QFETCH(QString, op);
    QFETCH(QString, age);
    QFETCH(QStringList, names);
    Window q;
    q.choose("ComboBox2", op);
    q.type("Edit4", age);
    q.query();
    QCOMPARE(q.found(), names);
  }

  // An operator without an age, or an age without an operator, adds nothing; an age that is no whole
  // number is refused before the query and changes nothing.
  void ageNeedsBothAndAWholeNumber() {
    Window q;
    q.choose("ComboBox2", ">");
    q.query();
    QCOMPARE(q.data()->recordCount(), 8);
    q.type("Edit4", "40");
    q.query();
    QCOMPARE(q.data()->recordCount(), 8);
    q.choose("ComboBox1", "二社");
    q.query();
    q.choose("ComboBox2", ">");
    q.type("Edit4", "三十");
    q.query();
    QCOMPARE(q.env.dialogs.texts(), QStringList{QStringLiteral("年龄必须是整数，请重新输入！")});
    QCOMPARE(q.get<QLineEdit>("Edit4")->text(), QStringLiteral("三十"));
    QCOMPARE(q.data()->recordCount(), 3);
    q.statistic(2);  // the conditions of the last query that ran: 二社
    QCOMPARE(q.bars(), (QMap<QString, double>{{"男", 1}, {"女", 2}}));
  }

  // A statistic before any query counts everybody; after a query, that query's persons only, although
  // the boxes were reset. Empty values form a bar of 0; choosing the chosen button again does nothing.
  void statisticsFollowTheQuery() {
    Window q;
    q.statistic(3);
    QCOMPARE(q.chart()->title(), QStringLiteral("按民族统计(黑字为记录数，红字为类别)"));
    QCOMPARE(q.bars(), (QMap<QString, double>{{"", 0}, {"汉族", 4}, {"藏族", 1}, {"回族", 1}, {"土族", 1}}));
    QVERIFY(!q.chart()->categoryMarks().first()->font().bold());
    q.choose("ComboBox1", "一社");
    q.query();
    q.statistic(1);
    QCOMPARE(q.bars(), (QMap<QString, double>{{"一社", 4}}));
    q.statistic(3);
    QCOMPARE(q.bars(), (QMap<QString, double>{{"", 0}, {"汉族", 2}, {"藏族", 1}}));
    q.env.db->exec("INSERT INTO 人表 (社号, 姓名, 民族) VALUES ('一社', '壬', '回族')");
    press(q.get<QRadioButton>("RadioButton3"));  // already chosen: the chart stays
    QCOMPARE(q.bars().size(), 3);
    q.statistic(1);
    q.statistic(3);
    QCOMPARE(q.bars().value("回族"), 1.0);
  }

  // The group statistic gives every bar a colour of its own and its category bold italic.
  void groupStatisticColours() {
    Window q;
    q.statistic(1);
    QCOMPARE(q.bars(), (QMap<QString, double>{{"", 0}, {"一社", 4}, {"二社", 3}}));
    const QFont f = q.chart()->categoryMarks().first()->font();
    QVERIFY(f.bold() && f.italic());
    QCOMPARE(q.chart()->categoryMarks().first()->brush().color(), QColor(Qt::red));
    const QImage image = q.chart()->grab().toImage();
    QSet<QRgb> colours;
    for (int x = 0; x < image.width(); x += 2)
      for (int y = 0; y < image.height(); y += 2) colours.insert(image.pixel(x, y));
    QVERIFY(colours.contains(QColor(0, 128, 0).rgb()) && colours.contains(QColor(255, 255, 0).rgb()));
  }

  // Closing disables the export, empties the grid and the label; the chart and the conditions stay.
  void closeKeepsTheChart() {
    Window q;
    q.choose("ComboBox1", "二社");
    q.query();
    q.statistic(2);
    q.w->close();
    q.w->Show();
    QVERIFY(!q.get<QPushButton>("Button6")->isEnabled());
    QCOMPARE(q.get<DBGrid>("DBGrid1")->model()->rowCount(), 0);
    QVERIFY(q.get<QLabel>("Label1")->text().isEmpty());
    QCOMPARE(q.chart()->title(), QStringLiteral("按性别统计(黑字为记录数，红字为类别)"));
    q.statistic(4);
    q.statistic(2);
    QCOMPARE(q.bars(), (QMap<QString, double>{{"男", 1}, {"女", 2}}));
  }

  void exportTheResult() {
    Window q;
    q.choose("ComboBox1", "二社");
    q.query();
    const QString path = q.env.dir() + "/out";
    q.env.dialogs.files.enqueue(path);
    press(q.get<QPushButton>("Button6"));
    QVERIFY(q.env.dialogs.fileDialogs.last().endsWith("|rDC.xls"));
    QVERIFY(QFile::exists(path + ".xls"));
  }

  // A right-click on the chart saves it as a PNG picture of the chart.
  void saveTheChartAsAPicture() {
    Window q;
    q.statistic(1);
    const QString path = q.env.dir() + "/图";
    q.env.dialogs.files.enqueue(path);
    QTimer::singleShot(200, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      QAction* save = menu->actions().value(0);
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(save).center());
    });
    QWidget* view = q.chart()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), view->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(view, &event);
    QVERIFY(q.env.dialogs.fileDialogs.last().startsWith(QStringLiteral("保存图片|")));
    const QImage saved(path + ".png");
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.size(), q.chart()->size());
    int green = 0;
    for (int x = 0; x < saved.width(); ++x)
      for (int y = 0; y < saved.height(); ++y) green += saved.pixelColor(x, y) == QColor(0, 128, 0);
    QVERIFY(green > 50);  // the bar of 一社
  }

  // The common filters are answered from indexes, not by reading the whole table.
  void commonFiltersUseIndexes() {
    TestEnv env;
    if (env.server) QSKIP("SQLite 的查询计划，只关乎数据库文件");
    for (const char* table : {"人表", "户表"})
      for (const char* column : {"社号", "户号", "姓名"}) {
        const auto plan = env.db->rows(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid FROM %1 WHERE (%2 = ?) ORDER BY rowid").arg(table, column), {"x"});
        QString detail;
        for (const QVariantList& r : plan) detail += r.last().toString() + ";";
        QVERIFY2(detail.contains("INDEX") && detail.contains(QString::fromUtf8(column)), qPrintable(detail));
      }
  }
};

QORVALE_TEST_MAIN(TestRcx)
#include "test_rcx.moc"
