/*
 * Types, chooses and clicks in the funds window on a fixed day, then checks the zj table, the
 * labels, the grid and the pie chart. A test builds its own Window, which sets the clock, logs in
 * and opens the form through the main menu; stored() then reads the database and shown() the grid,
 * so a fault in one does not hide in the other. Message boxes collect in env.dialogs until
 * cleared, and an answer or file name must be queued there before the click that needs it.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "admin/cw.h"
#include "app/MAIN.h"
#include "data/dataset.h"
#include "data/ledger.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"
#include "widgets/piechart.h"

namespace {

const QDate kToday(2026, 12, 15);

// The funds window opened from the main menu on 15 December 2026.
struct Window {
  TestEnv env;
  Tcwf* w;
  QLabel *totals, *balance;
  PieChart* pie;
  DBGrid* grid;
  Window() {
    // Set before the login and the menu action, because the default period and the day written
    // with a booking are both expected to follow from this clock.
    env.clock.set(kToday);
    // qFatal ends the run here; a QVERIFY would only return from the constructor and leave the
    // pointers below unset.
    if (!env.login()) qFatal("login failed");
    w = env.forms->cwf;
    totals = w->findChild<QLabel*>("Label11");
    balance = w->findChild<QLabel*>("Label1");
    pie = w->findChild<PieChart*>("DBChart1");
    grid = w->findChild<DBGrid*>("DBGrid1");
    env.forms->mainf->findChild<QAction*>("N22")->trigger();
  }
  QLineEdit* edit(int n) const { return w->findChild<QLineEdit*>(QString("Edit%1").arg(n)); }
  QComboBox* box(int n) const { return w->findChild<QComboBox*>(QString("ComboBox%1").arg(n)); }
  void click(const char* button) { press(w->findChild<QPushButton*>(button)); }
  void income(const QString& amount, const QString& remark = {}) {
    Retype(edit(1), amount);
    Retype(edit(2), remark);
    click("SpeedButton1");
  }
  void spend(const QString& purpose, const QString& amount) {
    // A failed QVERIFY returns from this helper only, so the calling test would go on with nothing
    // booked.
    QVERIFY(ChooseItem(box(2), purpose));
    Retype(edit(3), amount);
    click("SpeedButton2");
  }
  QStringList stored() const {
    QStringList out;
    // Ordered by id, so last() is the latest booking, whereas the grid puts that one first.
    // Spending is told by its sign, as in "-100 电费 2026-12-15".
    for (const QVariantList& r : env.db->rows("SELECT 金额, 类型, 时间 FROM zj ORDER BY id"))
      out.append(QStringLiteral("%1 %2 %3").arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString()));
    return out;
  }
  // The column of the grid's rows, top to bottom.
  QStringList shown(const QString& field) const {
    // The field's index in the data set serves as the model's column, so the two must keep the
    // same order.
    const int c = grid->dataSet()->fieldIndex(field);
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) out.append(grid->model()->index(r, c).data().toString());
    return out;
  }
  // Looks for this exact spelling in the style sheet; the same red written in another way would
  // count as not red.
  bool red(QLabel* label) const { return label->styleSheet().contains("color: rgb(255, 0, 0)"); }
};

}  // namespace

class TestCw : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // With no bookings the two sums are blank rather than 0, while the balance does show 0. A
  // balance of 0 is worded as an overdraft and is red; 结余 needs an amount above 0.
  void emptyLedgerShowsAnOverdraftOfNothing() {
    Window t;
    QCOMPARE(t.totals->text(), QStringLiteral("收入：   支出："));
    QCOMPARE(t.balance->text(), QStringLiteral("目前超支0元"));
    QVERIFY(t.red(t.balance));
    // This opening text has quotes around 资金明细; the one shown after choosing 全部 again, in
    // viewsByPeriodAndKind, has none.
    QCOMPARE(t.pie->title(), QStringLiteral("请在\"资金明细\"选择收或支情况，否则系统无法显示比例图！"));
    QVERIFY(!t.pie->pieShown());
    QCOMPARE(t.w->findChild<QDateEdit*>("DateTimePicker1")->date(), kToday.addDays(-7));
    QCOMPARE(t.w->findChild<QDateEdit*>("DateTimePicker2")->date(), kToday);
    QCOMPARE(t.box(1)->currentText(), QStringLiteral("原始资金"));
    QCOMPARE(t.box(2)->currentText(), QStringLiteral("支付人工工资"));
    QCOMPARE(t.grid->model()->headerData(t.grid->dataSet()->fieldIndex("类型"), Qt::Horizontal).toString(), QStringLiteral("资金来源/用途"));
  }

  // The steps share one ledger: 100 - 100 leaves 0, then 0.1 + 0.2 - 0.3 leaves 0 again, and the
  // large income comes last. That makes six bookings, as the refused ones store nothing.
  void bookingsAndTheBalanceAreExactToTheFen() {
    Window t;
    t.income("100", " 村委会 ");
    QCOMPARE(t.stored(), QStringList{"100 原始资金 2026-12-15"});
    QCOMPARE(t.env.db->value("SELECT 备注 FROM zj").toString(), QStringLiteral("村委会"));
    QVERIFY(t.edit(1)->text().isEmpty() && t.edit(2)->text().isEmpty());
    QCOMPARE(t.balance->text(), QStringLiteral("目前结余100元"));
    QVERIFY(!t.red(t.balance));

    t.spend("电费", "100.5");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"超出结余资金，无法出账！"});
    QCOMPARE(t.edit(3)->text(), QStringLiteral("100.5"));  // nothing cleared
    QCOMPARE(t.stored().size(), 1);
    // Spending may use up the balance exactly: 100 out of 100 passes where 100.5 was refused.
    t.spend("电费", "100");
    QCOMPARE(t.stored().last(), QStringLiteral("-100 电费 2026-12-15"));
    QCOMPARE(t.balance->text(), QStringLiteral("目前超支0元"));
    QVERIFY(t.red(t.balance));
    QCOMPARE(t.totals->text(), QStringLiteral("收入：100   支出：100"));

    // 0.1 + 0.2 is 0.3, and a balance of exactly nothing allows no spending of a fen.
    t.income("0.1");
    t.income("0.2");
    QCOMPARE(t.totals->text(), QStringLiteral("收入：100.3   支出：100"));
    t.spend("水费", "0.3");
    QCOMPARE(t.balance->text(), QStringLiteral("目前超支0元"));
    // The earlier refusal has the same words and is still recorded; without this the list below
    // would hold it twice.
    t.env.dialogs.clear();
    t.spend("水费", "0.01");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"超出结余资金，无法出账！"});

    // Large sums stay in plain form.
    t.income("123456789012.5");
    QCOMPARE(t.balance->text(), QStringLiteral("目前结余123456789012.5元"));
    // The list shows every booking newest first, red for spending.
    QCOMPARE(t.shown("金额").first(), QStringLiteral("123456789012.5"));
    QCOMPARE(t.shown("金额").size(), 6);
    ClickRow(t.grid, 0);  // the selected row is white on the selection colour
    const QImage picture = t.grid->viewport()->grab().toImage();
    const QStringList amounts = t.shown("金额");
    for (int r = 1; r < amounts.size(); ++r)
      for (int c = 0; c < t.grid->model()->columnCount(); ++c) {
        // Only text shows a colour.
        if (t.grid->isColumnHidden(c) || t.grid->model()->index(r, c).data().toString().isEmpty()) continue;
        // The sign of the row's amount decides for each visible cell with text, so a spending must
        // be red across its row and not just in 金额.
        QVERIFY2(CellShowsRed(t.grid, picture, t.grid->model()->index(r, c)) == amounts.at(r).startsWith('-'),
                 qPrintable(QStringLiteral("row %1, column %2: %3").arg(r).arg(c).arg(amounts.at(r))));
      }
  }

  void badAmountsAreRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");  // what the amount filter lets into the box
    QTest::newRow("lone point") << "." << ".";
    QTest::newRow("two points") << "1.2.3" << "1.2.3";
    QTest::newRow("three decimals") << "1.234" << "1.234";
    QTest::newRow("letters filtered") << "1a2" << "12";
  }
  void badAmountsAreRefused() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Window t;
    t.income(typed);
    // The filter drops the "a" as it is typed, which leaves the valid amount 12 to be booked; the
    // other rows reach the refusal below with their text unchanged.
    if (kept == "12") {
      QCOMPARE(t.stored(), QStringList{"12 原始资金 2026-12-15"});
      return;
    }
    QCOMPARE(t.edit(1)->text(), kept);
    QCOMPARE(t.env.dialogs.boxes.size(), 1);
    QCOMPARE(t.env.dialogs.boxes.first().kind, ScriptedDialogs::Kind::Error);
    QVERIFY(t.env.dialogs.last().startsWith(QStringLiteral("金额“%1”不是有效的数字").arg(kept)));
    QVERIFY(t.stored().isEmpty());
  }

  void missingFieldsAreAskedFor() {
    Window t;
    t.income("");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"请填写全部信息！"});
    // The source can be erased with Backspace, but nothing typed into it.
    t.box(1)->setFocus();
    QTest::keyClick(t.box(1), Qt::Key_End);
    // 原始资金 has four characters, so four presses from the end empty the box.
    for (int i = 0; i < 4; ++i) QTest::keyClick(t.box(1), Qt::Key_Backspace);
    TypeText(t.box(1), "x");
    QCOMPARE(t.box(1)->currentText(), QString());
    t.env.dialogs.clear();
    // The amount is valid this time, so only the empty source can cause the refusal.
    t.income("5");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"请填写全部信息！"});
    QVERIFY(t.stored().isEmpty());
  }

  void viewsByPeriodAndKind() {
    Window t;
    struct Booking {
      int daysAgo;
      // Negative for spending: -4550 is 45.5元 paid out.
      qint64 fen;
      const char* kind;
    };
    for (const Booking& b : {Booking{10, 50000, "上级拨款"}, Booking{7, 20000, "捐赠"}, Booking{3, -4550, "电费"},
                             Booking{2, 30000, "捐赠"}, Booking{0, 10000, "上级拨款"}, Booking{1, 0, "其它"}})
      AddBooking(*t.env.db, b.fen, QString::fromUtf8(b.kind), QString(), kToday.addDays(-b.daysAgo));
    // The constructor opened the window before these rows were written behind its back; opening it
    // again loads them.
    t.w->close();
    t.env.forms->mainf->findChild<QAction*>("N22")->trigger();

    QVERIFY(ChooseItem(t.box(3), "时间段"));
    QVERIFY(ChooseItem(t.box(4), "收入"));
    // Both ends of the period count; newest first; an amount of 0 counts in neither kind.
    QCOMPARE(t.shown("时间"), QStringList({"2026-12-15", "2026-12-13", "2026-12-08"}));
    // 200 + 300 + 100; the 500 booked ten days ago lies before the period, which starts on
    // 2026-12-08.
    QCOMPARE(t.totals->text(), QStringLiteral("600"));
    QCOMPARE(t.pie->title(), QStringLiteral("收入分析"));
    QVERIFY(t.pie->pieShown());
    // Bookings of one kind share a slice: 捐赠 is 200 + 300 = 500 of 600, or 83.3%, and 上级拨款 is 100
    // of 600.
    QCOMPARE(t.pie->marks(), QStringList({"上级拨款 16.7%", "捐赠 83.3%"}));

    QVERIFY(ChooseItem(t.box(4), "支出"));
    QCOMPARE(t.shown("金额"), QStringList{"-45.5"});
    QCOMPARE(t.totals->text(), QStringLiteral("45.5"));
    QCOMPARE(t.pie->title(), QStringLiteral("支出分析"));
    QCOMPARE(t.pie->slices().size(), 1);
    // The slice holds the amount without its sign, although the grid shows -45.5.
    QCOMPARE(t.pie->slices().first().value, 45.5);

    QVERIFY(ChooseItem(t.box(3), "全部"));
    // Widening the period leaves the kind at 支出, so the single spending is still the only row.
    QCOMPARE(t.shown("金额").size(), 1);
    QVERIFY(ChooseItem(t.box(4), "全部"));
    QCOMPARE(t.shown("金额").size(), 6);
    QCOMPARE(t.totals->text(), QStringLiteral("收入：1100   支出：45.5"));
    QVERIFY(!t.pie->pieShown());
    QCOMPARE(t.pie->title(), QStringLiteral("请在资金明细选择收或支情况，否则系统无法显示比例图！"));

    // A booking shows everything again, newest first, while the selectors keep what they show.
    QVERIFY(ChooseItem(t.box(3), "时间段"));
    QVERIFY(ChooseItem(t.box(4), "支出"));
    t.income("1");
    QCOMPARE(t.shown("金额").size(), 7);
    // An earlier booking of 100 has the same date, so within one day the later entry must come
    // first.
    QCOMPARE(t.shown("金额").first(), QStringLiteral("1"));
    QCOMPARE(t.box(4)->currentText(), QStringLiteral("支出"));

    // The pie is saved as a picture from its right-click menu.
    QVERIFY(ChooseItem(t.box(4), "收入"));
    const QString path = t.env.dir() + "/饼图";
    t.env.dialogs.files.enqueue(path);
    // Started before the event is sent, because the menu holds up sendEvent until it closes; the
    // timer fires meanwhile and clicks the first entry. If no menu is open, nothing is saved and
    // the size check at the end fails.
    QTimer::singleShot(200, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().value(0)).center());
    });
    QWidget* view = t.pie->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), view->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(view, &event);
    QCOMPARE(QImage(path + ".png").size(), t.pie->size());
  }

  void deleteAsksAndMayLeaveAnOverdraft() {
    Window t;
    t.income("100");
    t.spend("电费", "60");
    // Newest first puts the spending in row 0 and the income in row 1.
    ClickRow(t.grid, 1);  // the income
    t.env.dialogs.clear();
    t.env.dialogs.answers.enqueue(false);
    t.click("SpeedButton7");
    QCOMPARE(t.env.dialogs.boxes.first().title, QStringLiteral("你确定？"));
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("确定删除吗？"));
    QCOMPARE(t.stored().size(), 2);
    ClickRow(t.grid, 1);
    // No answer is queued for this press, and the deletion is expected to go through all the same.
    t.click("SpeedButton7");
    QCOMPARE(t.stored(), QStringList{"-60 电费 2026-12-15"});
    // Deleting is not held to the balance as spending is: without the income of 100, the 60 spent
    // remains as an overdraft.
    QCOMPARE(t.balance->text(), QStringLiteral("目前超支60元"));
    QCOMPARE(t.totals->text(), QStringLiteral("收入：   支出：60"));

    t.env.db->exec("DELETE FROM zj");
    t.w->close();
    t.env.forms->mainf->findChild<QAction*>("N22")->trigger();
    t.env.dialogs.clear();
    t.click("SpeedButton7");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"请选择要删除的条目！"});
  }

  void amountsInFen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("fen");
    QTest::newRow("whole") << "1250" << qint64(125000);
    QTest::newRow("one decimal") << "86.5" << qint64(8650);
    QTest::newRow("point last") << "3." << qint64(300);
    QTest::newRow("point first") << ".05" << qint64(5);
    QTest::newRow("zero") << "0" << qint64(0);
  }
  void amountsInFen() {
    QFETCH(QString, text);
    QFETCH(qint64, fen);
    QCOMPARE(AmountFen(text), fen);
    // Compares fen and not text, since a form such as "3." or ".05" need not come back as it was
    // typed.
    QCOMPARE(AmountFen(FenText(fen)), fen);
  }
};

QORVALE_TEST_MAIN(TestCw)
#include "test_cw.moc"
