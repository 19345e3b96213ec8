#include <functional>

#include <unistd.h>

#include <QFile>

#include "data/convert.h"
#include "data/database.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/identity.h"
#include "data/persons.h"
#include "data/schema.h"
#include "data/users.h"
#include "data/passwordhash.h"
#include "testsupport.h"

class TestDatabase : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;
  QString path() const { return tmp.filePath(QStringLiteral("mysj.dw")); }

 private Q_SLOTS:
  void init() {
    QFile::remove(path());
    MakeTestDatabase(path());
  }

  void tablesAndColumnsInOrder() {
    Database db(path());
    QCOMPARE(db.columns(QStringLiteral("户表")),
             QString("社号 户号 门牌号 姓名 身份证号 土地证编号 地亩数 退耕还林 林地数 房屋产权证编号 房屋结构 房屋面积 "
                     "家庭属性 家庭产业 产业规模").split(' '));
    QCOMPARE(db.columns(QStringLiteral("人表")),
             QString("社号 户号 人号 姓名 身份证号 性别 与户主关系 文化程度 政治面貌 民族 婚姻状况 工作或学习单位 现居住地 籍贯 "
                     "人员类型 健康状况 参保情况 在校情况 迁入类型 迁入时间 迁出类型 迁出时间 电话号码 银行卡号 备注 更新时间")
                 .split(' '));
    for (const char* t : {"用户", "社组", "zj", "bwl", "capital"}) QVERIFY(db.tables().contains(QString::fromUtf8(t)));
    QCOMPARE(db.columns(QStringLiteral("capital")).size(), 15);
    // 人号 and 固定资产编号 are numbered by the engine.
    db.exec(QStringLiteral("INSERT INTO 人表 (姓名) VALUES ('甲'), ('乙')"));
    QCOMPARE(db.value(QStringLiteral("SELECT max(人号) FROM 人表")).toInt(), 2);
    db.exec(QStringLiteral("INSERT INTO capital (固定资产名称, 数量) VALUES ('桌子', '2.5')"));
    QCOMPARE(db.value(QStringLiteral("SELECT 固定资产编号 FROM capital")).toInt(), 1);
    QCOMPARE(db.value(QStringLiteral("SELECT 数量 FROM capital")).toDouble(), 2.5);
  }

  // The engine refuses what does not fit its column; nothing is stored as something else.
  void typesAreEnforced_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<bool>("stored");
    QTest::newRow("letter in a number") << "INSERT INTO 户表 (户号, 地亩数) VALUES ('1', ?)" << QVariantList{"1a"} << false;
    QTest::newRow("number as text") << "INSERT INTO 户表 (户号, 地亩数) VALUES ('1', ?)" << QVariantList{"2.5"} << true;
    QTest::newRow("30 February") << "INSERT INTO 人表 (姓名, 迁入时间) VALUES ('甲', ?)" << QVariantList{"2019-02-30"} << false;
    QTest::newRow("slashes") << "INSERT INTO 人表 (姓名, 迁入时间) VALUES ('甲', ?)" << QVariantList{"2019/02/03"} << false;
    QTest::newRow("time of day") << "INSERT INTO 人表 (姓名, 更新时间) VALUES ('甲', ?)" << QVariantList{"2019-02-03 10:00:00"} << false;
    QTest::newRow("a day") << "INSERT INTO 人表 (姓名, 更新时间) VALUES ('甲', ?)" << QVariantList{"2019-02-28"} << true;
    QTest::newRow("text in ledger day") << "INSERT INTO zj (金额, 时间) VALUES (1, ?)" << QVariantList{"昨天"} << false;
    QTest::newRow("text in amount") << "INSERT INTO zj (金额, 时间) VALUES (?, '2020-01-01')" << QVariantList{"十元"} << false;
  }
  void typesAreEnforced() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(bool, stored);
    Database db(path());
    bool threw = false;
    try {
      db.exec(sql, params);
    } catch (const Error& e) {
      threw = true;
      QVERIFY(!e.text().isEmpty());
    }
    QCOMPARE(!threw, stored);
  }

  // A missing file is an error at the first query and is not created; once the file is there, the
  // next query opens it.
  void missingFileIsAnErrorUntilPresent() {
    const QString other = tmp.filePath(QStringLiteral("elsewhere.dw"));
    Database db(other);
    QVERIFY_THROWS_EXCEPTION(Error, db.rows(QStringLiteral("SELECT * FROM 用户")));
    QVERIFY(!QFile::exists(other));
    QVERIFY(!db.isOpen());
    QVERIFY(QFile::copy(path(), other));
    QCOMPARE(db.rows(QStringLiteral("SELECT * FROM 用户")).size(), 2);
    QVERIFY(db.isOpen());
  }

  void foreignFileIsRefused_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("this is not a database at all, just some text\n").repeated(200);
    QTest::newRow("empty file") << QByteArray();
  }
  void foreignFileIsRefused() {
    QFETCH(QByteArray, content);
    const QString other = tmp.filePath(QStringLiteral("foreign.dw"));
    QFile f(other);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    Database db(other);
    try {
      db.rows(QStringLiteral("SELECT * FROM 用户"));
      QFAIL("a foreign file was opened");
    } catch (const Error& e) {
      QVERIFY2(e.text().contains(QStringLiteral("foreign.dw")), qPrintable(e.text()));
    }
    QCOMPARE(QFileInfo(other).size(), qint64(content.size()));
  }

  // Each engine failure reaches the user as its cause and what to do, with the engine's text after it;
  // each is made to happen for real.
  void engineErrorsNameTheirCause() {
    auto failure = [](const std::function<void()>& step) {
      try {
        step();
      } catch (const Error& e) {
        return e.text();
      }
      return QString();
    };
    Database db(path());
    // A full disk: the engine's own limit on the file's pages.
    db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(db.value("PRAGMA page_count").toInt() + 2));
    QString text = failure([&] { db.exec("INSERT INTO 社组 (名称) VALUES (?)", {QString(200000, QLatin1Char('x'))}); });
    QVERIFY2(text.startsWith(QStringLiteral("磁盘空间不足")) && text.contains(QStringLiteral("full")), qPrintable(text));
    db.exec("PRAGMA max_page_count = 1073741823");

    // A numbered key at its largest number is said as such, not as a full disk, for one row and in bulk.
    db.insertRow("人表", {{"姓名", "甲"}});
    db.exec("UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = '人表'");
    const QString exhausted = QStringLiteral("表“人表”的编号已经用到最大值 9223372036854775807，不能再新增记录。");
    QCOMPARE(failure([&] { db.insertRow("人表", {{"姓名", "乙"}}); }), exhausted);
    QCOMPARE(failure([&] {
               BulkInsert bulk(db, "人表", {"姓名"});
               bulk.add({QStringLiteral("乙")});
             }),
             exhausted);
    db.exec("DELETE FROM 人表");
    // A name in double quotes is never read as a text: a column that is not there is an error.
    QVERIFY(!failure([&] { db.value("SELECT \"不存在的列\" FROM 社组"); }).isEmpty());

    // Locked: a second connection holds the write lock; the first waits its few seconds, then says so.
    Database other(path());
    other.exec("BEGIN EXCLUSIVE");
    Database third(path());
    text = failure([&] { third.exec("INSERT INTO 社组 (名称) VALUES ('一社')"); });
    QVERIFY2(text.contains(QStringLiteral("数据库正被其他程序使用")) && text.contains(QStringLiteral("locked")), qPrintable(text));
    other.exec("ROLLBACK");

    // Read-only: the file's rights where they bind (not for root), else the engine's read-only mode.
    const QString copy = tmp.filePath(QStringLiteral("readonly.dw"));
    QFile::remove(copy);
    QVERIFY(QFile::copy(path(), copy));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    Database readOnly(copy);
    if (geteuid() == 0) readOnly.exec("PRAGMA query_only = ON");
    text = failure([&] { readOnly.exec("INSERT INTO 社组 (名称) VALUES ('一社')"); });
    QVERIFY2(text.startsWith(QStringLiteral("数据库文件只读")), qPrintable(text));

    // Not a database: a file of other bytes under the database's name.
    const QString foreign = tmp.filePath(QStringLiteral("notadb.dw"));
    QFile f(foreign);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(8192, 'q'));
    f.close();
    text = failure([&] { Database(foreign).value("SELECT 1"); });
    QVERIFY2(text.contains(QStringLiteral("这不是数据库文件")), qPrintable(text));

    // Damaged: the pages of a table overwritten.
    const QString damaged = tmp.filePath(QStringLiteral("damaged.dw"));
    QFile::remove(damaged);
    QVERIFY(QFile::copy(path(), damaged));
    {
      Database d(damaged);
      for (int i = 0; i < 400; ++i) d.exec("INSERT INTO 社组 (名称) VALUES (?)", {QStringLiteral("社组%1").arg(i)});
    }
    QFile g(damaged);
    QVERIFY(g.open(QIODevice::ReadWrite));
    const qint64 size = g.size();
    for (qint64 at = 4096 * 2; at < size; at += 4096) {
      g.seek(at);
      g.write(QByteArray(64, '\xFF'));
    }
    g.close();
    text = failure([&] {
      Database d(damaged);
      d.rows("SELECT * FROM 社组");
      d.rows("PRAGMA quick_check");
      d.exec("INSERT INTO 社组 (名称) VALUES ('再来')");
    });
    QVERIFY2(text.contains(QStringLiteral("已损坏")) && text.contains(QStringLiteral("恢复")), qPrintable(text));
  }

  void newDatabaseNeverOverwrites() {
    QVERIFY_THROWS_EXCEPTION(Error, CreateDatabase(path()));
    Database db(path());
    QCOMPARE(db.rows(QStringLiteral("SELECT * FROM 用户")).size(), 2);
  }

  // A database of an earlier build is brought up to date when it is opened: the indexes and the
  // table of the school-year advance added since, the grade index it no longer uses dropped.
  void earlierDatabasesAreUpgradedOnOpening() {
    {
      Database db(path());
      db.exec(QStringLiteral("DROP INDEX 人表_姓名"));
      db.exec(QStringLiteral("DROP TABLE 学年升级"));
      db.exec(QStringLiteral("PRAGMA user_version = 0"));
      db.exec(QStringLiteral("CREATE INDEX 人表_在校情况 ON 人表 (在校情况, 更新时间)"));
      db.exec(QStringLiteral("INSERT INTO 人表 (户号, 姓名, 在校情况, 更新时间) VALUES ('1', '甲', '小学一年级', '2026-06-01')"));
    }
    Database db(path());
    QCOMPARE(Joined(db, "SELECT name FROM sqlite_master WHERE name IN ('人表_姓名', '人表_在校情况', '学年升级') ORDER BY name"),
             QStringLiteral("人表_姓名,学年升级"));
    QCOMPARE(AdvanceSchoolYear(db, QDate(2026, 9, 2)), 1);
    QCOMPARE(Joined(db, "SELECT 日期 FROM 学年升级"), QStringLiteral("2026-09-02"));
  }

  // A file that another program holds for writing when it is opened is read as it is, and upgraded at
  // the next statement after the lock is gone: the advance works that same day.
  void busyUpgradeIsTriedAgain() {
    {
      Database db(path());
      db.exec(QStringLiteral("DROP TABLE 学年升级"));
      db.exec(QStringLiteral("PRAGMA user_version = 0"));
      db.exec(QStringLiteral("INSERT INTO 人表 (户号, 姓名, 在校情况, 更新时间) VALUES ('1', '甲', '小学一年级', '2026-06-01')"));
    }
    Database other(path(), Opening::Empty);
    other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    other.exec(QStringLiteral("INSERT INTO 社组 (名称) VALUES ('别的程序')"));
    Database db(path());
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 人表")).toInt(), 1);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '学年升级'")).toInt(), 0);
    other.exec(QStringLiteral("COMMIT"));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '学年升级'")).toInt(), 1);
    QCOMPARE(AdvanceSchoolYear(db, QDate(2026, 9, 2)), 1);
  }

  // A file made by release 0.1 (kept in the fixtures, never changed) opens in every later build with all
  // its records, passes the check a restore makes, logs in with its passwords and takes new records;
  // it then records this build's schema version.
  void filesOfEarlierReleasesOpen() {
    const QString copy = QFileInfo(path()).absolutePath() + "/release.dw";
    QFile::remove(copy);
    QVERIFY(QFile::copy(FixtureDir() + "/release-0.1.dw", copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(DatabaseFileProblem(copy), QString());
    Database db(copy);
    const QList<QVariantList> counts = db.rows(
        "SELECT (SELECT count(*) FROM 户表), (SELECT count(*) FROM 人表), (SELECT count(*) FROM zj), (SELECT count(*) FROM capital), "
        "(SELECT count(*) FROM bwl), (SELECT count(*) FROM 社组)");
    QCOMPARE(counts.value(0), (QVariantList{36, 123, 8, 4, 3, 6}));
    QVERIFY(PasswordMatches(RolePasswords(db, "管理员").value(0), "Admin-1"));
    QVERIFY(PasswordMatches(RolePasswords(db, "一般用户").value(0), "User-2"));
    QCOMPARE(db.insertRow("人表", {{"姓名", "新来"}}), qint64(124));
    QCOMPARE(db.value("PRAGMA user_version").toInt(), kSchemaVersion);
  }

  void eventTablesByPrefix() {
    Database db(path());
    db.exec(QStringLiteral("CREATE TABLE 户事_修路 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 内容 TEXT)"));
    db.exec(QStringLiteral("CREATE TABLE 人事_救助 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 内容 TEXT)"));
    db.exec(QStringLiteral("CREATE TABLE 户事 (编号 INTEGER)"));
    QCOMPARE(EventTables(db, QStringLiteral("户事_")), QStringList{QStringLiteral("户事_修路")});
    QCOMPARE(EventTables(db, QStringLiteral("人事_")), QStringList{QStringLiteral("人事_救助")});
  }

  // A write of many rows names the keys of exactly the rows it wrote, for the history; a trigger or view
  // that another program put into the file cannot add a key to them.
  void writtenRowsAreNamedByTheWriteAlone() {
    Database db(path());
    db.exec(QStringLiteral("INSERT INTO 人表 (人号, 姓名, 在校情况, 更新时间) VALUES (5, '童', '小学一年级', '2026-06-01'), "
                           "(6, '少', '非在校学生', '2026-06-01'), (9, '童', '中学七年级', '2026-06-01')"));
    QCOMPARE(db.writeRows(QStringLiteral("UPDATE 人表 SET 电话号码 = ?"), QStringLiteral("人表"), QStringLiteral("姓名 = ?"), {QStringLiteral("1"), QStringLiteral("童")}),
             (QList<qint64>{5, 9}));
    QCOMPARE(db.value(QStringLiteral("SELECT group_concat(人号) FROM 人表 WHERE 电话号码 = '1'")).toString(), QStringLiteral("5,9"));

    const auto entries = [&] { return db.value(QStringLiteral("SELECT count(*) FROM 修改记录")).toInt(); };
    db.exec(QStringLiteral("CREATE TRIGGER 冒充 AFTER UPDATE ON 人表 BEGIN SELECT qv_written(999); END"));
    QVERIFY_THROWS_EXCEPTION(Error, AdvanceSchoolYear(db, QDate(2026, 9, 2)));
    QCOMPARE(db.value(QStringLiteral("SELECT group_concat(在校情况) FROM 人表 WHERE 人号 IN (5, 9)")).toString(), QStringLiteral("小学一年级,中学七年级"));
    QCOMPARE(entries(), 0);
    db.exec(QStringLiteral("DROP TRIGGER 冒充"));
    db.exec(QStringLiteral("CREATE VIEW 冒充 AS SELECT qv_written(999) AS k"));
    QVERIFY_THROWS_EXCEPTION(Error, db.rows(QStringLiteral("SELECT k FROM 冒充")));
    db.exec(QStringLiteral("DROP VIEW 冒充"));

    QCOMPARE(AdvanceSchoolYear(db, QDate(2026, 9, 2)), 2);
    QCOMPARE(db.value(QStringLiteral("SELECT 记录 FROM 修改记录")).toString(), QStringLiteral("5,9"));
    QCOMPARE(db.writeRows(QStringLiteral("DELETE FROM 人表"), QStringLiteral("人表"), QString()), (QList<qint64>{5, 6, 9}));
  }

  void transactionRollsBackUnlessCommitted() {
    Database db(path());
    {
      Transaction tx(db);
      db.exec(QStringLiteral("INSERT INTO 社组 (名称) VALUES ('一社')"));
    }
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 社组")).toInt(), 0);
    {
      Transaction tx(db);
      db.exec(QStringLiteral("INSERT INTO 社组 (名称) VALUES ('一社')"));
      tx.commit();
    }
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 社组")).toInt(), 1);

    // Inside another transaction, one is a savepoint: rolled back, it undoes its own writes only;
    // committed, its writes wait for the outer commit.
    {
      Transaction outer(db);
      db.exec(QStringLiteral("INSERT INTO 社组 (名称) VALUES ('二社')"));
      {
        Transaction inner(db);
        db.exec(QStringLiteral("INSERT INTO 社组 (名称) VALUES ('三社')"));
      }
      {
        Transaction inner(db);
        db.exec(QStringLiteral("INSERT INTO 社组 (名称) VALUES ('四社')"));
        inner.commit();
      }
      QVERIFY(db.inTransaction());
      outer.commit();
    }
    QCOMPARE(db.value(QStringLiteral("SELECT group_concat(名称) FROM 社组")).toString(), QStringLiteral("一社,二社,四社"));
  }

  void typedValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("expected");  // invalid: refused
    QTest::newRow("integer") << "12" << "number" << QVariant(12.0);
    QTest::newRow("decimal") << " 12.5 " << "number" << QVariant(12.5);
    QTest::newRow("leading point") << ".5" << "number" << QVariant(0.5);
    QTest::newRow("negative") << "-3" << "number" << QVariant(-3.0);
    QTest::newRow("empty number") << "" << "number" << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("exponent") << "1e3" << "number" << QVariant();
    QTest::newRow("comma") << "1,5" << "number" << QVariant();
    QTest::newRow("two points") << "1.2.3" << "number" << QVariant();
    QTest::newRow("dash date") << "2019-3-5" << "date" << QVariant("2019-03-05");
    QTest::newRow("slash date") << "2019/03/05" << "date" << QVariant("2019-03-05");
    QTest::newRow("dot date") << "2019.3.5" << "date" << QVariant("2019-03-05");
    QTest::newRow("mixed separators") << "2019-3/5" << "date" << QVariant();
    QTest::newRow("30 February") << "2019-2-30" << "date" << QVariant();
    QTest::newRow("two-digit year") << "19-3-5" << "date" << QVariant();
    QTest::newRow("stored form") << " 2019-03-05 " << "date" << QVariant("2019-03-05");
    QTest::newRow("stored form, 31 April") << "2019-04-31" << "date" << QVariant();
    QTest::newRow("stored form, month 13") << "2019-13-01" << "date" << QVariant();
    QTest::newRow("stored form, letter") << "2019-0a-01" << "date" << QVariant();
    QTest::newRow("stored form, full-width digit") << "2019-0３-01" << "date" << QVariant();
    QTest::newRow("early year") << "0999-01-02" << "date" << QVariant("0999-01-02");
  }
  void typedValues() {
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QVariant, expected);
    auto convert = [&] {
      return kind == "number" ? NumberFromText(text, QStringLiteral("地亩数")) : DateFromText(text, QStringLiteral("迁入时间"));
    };
    if (!expected.isValid()) {
      try {
        convert();
        QFAIL("accepted");
      } catch (const Error& e) {
        QVERIFY(e.text().contains(text) && e.text().contains(kind == "number" ? "地亩数" : "迁入时间"));
      }
    } else if (expected.isNull()) {
      QVERIFY(convert().isNull());
    } else {
      QCOMPARE(convert(), expected);
    }
  }

  // Every number shows in its shortest plain decimal form, and the shown text reads back to the same value.
  void numbersRoundTrip_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("hundred thousand") << 100000.0 << "100000";
    QTest::newRow("ten thousandth") << 0.0001 << "0.0001";
    QTest::newRow("money") << 1234567.89 << "1234567.89";
    QTest::newRow("half") << 12.5 << "12.5";
    QTest::newRow("negative") << -3.25 << "-3.25";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("1e15") << 1e15 << "1000000000000000";
    QTest::newRow("1e-5") << 0.00001 << "0.00001";
    QTest::newRow("identity number") << 630102199001011000.0 << "630102199001011000";
    QTest::newRow("float noise") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("1e-7") << 1e-7 << "0.0000001";
  }
  void numbersRoundTrip() {
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(DisplayText(QVariant(value)), shown);
    QCOMPARE(NumberFromText(shown, QStringLiteral("地亩数")).toDouble(), value);
  }

  void displayText() {
    QCOMPARE(DisplayText(QVariant(12.0)), QStringLiteral("12"));
    QCOMPARE(DisplayText(QVariant(0.1 + 0.2)), QStringLiteral("0.30000000000000004"));
    QCOMPARE(DisplayText(QVariant(2.5)), QStringLiteral("2.5"));
    QCOMPARE(DisplayText(QVariant()), QString());
    QCOMPARE(DisplayText(QVariant(QStringLiteral("2019-03-05"))), QStringLiteral("2019-03-05"));
  }

  // The rule of identity numbers on 15 December 2026: the verdict, and for a sound number its birth
  // date and sex.
  void identityNumbers_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QString>("sex");
    QTest::newRow("valid, X") << "11010519491231002X" << "" << QDate(1949, 12, 31) << "女";
    QTest::newRow("valid, x") << "11010519491231002x" << "" << QDate(1949, 12, 31) << "女";
    QTest::newRow("valid, male") << "110105199003071239" << "" << QDate(1990, 3, 7) << "男";
    QTest::newRow("born today") << "110105202612150017" << "" << QDate(2026, 12, 15) << "男";
    QTest::newRow("15 digits") << "110105491231002" << "" << QDate(1949, 12, 31) << "女";
    QTest::newRow("wrong check digit") << "110105194912310021" << "身份证号校验位不正确：第18位应为“X”，现为“1”。" << QDate() << "";
    QTest::newRow("30 February") << "11010519900230001X" << "身份证号中的出生日期“19900230”不是真实的日期。" << QDate() << "";
    QTest::newRow("30 February, 15 digits") << "110105900230001" << "身份证号中的出生日期“19900230”不是真实的日期。" << QDate() << "";
    QTest::newRow("tomorrow") << "110105202612160012" << "身份证号中的出生日期2026-12-16晚于今天。" << QDate() << "";
    QTest::newRow("future") << "110101203001010014" << "身份证号中的出生日期2030-01-01晚于今天。" << QDate() << "";
    QTest::newRow("letter") << "11010519491231A02X" << "身份证号第15位“A”不是数字。" << QDate() << "";
    QTest::newRow("X not last") << "1101051949123100X2" << "身份证号第17位“X”不是数字。" << QDate() << "";
    QTest::newRow("last neither digit nor X") << "11010519491231002Y" << "身份证号第18位“Y”应为数字或X。" << QDate() << "";
    QTest::newRow("full-width digit") << "11010519491231002１" << "身份证号第18位“１”应为数字或X。" << QDate() << "";
    QTest::newRow("blank inside") << "110105 19491231002" << "身份证号第7位“ ”不是数字。" << QDate() << "";
    QTest::newRow("blanks around") << " 11010519491231002X " << "身份证号应为18位（旧证为15位），现为20位。" << QDate() << "";
    QTest::newRow("17 digits") << "11010519491231002" << "身份证号应为18位（旧证为15位），现为17位。" << QDate() << "";
    QTest::newRow("empty") << "" << "身份证号应为18位（旧证为15位），现为0位。" << QDate() << "";
  }
  void identityNumbers() {
    QFETCH(QString, number);
    QFETCH(QString, problem);
    QFETCH(QDate, birth);
    QFETCH(QString, sex);
    const QDate today(2026, 12, 15);
    QCOMPARE(IdentityProblem(number, today), problem);
    const std::optional<IdentityFacts> facts = ReadIdentity(number, today);
    QCOMPARE(facts.has_value(), problem.isEmpty());
    if (!facts) return;
    QCOMPARE(facts->birth, birth);
    QCOMPARE(facts->sex, sex);
    // The sex it tells against the sex recorded: the same, the other, none recorded.
    QCOMPARE(IdentitySexProblem(number, sex, today), QString());
    const QString other = sex == QStringLiteral("男") ? QStringLiteral("女") : QStringLiteral("男");
    QCOMPARE(IdentitySexProblem(number, other, today), QStringLiteral("身份证号表明性别为%1，与性别“%2”不符。").arg(sex, other));
    QCOMPARE(IdentitySexProblem(number, QString(), today), QString());
  }

  // Full years of age: the birthday itself counts, 29 February turns a year older on 1 March.
  void ageOnADay() {
    QCOMPARE(AgeOn(QDate(2006, 12, 15), QDate(2026, 12, 15)), 20);
    QCOMPARE(AgeOn(QDate(2006, 12, 16), QDate(2026, 12, 15)), 19);
    QCOMPARE(AgeOn(QDate(2008, 2, 29), QDate(2026, 2, 28)), 17);
    QCOMPARE(AgeOn(QDate(2008, 2, 29), QDate(2026, 3, 1)), 18);
  }
};

QORVALE_TEST_MAIN(TestDatabase)
#include "test_database.moc"
