#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "app/MAIN.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "events/cjsb.h"
#include "testsupport.h"

namespace {

// The event-table window opened from the main menu in one family.
struct Window {
  TestEnv env;
  Tcjsbf* w;
  QLineEdit *name, *columns;
  QComboBox* list;
  explicit Window(const char* menu = "N13") {
    if (!env.login()) qFatal("login failed");
    w = env.forms->cjsbf;
    name = w->findChild<QLineEdit*>("Edit1");
    columns = w->findChild<QLineEdit*>("Edit2");
    list = w->findChild<QComboBox*>("ComboBox1");
    open(menu);
  }
  void open(const char* menu) { env.forms->mainf->findChild<QAction*>(menu)->trigger(); }
  void create(const QString& table, const QString& items) {
    Retype(name, table);
    Retype(columns, items);
    QTest::mouseClick(w->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  }
  void drop(bool ok) {
    env.dialogs.answers.enqueue(ok);
    QTest::mouseClick(w->findChild<QPushButton*>("Button2"), Qt::LeftButton);
  }
  QStringList listed() const {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.append(list->itemText(i));
    return out;
  }
};

}  // namespace

class TestCjsb : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void createsTablesOfTheCaptionsFamily() {
    Window t;
    QCOMPARE(t.w->windowTitle(), QStringLiteral("创建/删除户事表"));
    QCOMPARE(t.columns->placeholderText(), QStringLiteral("示例：社号，户号，姓名，事项，日期，备注，"));
    t.create("走访", "社号，户号，姓名，事项，日期，备注，");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"成功建表！"});
    QCOMPARE(t.env.db->columns("户事_走访"), QStringList({"编号", "社号", "户号", "姓名", "事项", "日期", "备注"}));
    // Texts on both engines, 日期 too: a sheet imports into an event table alike everywhere.
    for (const Database::Column& c : t.env.db->catalogue("户事_走访"))
      QVERIFY2(c.kind == (c.name == QStringLiteral("编号") ? Database::ColumnKind::Key : Database::ColumnKind::Text), qPrintable(c.name));
    QVERIFY(t.name->text().isEmpty() && t.columns->text().isEmpty());
    QCOMPARE(t.listed(), QStringList{"户事_走访"});
    QCOMPARE(t.list->currentText(), QStringLiteral("户事_走访"));

    // Chosen while the window is open, the other family's command changes the caption at once; the
    // list keeps its names until it is next filled.
    t.open("N15");
    QCOMPARE(t.w->windowTitle(), QStringLiteral("创建/删除人事表"));
    QCOMPARE(t.listed(), QStringList{"户事_走访"});
    t.create("走访", "事项，");
    QCOMPARE(t.listed(), QStringList{"人事_走访"});
    QCOMPARE(EventTables(*t.env.db, kPersonEvents), QStringList{"人事_走访"});
    QCOMPARE(t.env.db->columns("户事_走访").size(), 7);

    // The engine numbers the events and holds at most 50 characters in a column.
    t.env.db->exec("INSERT INTO 人事_走访 (事项) VALUES (?)", {QString(50, QChar(0x4E00))});
    QCOMPARE(t.env.db->value("SELECT 编号 FROM 人事_走访").toInt(), 1);
    QVERIFY_THROWS_EXCEPTION(Error, t.env.db->exec("INSERT INTO 人事_走访 (事项) VALUES (?)", {QString(51, 'x')}));
  }

  void columnLists_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("blanks around") << "社号， 户号 ，" << QStringList{"社号", "户号"};
    QTest::newRow("last comma forgotten") << "社号，户号" << QStringList{"社号", "户号"};
    QTest::newRow("blanks after the last") << "社号，户号，  " << QStringList{"社号", "户号"};
    QTest::newRow("ASCII commas") << "社号,户号," << QStringList{"社号,户号,"};
    QTest::newRow("empty piece") << "社号，，户号，" << QStringList{"社号", "", "户号"};
  }
  void columnLists() {
    QFETCH(QString, typed);
    QFETCH(QStringList, columns);
    QCOMPARE(SplitColumnList(typed), columns);
  }

  void refusals_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("message");
    QTest::newRow("both empty") << "" << "" << "请输入表名称！";
    QTest::newRow("no items") << "走访" << "" << "请输入表项！";
    QTest::newRow("empty piece") << "走访" << "社号，，户号，" << "第2个表项为空：两个“，”之间或开头的“，”之前没有表项名。";
    QTest::newRow("bracket") << "走访" << "社号，金额[元]，" << "表项“金额[元]”不能使用：名称不能含有“[”。";
    QTest::newRow("too long") << "走访" << QString(65, 'a') + "，" << QString("表项“%1”不能使用：名称超过64个字符。").arg(QString(65, 'a'));
    QTest::newRow("folder in the name") << "../走访" << "社号，" << "表名“户事_../走访”不能使用：名称不能含有“.”。";
    QTest::newRow("slash in the name") << "走/访" << "社号，" << "表名“户事_走/访”不能使用：名称不能含有“/”。";
    QTest::newRow("编号 typed") << "走访" << "编号，" << "表项“编号”重复。";
    QTest::newRow("a column twice") << "走访" << "事项，事项，" << "表项“事项”重复。";
    QTest::newRow("columns differing in case") << "走访" << "Visit，visit，" << "表项“visit”与“Visit”重复（英文字母只有大小写不同的名称算作同一个）。";
    QTest::newRow("blank name") << "   " << "社号，" << "请输入表名称！";
    QTest::newRow("blank items") << "走访" << "   " << "请输入表项！";
    QTest::newRow("ASCII commas") << "走访" << "社号,户号"
                                  << "表项“社号,户号”不能使用：含有英文逗号“,”，表项之间请用中文逗号“，”分隔。";
    QTest::newRow("rowid") << "走访" << "姓名，ROWID，" << "表项“ROWID”不能使用：这是数据库保留的名称。";
    QTest::newRow("oid") << "走访" << "oid，" << "表项“oid”不能使用：这是数据库保留的名称。";
    QTest::newRow("_rowid_") << "走访" << "_rowid_，" << "表项“_rowid_”不能使用：这是数据库保留的名称。";

  }
  void refusals() {
    QFETCH(QString, table);
    QFETCH(QString, items);
    QFETCH(QString, message);
    Window t;
    t.create(table, items);
    QCOMPARE(t.env.dialogs.boxes.size(), 1);
    if (message.isEmpty()) QCOMPARE(t.env.dialogs.boxes.first().kind, ScriptedDialogs::Kind::Error);  // the engine's
    else QCOMPARE(t.env.dialogs.last(), message);
    QVERIFY(EventTables(*t.env.db, kHouseholdEvents).isEmpty());
    QCOMPARE(t.name->text(), table);
    QCOMPARE(t.columns->text(), items);
  }

  // A name's length counts characters: 𠮷 takes two UTF-16 units and is one character.
  void namesCountCharacters() {
    Window t;
    const QString column = QString::fromUtf8("𠮷").repeated(40);
    t.create("走访", column + "，");
    if (t.env.server) {
      // 160 bytes: the server's limit refuses it by name rather than cutting it.
      QCOMPARE(t.env.dialogs.texts(), QStringList{QString("表项“%1”不能使用：名称超过数据库服务器允许的63个字节（一个汉字占3个字节）。").arg(column)});
      return;
    }
    QCOMPARE(t.env.dialogs.texts(), QStringList{"成功建表！"});
    QCOMPARE(t.env.db->columns("户事_走访"), QStringList({"编号", column}));
  }

  // A name taken already, or taken but for the case of Latin letters, is refused in the same words on
  // both engines: the file cannot hold two such tables, so a village's backup could not either.
  void existingNameIsRefused() {
    Window t;
    t.create("Visit", "事项，");
    for (const auto& [typed, said] : {std::pair{QStringLiteral("Visit"), QStringLiteral("表名“户事_Visit”不能使用：已经有这个表。")},
                                      std::pair{QStringLiteral("visit"), QStringLiteral("表名“户事_visit”不能使用：已经有表“户事_Visit”（英文字母只有大小写不同的名称算作同一个）。")}}) {
      t.env.dialogs.clear();
      t.create(typed, "日期，");
      QCOMPARE(t.env.dialogs.texts(), QStringList{said});
      QCOMPARE(t.columns->text(), QStringLiteral("日期，"));
    }
    QCOMPARE(EventTables(*t.env.db, kHouseholdEvents), QStringList{"户事_Visit"});
    QCOMPARE(t.env.db->columns("户事_Visit"), QStringList({"编号", "事项"}));
  }

  // A typed name is a name, never part of a format: %1, %3 and %% stay as typed, and the length check
  // of each column holds its 50 characters.
  void percentSignsInNames() {
    Window t;
    t.create("%1", "%1，%3，%%，");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"成功建表！"});
    QCOMPARE(t.env.db->columns("户事_%1"), QStringList({"编号", "%1", "%3", "%%"}));
    t.env.db->exec("INSERT INTO \"户事_%1\" (\"%1\", \"%3\", \"%%\") VALUES (?, ?, ?)", {QString(50, 'a'), QString(50, 'b'), QString(50, 'c')});
    QVERIFY_THROWS_EXCEPTION(Error, t.env.db->exec("INSERT INTO \"户事_%1\" (\"%3\") VALUES (?)", {QString(51, 'b')}));
  }

  void dropsExactlyTheChosenTable() {
    Window t;
    t.drop(true);
    QCOMPARE(t.env.dialogs.texts(), QStringList{"请选择要删除的表名！"});
    QCOMPARE(t.env.dialogs.answers.size(), 1);  // nothing was asked
    t.env.dialogs.answers.clear();
    for (const char* n : {"一", "二", "三"}) t.create(QString::fromUtf8(n), "事项，");
    QVERIFY(QDir().mkpath(t.env.dir() + "/hszp/户事_三/1"));
    QVERIFY(ChooseItem(t.list, "户事_三"));
    t.env.dialogs.clear();
    t.drop(false);
    QCOMPARE(t.env.dialogs.boxes.size(), 1);
    QCOMPARE(t.env.dialogs.boxes.first().title, QStringLiteral("你确定？"));
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("确定要删除吗？"));
    QCOMPARE(EventTables(*t.env.db, kHouseholdEvents).size(), 3);

    QVERIFY(ChooseItem(t.list, "户事_三"));
    t.drop(true);
    QCOMPARE(EventTables(*t.env.db, kHouseholdEvents), QStringList({"户事_一", "户事_二"}));
    QCOMPARE(t.list->currentIndex(), 0);
    QVERIFY(QDir(t.env.dir() + "/hszp/户事_三/1").exists());  // photos are never deleted with a table

    // A name that another program dropped meanwhile is not dropped again.
    DropTableBehind(t.env, "户事_一");
    t.env.dialogs.clear();
    t.drop(true);
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("数据库中已经没有表“户事_一”，无法删除。"));
    QCOMPARE(t.listed(), QStringList{"户事_二"});
    t.drop(true);
    QVERIFY(t.listed().isEmpty());
    QCOMPARE(t.list->currentIndex(), -1);
  }
};

QORVALE_TEST_MAIN(TestCjsb)
#include "test_cjsb.moc"
