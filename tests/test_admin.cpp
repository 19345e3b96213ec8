#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "data/passwordhash.h"
#include "data/provisioning.h"
#include "data/checks.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/migration.h"
#include "data/photos.h"
#include "data/users.h"
#include "testsupport.h"

// The starter-database tool, run as a program.
class TestAdmin : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;

  static QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin"); }

  static int run(const QStringList& args, QString* out = nullptr, QString* err = nullptr, const QByteArray& input = {}) {
    QProcess p;
    p.start(tool(), args);
    p.waitForStarted(10000);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

 private Q_SLOTS:
  void newDatabaseWithPrintedPasswords() {
    const QString path = tmp.filePath(QStringLiteral("a.dw"));
    QString out;
    QCOMPARE(run({QStringLiteral("newdb"), path}, &out), 0);
    const auto admin = QRegularExpression(QStringLiteral("管理员密码：(\\S+)")).match(out);
    const auto user = QRegularExpression(QStringLiteral("一般用户密码：(\\S+)")).match(out);
    QVERIFY2(admin.hasMatch() && user.hasMatch(), qPrintable(out));
    QVERIFY(admin.captured(1) != user.captured(1));
    Database db(path);
    const QString stored = RolePasswords(db, QStringLiteral("管理员")).value(0);
    QVERIFY(IsPasswordHash(stored) && PasswordMatches(stored, admin.captured(1)));
    QVERIFY(PasswordMatches(RolePasswords(db, QStringLiteral("一般用户")).value(0), user.captured(1)));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 人表")).toInt(), 0);
    QVERIFY(!stored.contains(admin.captured(1)));

    // Never over an existing file.
    QString err;
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QVERIFY(run({QStringLiteral("newdb"), path}, nullptr, &err) != 0);
    QVERIFY(err.contains(QStringLiteral("已经存在")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
  }

  void demoDataWithGivenPasswords() {
    const QString path = tmp.filePath(QStringLiteral("demo.dw"));
    QString out;
    QCOMPARE(run({QStringLiteral("newdb"), path, QStringLiteral("--admin-password"), QStringLiteral("a1"),
                  QStringLiteral("--user-password"), QStringLiteral("u1"), QStringLiteral("--demo")},
                 &out),
             0);
    QVERIFY(!out.contains(QStringLiteral("密码：")));
    Database db(path);
    QVERIFY(PasswordMatches(RolePasswords(db, QStringLiteral("管理员")).value(0), QStringLiteral("a1")));
    QVERIFY(db.value(QStringLiteral("SELECT count(*) FROM 社组")).toInt() >= 3);
    const int households = db.value(QStringLiteral("SELECT count(*) FROM 户表")).toInt();
    QVERIFY(households >= 24);
    // Every household has exactly one head, and 户表 holds the head's name and number.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 户表 h JOIN 人表 p ON p.户号 = h.户号 AND p.与户主关系 = '户主' "
                                     "AND p.姓名 = h.姓名 AND p.身份证号 = h.身份证号")).toInt(),
             households);
    QVERIFY(db.value(QStringLiteral("SELECT count(DISTINCT 在校情况) FROM 人表 WHERE 在校情况 <> '非在校学生'")).toInt() >= 3);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 人表 WHERE length(身份证号) <> 18")).toInt(), 0);
    // The register check finds nothing to mend in the demonstration village.
    QStringList faults;
    for (const Finding& f : CheckRegister(db, Clock().today())) faults.append(f.kind + f.name + f.detail);
    QCOMPARE(faults, QStringList());
    for (const char* t : {"zj", "capital", "bwl"})
      QVERIFY2(db.value(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(t))).toInt() > 0, t);
  }

  // The passwords read from standard input, one a line, never from the process list.
  void passwordsFromStandardInput() {
    const QString path = tmp.filePath(QStringLiteral("stdin.dw"));
    QProcess p;
    p.start(tool(), {QStringLiteral("newdb"), path, QStringLiteral("--passwords-from-stdin")});
    QVERIFY(p.waitForStarted());
    p.write("管理-秘密\nuser secret 2\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("密码：")));
    Database db(path);
    QVERIFY(PasswordMatches(RolePasswords(db, QStringLiteral("管理员")).value(0), QStringLiteral("管理-秘密")));
    QVERIFY(PasswordMatches(RolePasswords(db, QStringLiteral("一般用户")).value(0), QStringLiteral("user secret 2")));
    // One line only: refused, nothing made.
    const QString half = tmp.filePath(QStringLiteral("half.dw"));
    p.start(tool(), {QStringLiteral("newdb"), half, QStringLiteral("--passwords-from-stdin")});
    QVERIFY(p.waitForStarted());
    p.write("only-one\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(!QFile::exists(half));
  }

  // Killed at any moment, the tool leaves either no file or a whole database that both roles can use.
  void killedLeavesNothingOrAWholeDatabase() {
    for (int ms : {0, 30, 150, 400, 700, 1000, 1400, 2000}) {
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("mysj.dw"));
      QProcess p;
      p.start(tool(), {QStringLiteral("newdb"), path, QStringLiteral("--demo")});
      QVERIFY(p.waitForStarted());
      QTest::qWait(ms);
      p.kill();
      p.waitForFinished(10000);
      if (!QFile::exists(path)) continue;
      Database db(path);
      QCOMPARE(db.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
      QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 用户")).toInt(), 2);
    }
  }

  // A link where the database would go is not the tool's to remove, even when it points nowhere; a
  // missing folder is said as such.
  void danglingLinkAndMissingFolder() {
    const QString link = tmp.filePath(QStringLiteral("link.dw"));
    QVERIFY(QFile::link(tmp.filePath(QStringLiteral("nowhere/mysj.dw")), link));
    QString err;
    QCOMPARE(run({QStringLiteral("newdb"), link}, nullptr, &err), 1);
    QVERIFY(err.contains(QStringLiteral("已经存在")));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(run({QStringLiteral("newdb"), tmp.filePath(QStringLiteral("nowhere/mysj.dw"))}, nullptr, &err), 1);
    QVERIFY2(err.contains(QStringLiteral("不存在")), qPrintable(err));
    // Nothing of the attempts is left behind.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral("新建")),
             QStringList());
  }

  // The tool says what it did, and on failure what was kept; its exit code says which.
  void exportAndImportSayWhatTheyDid() {
    TestEnv env;
    env.db->exec("INSERT INTO 户表 (社号, 户号, 地亩数) VALUES ('一社', '1', 1), ('一社', '2', 2), ('一社', '3', 3)");
    const QString file = tmp.filePath(QStringLiteral("h.xls"));
    QString out, err;
    const QString db = env.registerArgument();
    QCOMPARE(run({QStringLiteral("export"), db, QStringLiteral("户表"), file}, &out, nullptr, env.adminInput()), 0);
    QCOMPARE(out.trimmed(), QStringLiteral("导出 3 行到 %1").arg(file));
    // The sheet's three household numbers are the register's: without a choice nothing is imported;
    // skipped, none; imported all the same, three.
    QCOMPARE(run({QStringLiteral("import"), db, QStringLiteral("户表"), file}, &out, &err, env.adminInput()), 1);
    QVERIFY2(err.startsWith(QStringLiteral("没有导入：要导入的表中，户号已在系统中的有3行，在表中重复出现的有0行")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("--duplicates skip")), qPrintable(err));
    QCOMPARE(env.db->value(QStringLiteral("SELECT count(*) FROM 户表")).toInt(), 3);
    QCOMPARE(run({QStringLiteral("import"), db, QStringLiteral("户表"), file, QStringLiteral("--duplicates"), QStringLiteral("skip")}, &out,
                 nullptr, env.adminInput()),
             0);
    QVERIFY2(out.contains(QStringLiteral("导入 0 行；户号已在系统中的3行、在表中重复的0行已跳过，没有导入。")), qPrintable(out));
    QCOMPARE(env.db->value(QStringLiteral("SELECT count(*) FROM 户表")).toInt(), 3);
    QCOMPARE(run({QStringLiteral("import"), db, QStringLiteral("户表"), file, QStringLiteral("--duplicates"), QStringLiteral("import")}, &out,
                 nullptr, env.adminInput()),
             0);
    QVERIFY2(out.contains(QStringLiteral("导入 3 行；户号已在系统中的3行、在表中重复的0行照样导入了。")), qPrintable(out));
    QCOMPARE(run({QStringLiteral("import"), db, QStringLiteral("户表"), file, QStringLiteral("--duplicates"), QStringLiteral("maybe")}, &out,
                 &err, env.adminInput()),
             2);
    // The third row breaks a rule of the table: two kept, the tool says so and fails.
    env.db->exec("UPDATE 户表 SET 地亩数 = NULL");
    if (env.server) {
      // Planted by the server's owner: the village's accounts can make no trigger.
      const std::unique_ptr<Database> owner = Superuser(*env.server);
      owner->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '不收'; END $$");
      owner->exec("CREATE TRIGGER refuse BEFORE INSERT ON 户表 FOR EACH ROW WHEN (NEW.户号 = '3') EXECUTE FUNCTION refuse()");
    } else {
      env.db->exec("CREATE TRIGGER refuse BEFORE INSERT ON 户表 WHEN NEW.户号 = '3' BEGIN SELECT RAISE(ABORT, '不收'); END");
    }
    QCOMPARE(run({QStringLiteral("import"), db, QStringLiteral("户表"), file, QStringLiteral("--duplicates"), QStringLiteral("import")}, &out,
                 &err, env.adminInput()),
             1);
    QVERIFY2(err.contains(QStringLiteral("已导入前2行")), qPrintable(err));
    QCOMPARE(env.db->value(QStringLiteral("SELECT count(*) FROM 户表")).toInt(), 8);
  }

  // On a server: the tool makes a village whose accounts take the passwords given, and refuses to make
  // it twice, leaving it as it was.
  void newVillageOnAServer() {
    const std::optional<ServerSettings> server = TestServer();
    if (!server) QSKIP("只关乎数据库服务器");
    const QStringList args = {QStringLiteral("newvillage"), QStringLiteral("--host"), server->host, QStringLiteral("--database"),
                              server->database, QStringLiteral("--village"), server->village, QStringLiteral("--owner"),
                              QStringLiteral("qorvale_test"), QStringLiteral("--demo")};
    const QByteArray passwords = "qorvale-test-owner\nAdmin-1\nUser-2\n";
    QString out, err;
    QCOMPARE(run(args, &out, &err, passwords), 0);
    QVERIFY2(out.contains(QStringLiteral("village=%1").arg(server->village)), qPrintable(out));
    Database db(*server);
    QVERIFY(!db.logIn(QStringLiteral("管理员"), QStringLiteral("User-2")));
    QVERIFY(db.logIn(QStringLiteral("一般用户"), QStringLiteral("User-2")));
    QVERIFY(db.logIn(QStringLiteral("管理员"), QStringLiteral("Admin-1")));
    const int persons = db.value(QStringLiteral("SELECT count(*) FROM 人表")).toInt();
    QVERIFY(persons > 0);
    QCOMPARE(run(args, &out, &err, passwords), 1);
    QVERIFY2(err.contains(QStringLiteral("已经有村")), qPrintable(err));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 人表")).toInt(), persons);
    // A wrong password of the account that makes villages: refused, nothing made.
    QStringList other = args;
    other[6] = server->village + QStringLiteral("x");
    QCOMPARE(run(other, &out, &err, "wrong\nA\nB\n"), 1);
    QVERIFY2(err.contains(QStringLiteral("密码")), qPrintable(err));
  }

  // A program folder moves onto a server: the check names every fault at once and moves nothing; then
  // the records with their numbers and counters, compared, the ini written, the file renamed, the
  // photos stored. A second run is refused; migrate-photos stores what the server lacks.
  void migrateAFolderOntoAServer() {
    TestEnv elsewhere;  // another village of the server, with a person of its own
    if (!elsewhere.server) QSKIP("只关乎数据库服务器");
    elsewhere.db->exec("INSERT INTO 人表 (户号, 姓名, 身份证号) VALUES ('9', '他', '11010519491231002X')");
    // A township over the server's villages holds that number too, and is no village.
    ServerSettings township = *TestServer();
    township.user = "qorvale_test";
    CreateTownship(township, "qorvale-test-owner", "Admin-1", "User-2", "汇总");
    ServerSettings target = *TestServer();
    QTemporaryDir folder;
    const QString file = folder.filePath("mysj.dw");
    MakeTestDatabase(file);
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    {
      Database db(file);
      db.exec("INSERT INTO 户表 (社号, 户号, 姓名) VALUES ('一社', '101', '甲'), ('一社', '101', '甲甲'), ('二社', '201', '丁')");
      db.exec("INSERT INTO 人表 (社号, 户号, 姓名, 与户主关系, 身份证号, 更新时间) VALUES ('一社', '101', '甲', '户主', '11010519491231002x', '2026-01-02'), "
              "('一社', '101', '乙', '户主', NULL, NULL), ('一社', '301', '丙', '子', NULL, NULL), ('二社', '201', '丁', '户主', NULL, NULL)");
      db.exec("DELETE FROM 人表 WHERE 姓名 = '丁'");  // number 4 was given
      db.exec("UPDATE 人表 SET 备注 = ? WHERE 姓名 = '丙'", {nul});
      db.exec("UPDATE 人表 SET 迁入时间 = '0000-02-29' WHERE 姓名 = '乙'");
      db.exec("INSERT INTO zj (金额, 类型, 时间) VALUES (0.1, '上级拨款', '2026-01-02')");
      CreateEventTable(db, kHouseholdEvents, "走访", {"事由"});
      db.exec("INSERT INTO 户事_走访 (事由) VALUES ('看望')");
      CreateEventTable(db, kPersonEvents, QString(22, QChar(0x957f)), {"事由"});
    }
    auto put = [&](const QString& path, const QByteArray& bytes) {
      QDir().mkpath(QFileInfo(folder.filePath(path)).absolutePath());
      QFile f(folder.filePath(path));
      QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    };
    put("zp/1/个人照片.jpg", "portrait");
    put("hszp/户事_走访/1/事前照片.jpg", "before");
    put("zp/说明.txt", "not a photo of anybody");
    const QStringList args = {"migrate", folder.path(), "--host", target.host, "--database", target.database, "--village", target.village,
                              "--name", "东山村", "--owner", "qorvale_test"};
    const QByteArray passwords = "qorvale-test-owner\nAdmin-1\nUser-2\n";
    QString out, err;
    QCOMPARE(run(args, &out, &err, passwords), 1);
    for (const char* said : {"含有服务器不能保存的空字符", "的名称在服务器上不能使用", "服务器不能保存的日期", "没有迁移任何数据"})
      QVERIFY2(err.contains(QString::fromUtf8(said)), qPrintable(err));
    QVERIFY(!ReadServerSettings(folder.path()));
    const std::unique_ptr<Database> super = Superuser(target);
    Database& owner = *super;
    QVERIFY(owner.rows("SELECT 1 FROM pg_namespace WHERE nspname = ?", {target.village}).isEmpty());
    // Copied all the same, the server refuses a row of it: the village is not there afterwards.
    {
      Database db(file);
      db.exec("UPDATE 人表 SET 备注 = 'ab' WHERE 姓名 = '丙'");
    }
    {
      ServerSettings o = target;
      o.user = "qorvale_test";
      QVERIFY_THROWS_EXCEPTION(Error, MigrateRecords(folder.path(), o, "qorvale-test-owner", "Admin-1", "User-2", "东山村"));
    }
    QVERIFY(owner.rows("SELECT 1 FROM pg_namespace WHERE nspname = ?", {target.village}).isEmpty());
    QVERIFY(owner.rows("SELECT 1 FROM pg_roles WHERE rolname = ?", {target.serverRole("管理员")}).isEmpty());
    {
      Database db(file);
      db.exec("UPDATE 人表 SET 迁入时间 = NULL WHERE 姓名 = '乙'");
      QVERIFY(DropEventTable(db, kPersonEvents, kPersonEvents + QString(22, QChar(0x957f))));
      // Two entries of the file's history, which moves with the records.
      QVERIFY(db.updateRow("人表", 2, {{"婚姻状况", "已婚"}}));
      QVERIFY(db.updateRow("人表", 2, {{"婚姻状况", QVariant()}}));
    }
    QCOMPARE(run(args, &out, &err, passwords), 0);
    for (const QString& said : {QStringLiteral("注意：户号“101”有2户。"), QStringLiteral("注意：1人的户号在户表中没有这一户。"),
                                QStringLiteral("注意：户号“101”有2个户主。"),
                                QStringLiteral("注意：身份证号 11010519491231002X 已在村“%1”登记。").arg(elsewhere.server->village),
                                QStringLiteral("照片：新存入 2 张，服务器上已有 0 张。")})
      QVERIFY2(out.contains(said), qPrintable(out + err));
    QVERIFY2(!out.contains(township.village), qPrintable(out));
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(QFileInfo::exists(file + ".已迁移-" + QDate::currentDate().toString("yyyyMMdd")));
    QCOMPARE(ReadServerSettings(folder.path())->village, target.village);
    Database village(*ReadServerSettings(folder.path()));
    QVERIFY(village.logIn("管理员", "Admin-1"));
    QCOMPARE(Joined(village, "SELECT 人号 || 姓名 || coalesce(备注, '') FROM 人表 ORDER BY 人号"), QStringLiteral("1甲,2乙,3丙ab"));
    QCOMPARE(village.value("SELECT 金额 FROM zj").toDouble(), 0.1);
    // The file's history first, then the server's own entry of each table's records moved.
    QCOMPARE(Joined(village, "SELECT 表名 || 操作 || 说明 || 条数 || 记录 FROM 修改记录 WHERE 表名 IN ('人表', 'zj') ORDER BY 编号"),
             QStringLiteral("人表修改12,人表修改12,人表增加迁入服务器31-3,zj增加迁入服务器11"));
    QCOMPARE(Joined(village, "SELECT 编号 || 事由 FROM 户事_走访"), QStringLiteral("1看望"));
    QCOMPARE(village.insertRow("人表", {{"姓名", "戊"}}), qint64(5));
    QCOMPARE(PhotoAlbum(village, QString(), "hszp", "户事_走访/1").read("事前照片.jpg"), QByteArray("before"));
    QCOMPARE(owner.value("SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = ?", {target.village}).toString(),
             QStringLiteral("东山村"));
    // Never twice; the photo pass again stores only what the server lacks.
    QCOMPARE(run(args, &out, &err, passwords), 1);
    PhotoAlbum(village, QString(), "zp", "1").remove("个人照片.jpg");
    QCOMPARE(run({"migrate-photos", folder.path()}, &out, &err, "Admin-1\n"), 0);
    QVERIFY2(out.contains(QStringLiteral("照片：新存入 1 张，服务器上已有 1 张。")), qPrintable(out + err));
    QCOMPARE(PhotoAlbum(village, QString(), "zp", "1").read("个人照片.jpg"), QByteArray("portrait"));
  }

  // A move whose records were committed but whose folder was not switched over (here: qorvale.ini cannot
  // be written, a folder stands in its place) says that the records are on the server, prints the ini and
  // what is left to do; run again, it finishes. A photo that is a link to /dev/zero is named and skipped.
  void migrateThatStoppedIsFinished() {
    const std::optional<ServerSettings> server = TestServer();
    if (!server) QSKIP("只关乎数据库服务器");
    const ServerSettings target = *server;
    QTemporaryDir folder;
    const QString file = folder.filePath("mysj.dw");
    MakeTestDatabase(file);
    {
      Database db(file);
      db.exec("INSERT INTO 人表 (姓名) VALUES ('甲')");
    }
    QDir().mkpath(folder.filePath("zp/1"));
    QFile photo(folder.filePath("zp/1/个人照片.jpg"));
    QVERIFY(photo.open(QIODevice::WriteOnly) && photo.write("portrait") == 8);
    photo.close();
    QVERIFY(QFile::link("/dev/zero", folder.filePath("zp/1/银行卡.jpg")));
    ServerSettings owner = target;
    owner.user = "qorvale_test";
    MigrateRecords(folder.path(), owner, "qorvale-test-owner", "Admin-1", "User-2", "东山村");
    QVERIFY(QDir().mkdir(folder.filePath("qorvale.ini")));
    const QStringList args = {"migrate", folder.path(), "--host", target.host, "--database", target.database, "--village", target.village,
                              "--name", "东山村", "--owner", "qorvale_test"};
    const QByteArray passwords = "qorvale-test-owner\nAdmin-1\nUser-2\n";
    QString out, err;
    QCOMPARE(run(args, &out, &err, passwords), 1);
    QVERIFY2(out.contains(QStringLiteral("已有这个程序文件夹的全部数据（上次迁移没有做完）")), qPrintable(out + err));
    for (const QString& said : {QStringLiteral("数据已经迁移到服务器上的村“%1”，核对无误，但这个程序文件夹还没有改用服务器").arg(target.village),
                                QStringLiteral("village=%1").arg(target.village), QStringLiteral("qorvale-admin migrate-photos")})
      QVERIFY2(err.contains(said), qPrintable(err));
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(QDir().rmdir(folder.filePath("qorvale.ini")));
    QCOMPARE(run(args, &out, &err, passwords), 1);
    QVERIFY2(out.contains(QStringLiteral("照片：新存入 1 张")), qPrintable(out + err));
    QVERIFY2(err.contains(QStringLiteral("银行卡.jpg”是链接，没有存入")), qPrintable(err));
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(ReadServerSettings(folder.path())->village, target.village);
    Database village(*ReadServerSettings(folder.path()));
    QVERIFY(village.logIn("管理员", "Admin-1"));
    QCOMPARE(Joined(village, "SELECT 姓名 FROM 人表"), QStringLiteral("甲"));
    QCOMPARE(PhotoAlbum(village, QString(), "zp", "1").names(), QStringList{"个人照片.jpg"});
  }

  void badArguments() {
    QCOMPARE(run({}), 2);
    QCOMPARE(run({QStringLiteral("newdb")}), 2);
    QCOMPARE(run({QStringLiteral("newdb"), tmp.filePath("x.dw"), QStringLiteral("--bogus")}), 2);
    QVERIFY(!QFile::exists(tmp.filePath("x.dw")));
  }
};

QORVALE_TEST_MAIN(TestAdmin)
#include "test_admin.moc"
