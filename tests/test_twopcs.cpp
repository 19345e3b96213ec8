#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "admin/cw.h"
#include "app/MAIN.h"
#include "archives/hgl.h"
#include "archives/rgl.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/groups.h"
#include "data/households.h"
#include "data/memos.h"
#include "data/ledger.h"
#include "data/persons.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"

namespace {

const QString kMeanwhile = QStringLiteral("此记录已被其他电脑修改或删除，请重新选择后再修改。");

// Two PCs on one register: this one works the windows as a clerk does, the other writes through its
// own connection to the same file, between this one's reading and writing.
struct TwoPcs {
  TestEnv env;
  std::unique_ptr<Database> otherPc = env.connectAgain();
  Database& other = *otherPc;
  TwoPcs() {
    env.clock.set(QDate(2026, 9, 2));
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('一社')");
    env.db->exec("INSERT INTO 户表 (社号, 户号, 姓名) VALUES ('一社', '0101', '甲')");
    env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 与户主关系, 在校情况, 更新时间) VALUES "
                 "('一社', '0101', '甲', '户主', '非在校学生', '2026-01-01'), ('一社', '0101', '乙', '子女', '小学一年级', '2026-06-01')");
    if (!env.login()) qFatal("login failed");
  }
  QWidget* open(const char* menu, const char* window) {
    env.forms->mainf->findChild<QAction*>(QString::fromLatin1(menu))->trigger();
    return env.forms->byName(QString::fromLatin1(window));
  }
  QString one(const char* sql) { return env.db->value(QString::fromUtf8(sql)).toString(); }
};

}  // namespace

