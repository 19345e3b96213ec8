/*
 * Drives a memo window through its child widgets, found by object name, and checks the fields, the
 * grid, the recorded dialogs and table bwl. Each test builds its own Window, whose constructor
 * sets the clock, logs in and shows the form, in that order. The helpers then type, press and
 * click, while plain SQL plants or reads rows without the form taking part. A row click must come
 * before a change or a delete, because those buttons act on the chosen memo.
 */
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "admin/MMXX.h"
#include "app/forms.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"

class TestMmxx : public QObject {
  Q_OBJECT

  struct Window {
    TestEnv env;
    Tmmxxf* w = nullptr;
    // The clock is set before the form is shown, so the date box starts on 5 March 2019. A failed
    // login ends the whole run through qFatal; no test goes on with w still null.
    explicit Window(const QString& role = QStringLiteral("管理员")) {
      env.clock.set(QDate(2019, 3, 5));
      if (!env.login(role)) qFatal("login failed");
      w = env.forms->mmxxf;
      w->Show();
    }
    QLineEdit* title() { return w->findChild<QLineEdit*>("RzEdit1"); }
    QPlainTextEdit* body() { return w->findChild<QPlainTextEdit*>("RichEdit1"); }
    QDateEdit* day() { return w->findChild<QDateEdit*>("DateTimePicker1"); }
    DBGrid* grid() { return w->findChild<DBGrid*>("DBGrid1"); }
    void button(const char* name) { press(w->findChild<QToolButton*>(QString::fromLatin1(name))); }
    // Passes neither day nor role: the day comes from the date box and the role from the login. A
    // stored memo empties both fields, so each call fills them anew.
    void write(const QString& t, const QString& b) {
      title()->setText(t);
      body()->setPlainText(b);
      button("SpeedButton4");
    }
    QStringList listed() {
      QStringList out;
      const int col = grid()->model()->rowCount() ? 0 : 0;
      for (int r = 0; r < grid()->model()->rowCount(); ++r) out.append(grid()->model()->index(r, col).data().toString());
      return out;
    }
    void click(int row) { ClickRow(grid(), row); }
  };

 private Q_SLOTS:
  void addStoresTheDayAndRole() {
    Window m;
    QCOMPARE(m.day()->date(), QDate(2019, 3, 5));
    m.write(QStringLiteral("  开会"), QStringLiteral("第一行\n第二行"));
    QVERIFY(m.title()->text().isEmpty() && m.body()->toPlainText().isEmpty());
    // value(0) gives an empty list when no row was stored, so a lost memo fails the comparison
    // instead of reading out of range.
    const QVariantList row = m.env.db->rows("SELECT 标题, 内容, 日期, 人员 FROM bwl").value(0);
    QCOMPARE(row, QVariantList({"  开会", "第一行\n第二行", "2019-03-05", "管理员"}));
    // The grid shows the title column only, under its own heading.
    QCOMPARE(m.listed(), QStringList{QStringLiteral("  开会")});
    const int t = 0;
    QCOMPARE(m.grid()->model()->headerData(t, Qt::Horizontal).toString(), QStringLiteral("标      题"));
    QCOMPARE(m.grid()->columnWidth(t), 200);
    // The model carries more columns than the title; they must stay hidden, not be absent.
    for (int c = 1; c < m.grid()->model()->columnCount(); ++c) QVERIFY(m.grid()->isColumnHidden(c));
    // The yellow title stands on a dark ground: legible.
    const QImage header = m.grid()->horizontalHeader()->grab().toImage();
    // One pixel near the left edge at half height stands for the ground; qGray runs from 0 to 255,
    // so below 60 is dark.
    QVERIFY(qGray(header.pixel(12, header.height() / 2)) < 60);
    bool yellow = false;
    for (int x = 0; x < 200 && !yellow; ++x)
      for (int y = 0; y < header.height() && !yellow; ++y) {
        const QColor c = header.pixelColor(x, y);
        // Strong red and green with little blue is yellow. One such pixel within the column's 200
        // is enough, and both loops stop there.
        yellow = c.red() > 200 && c.green() > 200 && c.blue() < 100;
      }
    QVERIFY(yellow);
  }

  void refusals() {
    Window m;
    m.write(QString(), QStringLiteral("内容"));
    m.write(QStringLiteral("标题"), QString());
    // Two refusals, one for each missing half, give the same message twice.
    QCOMPARE(m.env.dialogs.texts(), QStringList(2, QStringLiteral("请填写备忘录相关信息！")));
    m.write(QStringLiteral("标题"), QStringLiteral("内容"));
    m.write(QStringLiteral("标题"), QStringLiteral("内容"));
    QCOMPARE(m.env.dialogs.last(), QStringLiteral("已经添加了相同内容，请勿重复添加！"));
    m.day()->setDate(QDate(2019, 3, 6));  // another day is allowed
    m.write(QStringLiteral("标题"), QStringLiteral("内容"));
    // Three complete memos were sent: 5 March, the same again, then 6 March. The repeat left no
    // row, hence 2.
    QCOMPARE(m.env.db->value("SELECT count(*) FROM bwl").toInt(), 2);
    // After 记录 the list holds every memo of the role.
    QCOMPARE(m.listed().size(), 2);
    m.env.dialogs.clear();
    m.click(0);
    // A memo is chosen here, so the refusal comes from the empty title and not from a missing
    // choice.
    m.title()->clear();
    m.button("SpeedButton3");
    QCOMPARE(m.env.dialogs.last(), QStringLiteral("请填写备忘录相关信息！"));
  }

