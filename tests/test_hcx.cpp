/*
 * Works the household query window through its widgets and checks the grid, the area totals, the
 * statistic bars and the export. Each test builds its own Window, which inserts five households,
 * logs in and shows the form, so the expected figures all derive from those rows. Boxes are set
 * first, Button4 runs the query, and the results are read from the grid's data set, the label and
 * the chart.
 */
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "archives/hcx.h"
#include "data/dataset.h"
#include "exchange/sheetreader.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"
#include "widgets/statchart.h"

namespace {

// The household query window with five households in two groups.
struct Window {
  TestEnv env;
  Thcxf* w;
  Window() {
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('一社'), ('二社')");
    // NULL, 100000, 0.0001 and 1234567.89 make the sums meet empty, large and tiny values.
    // Changing a row here shifts the totals and bars expected below.
    env.db->exec(
        "INSERT INTO 户表 (社号, 户号, 姓名, 家庭属性, 家庭产业, 房屋结构, 地亩数, 退耕还林, 林地数) VALUES "
        "('一社', '101', '甲', '贫困户', '养牛', '砖混', 3, NULL, 0.1),"
        "('一社', '102', '乙', '一般户', '养羊', '砖木', 2.5, 4, 0.2),"
        "('一社', '103', '丙', '贫困户', NULL, '砖混', NULL, 6, NULL),"
        "('二社', '201', '丁', '低保户', '养牛', '土木', 100000, 0.0001, 1234567.89),"
        "('二社', '202', '戊', '一般户', '养牛', '砖混', 1, 1, 1)");
    // qFatal ends the run, whereas a failed QVERIFY would only return from the constructor and let
    // the test go on with w unset.
    if (!env.login()) qFatal("login failed");
    w = env.forms->hcxf;
    w->Show();
  }
  template <typename T>
  T* get(const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
  DataSet* data() { return get<DBGrid>("DBGrid1")->dataSet(); }
  StatChart* chart() { return get<StatChart>("DBChart3"); }
  void choose(const char* box, const QString& item) {
    if (!ChooseItem(get<QComboBox>(box), item)) qFatal("could not choose %s", qPrintable(item));
  }
  void query() { press(get<QPushButton>("Button4")); }
  QString label() { return get<QLabel>("Label1")->text(); }
  QMap<QString, double> bars() {
    QMap<QString, double> out;
    // Keyed by category, so comparisons ignore the order of the bars; a repeated category would
    // keep only its last count.
    for (const StatChart::Bar& b : chart()->bars()) out.insert(b.category, b.count);
    return out;
  }
};

QString totals(int count, const QString& land, const QString& farmland, const QString& forest) {
  return QStringLiteral("合计记录：%1条\n\n合计土地面积：%2亩\n\n合计退耕还林面积：%3亩\n\n合计林地面积：%4亩")
      .arg(count)
      .arg(land, farmland, forest);
}

}  // namespace

class TestHcx : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The eleven columns of the grid, their titles, widths and alignment.
  void gridColumns() {
    Window q;
    q.query();
    QStringList shown;
    auto* header = q.get<DBGrid>("DBGrid1")->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
      // v counts positions on screen and logicalIndex gives the model column there, so the check
      // covers order as well as visibility.
      const int c = header->logicalIndex(v);
      if (!header->isSectionHidden(c)) shown.append(q.data()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    QCOMPARE(shown, (QStringList{"社号", "户号", "门牌号", "户主姓名", "家庭属性", "家庭产业", "房屋结构", "房屋面积", "地亩数", "退耕还林", "林地数"}));
    auto* grid = q.get<DBGrid>("DBGrid1");
    QCOMPARE(grid->columnWidth(q.data()->fieldIndex("社号")), 40);
    QCOMPARE(grid->columnWidth(q.data()->fieldIndex("家庭属性")), 90);
    QCOMPARE(grid->alignmentOf(q.data()->fieldIndex("地亩数")), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(grid->alignmentOf(q.data()->fieldIndex("房屋结构")), Qt::Alignment());
  }

  // The totals of the areas, numbers in plain form, an empty area counting as 0; the boxes reset.
  void queryAndTotals() {
    Window q;
    q.query();
    // Land is 3 + 2.5 + 0 + 100000 + 1 = 100006.5, and 退耕还林 is 0 + 4 + 6 + 0.0001 + 1 = 11.0001.
    QCOMPARE(q.label(), totals(5, "100006.5", "11.0001", "1234569.19"));
    q.choose("ComboBox1", "一社");
    q.choose("ComboBox3", "贫困户");
    q.query();
    QCOMPARE(q.data()->recordCount(), 2);
    // Households 101 and 103 match, and each of the three sums has one NULL: 3 + 0, 0 + 6 and 0.1
    // + 0.
    QCOMPARE(q.label(), totals(2, "3", "6", "0.1"));
    QCOMPARE(q.get<QComboBox>("ComboBox1")->currentText(), QStringLiteral("全部"));
    QVERIFY(q.get<QComboBox>("ComboBox3")->currentText().isEmpty());
    TypeText(q.get<QLineEdit>("Edit3"), QStringLiteral("无此人"));
    q.query();
    QCOMPARE(q.label(), totals(0, "0", "0", "0"));
  }

  // After a query on one group a statistic counts that group only, though the box is back on 全部.
  void statisticsFollowTheQuery() {
    Window q;
    press(q.get<QRadioButton>("RadioButton3"));
    QCOMPARE(q.chart()->title(), QStringLiteral("按家庭产业统计(黑字为记录数，红字为类别)"));
    // Household 103 has no industry: the empty category still gets a bar, but its count is 0, not
    // 1.
    QCOMPARE(q.bars(), (QMap<QString, double>{{"", 0}, {"养牛", 3}, {"养羊", 1}}));
    q.choose("ComboBox1", "一社");
    q.query();
    press(q.get<QRadioButton>("RadioButton2"));
    QCOMPARE(q.bars(), (QMap<QString, double>{{"贫困户", 2}, {"一般户", 1}}));
  }

  // Closing empties the label and the chart and disables the export; the next query enables it.
  void closeAndExport() {
    Window q;
    q.query();
    press(q.get<QRadioButton>("RadioButton4"));
    q.w->close();
    q.w->Show();
    QVERIFY(q.label().isEmpty());
    QVERIFY(q.chart()->bars().isEmpty());
    QVERIFY(!q.get<QPushButton>("Button6")->isEnabled());
    q.query();
    const QString path = q.env.dir() + "/HDC.xls";
    q.env.dialogs.files.enqueue(path);
    press(q.get<QPushButton>("Button6"));
    QVERIFY(q.env.dialogs.fileDialogs.last().endsWith("|HDC.xls"));
    // Fifteen columns although the grid shows eleven.
    QCOMPARE(ReadSheet(path).columns(), 15);
  }
};

// The moc include has to follow the class, because the generated code needs its full definition.
QORVALE_TEST_MAIN(TestHcx)
#include "test_hcx.moc"
