/*
 * Adds and deletes 社组 names through their window and compares the table, the grid and the
 * messages. A test makes its own Window, which shows the form directly without logging in; add()
 * and remove() press the buttons, then stored() reads the database and shown() the grid.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/cz.h"
#include "data/dataset.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"

class TestCz : public QObject {
  Q_OBJECT

  struct Window {
    TestEnv env;
    Tczf* czf;
    QLineEdit* name;
    DBGrid* grid;
    Window() {
      czf = env.forms->czf;
      name = czf->findChild<QLineEdit*>("Edit6");
      grid = czf->findChild<DBGrid*>("DBGrid2");
      czf->Show();
    }
    void add(const QString& text) {
      name->setText(text);
      press(czf->findChild<QPushButton*>("Button5"));
    }
    void remove() { press(czf->findChild<QPushButton*>("Button6")); }
    QStringList stored() {
      QStringList out;
      // Sorting by the table's row key gives the order in which the names were added, which the
      // grid is expected to share.
      for (const QVariantList& r : env.db->rows(QStringLiteral("SELECT 名称 FROM 社组 ORDER BY %1").arg(env.db->rowKey("社组")))) out.append(r.value(0).toString());
      return out;
    }
    QStringList shown() {
      QStringList out;
      for (int r = 0; r < grid->model()->rowCount(); ++r) out.append(grid->model()->index(r, 0).data().toString());
      return out;
    }
  };

 private Q_SLOTS:
  void windowTexts() {
    Window w;
    QCOMPARE(w.czf->findChild<QLabel*>("Label1")->text(), QStringLiteral("请提前设置好本辖区的社组！"));
    QCOMPARE(w.name->toolTip(), QStringLiteral("与使用生产资料有关的工作请尽量细分，如“施钾肥”，而不是“施肥”！"));
    QCOMPARE(w.grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
  }

  void addWithDuplicateTestOnTrimmedName() {
    Window w;
    w.add(QStringLiteral("一社"));
    QVERIFY(w.name->text().isEmpty());
    // The name is trimmed before it is compared, so this equals 一社. A refusal leaves the typed
    // text in the box, blanks included.
    w.add(QStringLiteral(" 一社 "));
    QCOMPARE(w.env.dialogs.last(), QStringLiteral("已经有同名社组，请勿重复增加！"));
    QCOMPARE(w.name->text(), QStringLiteral(" 一社 "));
    w.add(QStringLiteral(" 二社 "));
    QCOMPARE(w.stored(), QStringList({"一社", "二社"}));  // stored trimmed
    QCOMPARE(w.shown(), w.stored());
    // After an addition the first row is current, not the new one.
    QCOMPARE(w.grid->currentIndex().row(), 0);
  }

  void emptyAndBlankNamesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
  }
  void emptyAndBlankNamesAreRefused() {
    QFETCH(QString, name);
    Window w;
    w.add(name);
    QCOMPARE(w.env.dialogs.texts(), QStringList{QStringLiteral("请输入社组名称！")});
    QVERIFY(w.stored().isEmpty());
  }

  void deleteTheCurrentRow() {
    Window w;
    for (const char* n : {"一社", "二社", "三社"}) w.add(QString::fromUtf8(n));
    w.grid->selectRow(1);
    w.remove();
    QCOMPARE(w.stored(), QStringList({"一社", "三社"}));
    // No row is selected again before these two presses, so a deletion must leave another row
    // current. None of the three asks for confirmation; only the fourth, on an empty list, brings
    // up a message.
    w.remove();
    w.remove();
    QVERIFY(w.stored().isEmpty());
    QVERIFY(w.env.dialogs.boxes.isEmpty());
    w.remove();
    QCOMPARE(w.env.dialogs.last(), QStringLiteral("已经没有可删除的记录了！"));
  }

  // Households keep the name of a deleted group.
  void deletingLeavesHouseholdsAlone() {
    Window w;
    w.add(QStringLiteral("一社"));
    // The household refers to the group by its name as text, and that text must outlive the
    // group's own row.
    w.env.db->exec("INSERT INTO 户表 (社号, 户号) VALUES ('一社', '1')");
    w.remove();
    QCOMPARE(w.env.db->value("SELECT 社号 FROM 户表").toString(), QStringLiteral("一社"));
  }

  // Rows written by another program show on the next show.
  void showReloads() {
    Window w;
    w.env.db->exec("INSERT INTO 社组 (名称) VALUES ('外部')");
    // The row was inserted while the form was already showing, so it takes a close and a new
    // Show() to read the table again.
    w.czf->close();
    w.czf->Show();
    QCOMPARE(w.shown(), QStringList{QStringLiteral("外部")});
  }
};

QORVALE_TEST_MAIN(TestCz)
#include "test_cz.moc"