  void eachRoleSeesItsOwnMemos() {
    Window admin;
    admin.write(QStringLiteral("管理员的"), QStringLiteral("甲"));
    TestEnv& env = admin.env;
    // Planted by SQL because the window stores memos under the role logged in; closing and showing
    // again makes the list load afresh.
    env.db->exec("INSERT INTO bwl VALUES ('用户的', '乙', '2019-03-05', '一般用户')");
    admin.w->close();
    admin.w->Show();
    QCOMPARE(admin.listed(), QStringList{QStringLiteral("管理员的")});
  }

  void dayListAndRowClick() {
    Window m;
    m.write(QStringLiteral("今天"), QStringLiteral("a"));
    m.day()->setDate(QDate(2019, 3, 4));
    m.write(QStringLiteral("昨天"), QStringLiteral("b"));
    QCOMPARE(m.listed().size(), 2);
    m.title()->setText(QStringLiteral("半截"));
    m.day()->setDate(QDate(2019, 3, 5));  // a day change lists that day and clears the fields
    // The list held both days after the second add; going back to 5 March leaves one of the two.
    QCOMPARE(m.listed(), QStringList{QStringLiteral("今天")});
    QVERIFY(m.title()->text().isEmpty());
    m.click(0);
    QCOMPARE(m.title()->text(), QStringLiteral("今天"));
    QCOMPARE(m.body()->toPlainText(), QStringLiteral("a"));
  }

  // A change touches the memos of the role only; a memo of the other role with the same values stays.
  void changeKeepsTheOtherRolesMemo() {
    Window m;
    m.write(QStringLiteral("同名"), QStringLiteral("同样"));
    // Only 人员 differs between the two rows, so a change that matched on title, text and day alone
    // would rewrite both.
    m.env.db->exec("INSERT INTO bwl VALUES ('同名', '同样', '2019-03-05', '一般用户')");
    m.click(0);
    m.title()->setText(QStringLiteral("新标题"));
    m.body()->setPlainText(QStringLiteral("新内容"));
    m.button("SpeedButton3");
    QCOMPARE(m.env.db->rows("SELECT 标题, 内容, 日期 FROM bwl WHERE 人员 = '管理员'").value(0),
             QVariantList({"新标题", "新内容", "2019-03-05"}));
    QCOMPARE(m.env.db->rows("SELECT 标题, 内容 FROM bwl WHERE 人员 = '一般用户'").value(0), QVariantList({"同名", "同样"}));
    QCOMPARE(m.listed(), QStringList{QStringLiteral("新标题")});  // the day list after a change
  }

  // Right after showing, adding or a day change no memo is chosen: 修改 and 删除 change nothing.
  void nothingChosenChangesNothing() {
    Window m;
    m.write(QStringLiteral("一"), QStringLiteral("a"));
    m.w->close();
    m.w->Show();
    for (const char* b : {"SpeedButton3", "SpeedButton2"}) {
      // Both fields are filled on each turn, so the message about empty fields cannot stand in for
      // the one about the missing choice.
      Retype(m.title(), QStringLiteral("改"));
      Retype(m.body(), QStringLiteral("b"));
      m.env.dialogs.clear();
      m.button(b);
      QCOMPARE(m.env.dialogs.texts(), QStringList{QStringLiteral("请先选择一条信息！")});
    }
    m.day()->setDate(QDate(2019, 3, 5));
    m.button("SpeedButton2");
    QCOMPARE(m.env.db->rows("SELECT 标题, 内容 FROM bwl").value(0), QVariantList({"一", "a"}));
  }

  void deleteTheCurrentMemo() {
    Window m(QStringLiteral("一般用户"));
    m.write(QStringLiteral("一"), QStringLiteral("a"));
    m.write(QStringLiteral("二"), QStringLiteral("b"));
    // Row 1 is the second memo; deleting the first row instead of the clicked one would leave 二.
    m.click(1);
    m.button("SpeedButton2");
    QCOMPARE(Joined(*m.env.db, "SELECT 标题 FROM bwl"), QStringLiteral("一"));
    // A delete asks no question and reports nothing when it succeeds.
    QVERIFY(m.env.dialogs.boxes.isEmpty());
    m.button("SpeedButton2");  // nothing chosen since: nothing deleted
    QCOMPARE(m.env.dialogs.last(), QStringLiteral("请先选择一条信息！"));
    m.click(0);
    m.button("SpeedButton2");
    QCOMPARE(m.env.db->value("SELECT count(*) FROM bwl").toInt(), 0);
    // Again nothing is chosen, but the table is now empty, and that message takes the place of the
    // request to choose.
    m.button("SpeedButton2");
    QCOMPARE(m.env.dialogs.last(), QStringLiteral("已经没有记录了！"));
  }
};

// The moc include that follows is needed because a Q_OBJECT class is defined in this source file
// and not in a header.
QORVALE_TEST_MAIN(TestMmxx)
#include "test_mmxx.moc"