class TestTwoPcs : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cases_data() {
    QTest::addColumn<QString>("name");
    for (const char* c : {"overdraw", "doubled household", "pupil after the advance", "delete of a changed row", "advance twice",
                          "a change of Latin case only", "household deleted while a person is saved"})
      QTest::newRow(c) << QString::fromUtf8(c);
  }
  void cases() {
    QFETCH(QString, name);
    TwoPcs pcs;
    ScriptedDialogs& boxes = pcs.env.dialogs;
    if (name == "overdraw") {
      // Balance 1,000; the window shows it, the other PC spends 800, then this one spends 800 too.
      QVERIFY(AddBooking(*pcs.env.db, 100000, "上级拨款", {}, QDate(2026, 9, 1)));
      QWidget* w = pcs.open("N22", "cwf");
      QVERIFY(AddBooking(pcs.other, -80000, "电费", {}, QDate(2026, 9, 2)));
      QVERIFY(ChooseItem(w->findChild<QComboBox*>("ComboBox2"), "水费"));
      Retype(w->findChild<QLineEdit*>("Edit3"), "800");
      press(w->findChild<QPushButton*>("SpeedButton2"));
      QCOMPARE(boxes.texts(), QStringList{"超出结余资金，无法出账！"});
      QCOMPARE(FenText(TotalsOf(*pcs.env.db).balance()), QStringLiteral("200"));
    } else if (name == "doubled household") {
      QWidget* w = pcs.open("N6", "hglf");
      QVERIFY(ChooseItem(w->findChild<QComboBox*>("ComboBox1"), "一社"));
      Retype(w->findChild<QLineEdit*>("Edit1"), "0815");
      Retype(w->findChild<QLineEdit*>("Edit3"), "丙");
      QVERIFY(AddHousehold(pcs.other, {"一社", "0815", "", "丁", "", "", QVariant(), QVariant(), QVariant(), "", "", QVariant(), "", "", ""}));
      press(w->findChild<QPushButton*>("Button1"));
      QCOMPARE(boxes.texts(), QStringList{"系统中已有此户号"});
      QCOMPARE(Joined(*pcs.env.db, "SELECT 姓名 FROM 户表 WHERE 户号 = '0815'"), QStringLiteral("丁"));
    } else if (name == "pupil after the advance") {
      // This PC opened the person window in June; the other advances the school year on 2 September.
      pcs.env.clock.set(QDate(2026, 6, 15));
      QWidget* w = pcs.open("N8", "rglf");
      auto* grid = w->findChild<DBGrid*>("DBGrid1");
      ClickRow(grid, 1);
      QCOMPARE(w->findChild<QLineEdit*>("Edit3")->text(), QStringLiteral("乙"));
      QCOMPARE(AdvanceSchoolYear(pcs.other, QDate(2026, 9, 2)), 1);
      Retype(w->findChild<QLineEdit*>("Edit3"), "乙二");
      boxes.clear();
      press(w->findChild<QPushButton*>("Button2"));
      QCOMPARE(boxes.texts().last(), kMeanwhile);
      QCOMPARE(pcs.one("SELECT 姓名 || ' ' || 在校情况 FROM 人表 WHERE 人号 = 2"), QStringLiteral("乙 小学二年级"));
      QCOMPARE(grid->dataSet()->value(1, "在校情况").toString(), QStringLiteral("小学二年级"));  // reloaded
    } else if (name == "delete of a changed row") {
      QWidget* w = pcs.open("N6", "hglf");
      ClickRow(w->findChild<DBGrid*>("DBGrid1"), 0);
      QVERIFY(pcs.other.exec("UPDATE 户表 SET 门牌号 = '7号' WHERE 户号 = '0101'") == 1);
      press(w->findChild<QPushButton*>("Button3"));
      QCOMPARE(boxes.texts().last(), kMeanwhile);
      QCOMPARE(pcs.one("SELECT 门牌号 FROM 户表 WHERE 户号 = '0101'"), QStringLiteral("7号"));
    } else if (name == "a change of Latin case only") {
      // The other PC's edit differs only in the case of a letter: it is a change all the same.
      pcs.other.exec("UPDATE 户表 SET 门牌号 = 'abc' WHERE 户号 = '0101'");
      QWidget* w = pcs.open("N6", "hglf");
      ClickRow(w->findChild<DBGrid*>("DBGrid1"), 0);
      QVERIFY(pcs.other.exec("UPDATE 户表 SET 门牌号 = 'ABC' WHERE 户号 = '0101'") == 1);
      press(w->findChild<QPushButton*>("Button3"));
      QCOMPARE(boxes.texts().last(), kMeanwhile);
      QCOMPARE(pcs.one("SELECT 门牌号 FROM 户表 WHERE 户号 = '0101'"), QStringLiteral("ABC"));
    } else if (name == "household deleted while a person is saved") {
      // The other PC deletes a household and has not committed yet; a person saved into it meanwhile
      // waits and is refused, so that no person is left without a household.
      pcs.env.db->exec("INSERT INTO 户表 (社号, 户号) VALUES ('一社', '0202')");
      {
        Transaction deleting(pcs.other);
        pcs.other.exec("DELETE FROM 户表 WHERE 户号 = '0202'");
        QVERIFY_THROWS_EXCEPTION(Error, SavePerson(*pcs.env.db, -1, "0202", {{"姓名", "丙"}, {"户号", "0202"}}, false));
        deleting.commit();
      }
      QCOMPARE(pcs.one("SELECT count(*) FROM 人表 WHERE 户号 = '0202'"), QStringLiteral("0"));
      QCOMPARE(SavePerson(*pcs.env.db, -1, "0202", {{"姓名", "丙"}, {"户号", "0202"}}, false).outcome, PersonOutcome::NoHousehold);
    } else if (name == "advance twice") {
      QCOMPARE(AdvanceSchoolYear(*pcs.env.db, QDate(2026, 9, 2)), 1);
      QCOMPARE(AdvanceSchoolYear(pcs.other, QDate(2026, 9, 2)), 0);
      QCOMPARE(pcs.one("SELECT 在校情况 FROM 人表 WHERE 人号 = 2"), QStringLiteral("小学二年级"));
    }
  }

  // Two PCs pressing the button at the same moment, round after round: the check and the write are one
  // transaction, so exactly one of the two gets through: one spending of 800 against 1,000, one
  // household 0815.
  void atTheSameMoment_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("spending") << "spending";
    QTest::newRow("household number") << "household";
    QTest::newRow("group name") << "group";
    QTest::newRow("memo") << "memo";
  }
  void atTheSameMoment() {
    QFETCH(QString, what);
    const bool spending = what == "spending";
    TwoPcs pcs;
    for (int round = 0; round < 20; ++round) {
      pcs.env.db->exec("DELETE FROM zj");
      pcs.env.db->exec("DELETE FROM 户表 WHERE 户号 = '0815'");
      pcs.env.db->exec("DELETE FROM 社组 WHERE 名称 = '九社'");
      pcs.env.db->exec("DELETE FROM bwl");
      QVERIFY(AddBooking(*pcs.env.db, 100000, "上级拨款", {}, QDate(2026, 9, 1)));
      std::latch start(2);
      std::atomic<int> done = 0;
      QStringList failures;
      std::mutex failing;
      auto pc = [&] {
        // Each PC has its connection in its own thread, opened before the moment. What a PC is told
        // goes to the test's own thread: an exception must not end the test program.
        bool arrived = false;
        try {
          const std::unique_ptr<Database> connection = pcs.env.connectAgain();
          Database& db = *connection;
          TotalsOf(db);
          arrived = true;
          start.arrive_and_wait();
          bool through = false;
          if (spending) through = AddBooking(db, -80000, "电费", {}, QDate(2026, 9, 2));
          else if (what == "household")
            through = AddHousehold(db, {"一社", "0815", "", "丙", "", "", QVariant(), QVariant(), QVariant(), "", "", QVariant(), "", "", ""});
          else if (what == "group") through = AddGroup(db, "九社");
          else through = AddMemo(db, "管理员", "开会", "九点", "2026-09-02");
          if (through) ++done;
        } catch (const Error& e) {
          if (!arrived) start.count_down();
          const std::lock_guard<std::mutex> hold(failing);
          failures.append(e.text());
        }
      };
      std::thread a(pc), b(pc);
      a.join();
      b.join();
      QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("第 %1 轮：").arg(round + 1) + failures.join(QStringLiteral("；"))));
      QCOMPARE(done.load(), 1);
      QCOMPARE(TotalsOf(*pcs.env.db).balance(), spending ? 20000 : 100000);
      QCOMPARE(pcs.one("SELECT count(*) FROM 户表 WHERE 户号 = '0815'"), QString::number(what == "household" ? 1 : 0));
      QCOMPARE(pcs.one("SELECT count(*) FROM 社组 WHERE 名称 = '九社'"), QString::number(what == "group" ? 1 : 0));
      QCOMPARE(pcs.one("SELECT count(*) FROM bwl"), QString::number(what == "memo" ? 1 : 0));
    }
  }

  // With nobody else writing, a change and a delete work as they always did, twice in a row.
  void aloneNothingChanges() {
    TwoPcs pcs;
    QWidget* w = pcs.open("N6", "hglf");
    auto* grid = w->findChild<DBGrid*>("DBGrid1");
    for (const char* door : {"1号", "2号"}) {
      ClickRow(grid, 0);
      Retype(w->findChild<QLineEdit*>("Edit2"), QString::fromUtf8(door));
      press(w->findChild<QPushButton*>("Button2"));
      QCOMPARE(pcs.one("SELECT 门牌号 FROM 户表 WHERE 户号 = '0101'"), QString::fromUtf8(door));
    }
    QVERIFY(!pcs.env.dialogs.texts().contains(kMeanwhile));
  }
};

QORVALE_TEST_MAIN(TestTwoPcs)
#include "test_twopcs.moc"
