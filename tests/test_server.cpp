#include <chrono>
#include <thread>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTabBar>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTcpServer>

#include "app/DL.h"
#include "app/MAIN.h"
#include "app/backup.h"
#include "archives/hcx.h"
#include "archives/rcx.h"
#include "archives/rgl.h"
#include "archives/sjjc.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/ledger.h"
#include "data/memos.h"
#include "data/persons.h"
#include "data/photos.h"
#include "data/provisioning.h"
#include "data/transfer.h"
#include "data/users.h"
#include "data/passwordhash.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"
#include "widgets/statchart.h"

// What the server mode adds: its settings, and a server's failures in the user's words. The tests that
// need the server run in the run on PostgreSQL; the others in both runs.
class TestServerMode : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;

  void writeIni(const QByteArray& text) {
    QFile f(tmp.filePath("qorvale.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  // `qorvale-admin upgrade-village` run on the village by the server's owner; what it said.
  static QString upgrade(const ServerSettings& village, int* code, QString* errors) {
    const QStringList args = {"upgrade-village", "--host", village.host, "--database", village.database, "--village", village.village, "--owner", "qorvale_test"};
    const QByteArray input = qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner")).toUtf8() + "\n";
    return RunProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin"), args, code, 60000, input, errors);
  }
  // A village of one person with a photo, backed up by the admin tool.
  static void backUpAPerson(TestEnv& env) {
    env.db->exec("INSERT INTO 人表 (户号, 姓名) VALUES ('101', '甲')");
    PhotoAlbum(*env.db, env.dir(), "zp", "1").write("个人照片.jpg", "portrait");
    int code = -1;
    RunProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin"), {"backup", env.dir()}, &code, 60000,
               QByteArray(TestEnv::kAdminPassword) + "\n");
    QCOMPARE(code, 0);
  }

 private Q_SLOTS:
  void settingsFromTheIni_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("error");  // a part of the message; empty: read
    QTest::newRow("whole") << QByteArray("[server]\nhost=/run/pg\nport=6543\ndatabase=qorvale\nvillage=v0815\nsslmode=verify-full\nsslrootcert=ca.crt\n") << "";
    QTest::newRow("no host") << QByteArray("[server]\ndatabase=qorvale\nvillage=v0815\n") << "缺少“host”";
    QTest::newRow("no village") << QByteArray("[server]\nhost=h\ndatabase=qorvale\n") << "缺少“village”";
    QTest::newRow("a password") << QByteArray("[server]\nhost=h\ndatabase=d\nvillage=v\npassword=secret\n") << "不能保存密码";
    QTest::newRow("village code") << QByteArray("[server]\nhost=h\ndatabase=d\nvillage=V-1\n") << "村代码“V-1”不能使用";
    QTest::newRow("port") << QByteArray("[server]\nhost=h\ndatabase=d\nvillage=v\nport=abc\n") << "不是端口号";
    QTest::newRow("sslmode") << QByteArray("[server]\nhost=h\ndatabase=d\nvillage=v\nsslmode=maybe\n") << "sslmode“maybe”无效";
    QTest::newRow("with comments") << QByteArray("; the township's server\n[server]\nhost=/run/pg   ; its socket\nport=6543\ndatabase=qorvale\n"
                                                 "village=v0815\nsslmode=verify-full\nsslrootcert=\"ca.crt\"\n") << "";
    QTest::newRow("a key twice") << QByteArray("[server]\nhost=h\ndatabase=d\nvillage=v\nhost=other\n") << "第5行：“host”出现了两次";
    QTest::newRow("a section twice") << QByteArray("[server]\nhost=h\n[server]\ndatabase=d\nvillage=v\n") << "第3行：节 [server] 出现了两次";
    QTest::newRow("no value form") << QByteArray("[server]\nhost\n") << "第2行不是“名称=值”的格式";
  }

  // What migrate writes into qorvale.ini is read back as written, whatever the values hold.
  void iniRoundTrip() {
    ServerSettings s;
    s.host = QStringLiteral("db, \"主\"; 服务器 ");
    s.port = 6543;
    s.database = QStringLiteral("a;b");
    s.village = QStringLiteral("v0815");
    s.sslmode = QStringLiteral("verify-full");
    s.sslrootcert = QStringLiteral("/etc/镇 CA\\ca,1.crt");
    writeIni(ServerIniText(s).toUtf8());
    const std::optional<ServerSettings> read = ReadServerSettings(tmp.path());
    QVERIFY(read);
    QCOMPARE(read->host, s.host);
    QCOMPARE(read->port, 6543);
    QCOMPARE(read->database, s.database);
    QCOMPARE(read->village, s.village);
    QCOMPARE(read->sslmode, s.sslmode);
    QCOMPARE(read->sslrootcert, s.sslrootcert);
  }

  // A qorvale.ini that is a link (dangling or not) or a folder is an error naming it, never a reason to
  // use the database file instead.
  void iniThatIsNoFile() {
    const QString ini = tmp.filePath("qorvale.ini");
    QFile::remove(ini);
    for (const QString& kind : {QStringLiteral("链接"), QStringLiteral("文件夹")}) {
      if (kind == QStringLiteral("链接")) QVERIFY(QFile::link(tmp.filePath("nowhere.ini"), ini));
      else QVERIFY(QDir().mkdir(ini));
      try {
        ReadServerSettings(tmp.path());
        QFAIL("read");
      } catch (const Error& e) {
        QCOMPARE(e.text(), QStringLiteral("“%1”是%2，不是设置文件。请删去它，或换成普通文件。").arg(QDir::toNativeSeparators(ini), kind));
      }
      if (kind == QStringLiteral("链接")) QFile::remove(ini);
      else QDir().rmdir(ini);
    }
  }
  void settingsFromTheIni() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, error);
    writeIni(ini);
    try {
      const std::optional<ServerSettings> s = ReadServerSettings(tmp.path());
      QVERIFY2(error.isEmpty(), "read");
      QVERIFY(s);
      QCOMPARE(s->host, QStringLiteral("/run/pg"));
      QCOMPARE(s->port, 6543);
      QCOMPARE(s->village, QStringLiteral("v0815"));
      QCOMPARE(s->serverRole(QStringLiteral("一般用户")), QStringLiteral("v0815_一般用户"));
      QCOMPARE(s->sslrootcert, tmp.filePath("ca.crt"));  // beside the program
      QVERIFY(s->user.isEmpty());
    } catch (const Error& e) {
      QVERIFY2(!error.isEmpty() && e.text().contains(error), qPrintable(e.text()));
      QVERIFY(e.text().contains(QStringLiteral("qorvale.ini")));
    }
  }

  void noIniMeansTheFile() {
    QFile::remove(tmp.filePath("qorvale.ini"));
    QVERIFY(!ReadServerSettings(tmp.path()));
  }

  void unreachableServer() {
    ServerSettings s;
    s.host = tmp.filePath("no-server-here");
    s.database = QStringLiteral("qorvale");
    s.village = QStringLiteral("v1");
    Database db(s);
    try {
      db.logIn(QStringLiteral("管理员"), QStringLiteral("x"));
      QFAIL("connected");
    } catch (const Error& e) {
      QVERIFY2(e.text().startsWith(QStringLiteral("无法连接到数据库服务器")), qPrintable(e.text()));
    }
    QVERIFY(!db.isOpen());
  }

  // Money comes back in whole fen, halves away from zero, on either engine; 0.1 stays 0.1.
  void moneyInWholeFen() {
    TestEnv env;
    env.db->exec("INSERT INTO zj (金额, 类型, 时间) VALUES (0.125, '上级拨款', '2026-01-02'), (0.1, '上级拨款', '2026-01-03'), "
                 "(-0.005, '电费', '2026-01-04')");
    const LedgerTotals t = TotalsOf(*env.db);
    QCOMPARE(t.income.value_or(-1), qint64(13 + 10));
    QCOMPARE(t.spending.value_or(-1), qint64(1));
    QCOMPARE(env.db->value("SELECT 金额 FROM zj WHERE 类型 = '上级拨款' AND 时间 = '2026-01-03'").toDouble(), 0.1);
  }

  // The rights are the server's: each village's two accounts against a table of operations, every
  // refusal in the user's words. What the filling of a new village makes (an event table) is the
  // village's own, so its 管理员 works in it and can drop it, and its 一般用户 cannot reach it.
  void rightsAreTheServers() {
    std::optional<ServerSettings> village = TestServer(), other = TestServer();
    if (!village) QSKIP("只关乎数据库服务器");
    const QString password = qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner"));
    for (const ServerSettings& made : {*village, *other}) {
      ServerSettings owner = made;
      owner.user = QStringLiteral("qorvale_test");
      CreateVillage(owner, password, "Admin-1", "User-2", [](Database& db) {
        CreateEventTable(db, kHouseholdEvents, "走访", {"日期"});
        db.exec("INSERT INTO bwl (标题, 内容, 日期, 人员) VALUES ('管', '理', '2026-01-02', '管理员')");
        db.exec("INSERT INTO 人表 (户号, 姓名, 在校情况, 更新时间) VALUES ('1', '甲', '小学一年级', '2026-01-02')");
      });
    }
    Database admin(*village), user(*village);
    QVERIFY(admin.logIn("管理员", "Admin-1"));
    QVERIFY(user.logIn("一般用户", "User-2"));
    // The administrator's memos stay out of the ordinary role's reach.
    QCOMPARE(user.value("SELECT count(*) FROM bwl").toInt(), 0);
    QCOMPARE(admin.value("SELECT count(*) FROM bwl").toInt(), 1);
    struct Case {
      const char* sql;
      bool admin, user;
    };
    const QString elsewhere = QStringLiteral("SELECT count(*) FROM %1.人表").arg(other->village);
    const QString advance = QStringLiteral("SELECT qv_advance_school_year('%1')").arg(QDate::currentDate().toString(Qt::ISODate));
    const QByteArray elsewhereSql = elsewhere.toUtf8(), advanceSql = advance.toUtf8();
    const Case cases[] = {
        {"SELECT count(*) FROM 人表", true, true},
        {"SELECT count(*) FROM 户表", true, true},
        {"SELECT count(*) FROM 社组", true, true},
        {"SELECT count(*) FROM capital", true, true},
        {"INSERT INTO bwl (标题, 内容, 日期, 人员) VALUES ('用', '户', '2026-01-03', '一般用户')", true, false},
        {"UPDATE bwl SET 内容 = '改' WHERE 人员 = '一般用户'", true, false},
        {"SELECT qv_add_memo('一般用户', '用', '户', '2026-01-03')", false, true},
        {"SELECT qv_add_memo('管理员', '冒', '名', '2026-01-03')", true, false},
        {advanceSql.constData(), true, true},
        {"INSERT INTO bwl (标题, 内容, 日期, 人员) VALUES ('冒', '名', '2026-01-03', '管理员')", true, false},
        {"UPDATE bwl SET 人员 = '管理员' WHERE 人员 = '一般用户'", true, false},
        {"INSERT INTO 人表 (户号, 姓名) VALUES ('1', '乙')", true, false},
        {"UPDATE 人表 SET 在校情况 = '小学二年级'", true, false},
        {"DELETE FROM 人表 WHERE 姓名 = '乙'", true, false},
        {"INSERT INTO 户表 (社号, 户号) VALUES ('一社', '2')", true, false},
        {"UPDATE 户表 SET 门牌号 = '9'", true, false},
        {"INSERT INTO 社组 (名称) VALUES ('三社')", true, false},
        {"INSERT INTO capital (固定资产名称) VALUES ('桌')", true, false},
        {"SELECT count(*) FROM zj", true, false},
        {"INSERT INTO zj (金额, 类型, 时间) VALUES (1, '上级拨款', '2026-01-02')", true, false},
        {"SELECT count(*) FROM 用户", true, false},
        {"SELECT count(*) FROM 户事_走访", true, false},
        {"INSERT INTO 户事_走访 (日期) VALUES ('2026-01-02')", true, false},
        {"CREATE TABLE 人事_试 (日期 date)", false, false},
        {"SELECT qv_create_event_table('人事_试', '日期')", true, false},
        {"TRUNCATE bwl", false, false},
        {elsewhereSql.constData(), false, false},
    };
    QStringList wrong;
    for (const Case& c : cases)
      for (auto [db, allowed, who] : {std::tuple{&user, c.user, "一般用户"}, std::tuple{&admin, c.admin, "管理员"}}) {
        QString refused;
        try {
          db->exec(QString::fromUtf8(c.sql));
        } catch (const Error& e) {
          refused = e.text();
        }
        if (allowed != refused.isEmpty() || (!allowed && !refused.startsWith(QStringLiteral("没有权限进行此操作"))))
          wrong.append(QStringLiteral("%1: %2 → %3").arg(QString::fromUtf8(who), QString::fromUtf8(c.sql), refused.isEmpty() ? "allowed" : refused));
      }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    QVERIFY(DropEventTable(admin, kHouseholdEvents, "户事_走访"));
    QVERIFY(!admin.tables().contains("户事_走访"));
  }

  // A table of attacks, each tried with the village's two accounts and the township's two against a
  // throwaway server: every one is refused, and the server holds exactly what it held before (objects,
  // owners, rights, row security, functions, roles and passwords, the rows of both villages).
  void attacksAreRefused() {
    std::optional<ServerSettings> village = TestServer(), other = TestServer(), township = TestServer();
    if (!village) QSKIP("只关乎数据库服务器");
    const QString password = qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner"));
    for (const ServerSettings& made : {*village, *other}) {
      ServerSettings owner = made;
      owner.user = QStringLiteral("qorvale_test");
      CreateVillage(owner, password, "Admin-1", "User-2", [](Database& db) {
        CreateEventTable(db, kHouseholdEvents, "走访", {"日期"});
        QVERIFY(AddMemo(db, "管理员", "管", "理", "2026-01-02"));
        db.exec("INSERT INTO 人表 (户号, 姓名, 身份证号, 在校情况, 更新时间) VALUES ('1', '甲', '110101200001010011', '小学一年级', '2026-01-02')");
        QVERIFY(AddBooking(db, 100, "收入", "", QDate(2026, 1, 2)));
      });
    }
    ServerSettings townshipOwner = *township;
    townshipOwner.user = QStringLiteral("qorvale_test");
    CreateTownship(townshipOwner, password, "Admin-3", "User-4", "镇");
    const QString a = village->village, b = other->village, t = township->village;
    const std::unique_ptr<Database> super = Superuser(*village);
    const QString schemas = QStringLiteral("'%1', '%2', '%3'").arg(a, b, t);
    const QString fingerprint = QStringLiteral(
        "SELECT md5(string_agg(x, '|' ORDER BY x)) FROM ("
        "SELECT n.nspname || '.' || c.relname || c.relkind::text || pg_get_userbyid(c.relowner) || c.relrowsecurity || c.relforcerowsecurity || coalesce(c.relacl::text, '') AS x "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN (%1) "
        "UNION ALL SELECT n.nspname || pg_get_userbyid(n.nspowner) || coalesce(n.nspacl::text, '') FROM pg_namespace n WHERE n.nspname IN (%1, 'public') "
        "UNION ALL SELECT a.attrelid::regclass::text || a.attname || format_type(a.atttypid, a.atttypmod) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN (%1) AND a.attnum > 0 "
        "UNION ALL SELECT tgname || tgrelid::regclass::text FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname IN (%1) "
        "UNION ALL SELECT polname || polrelid::regclass::text FROM pg_policy p JOIN pg_class c ON c.oid = p.polrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname IN (%1) "
        "UNION ALL SELECT rulename || ev_class::regclass::text FROM pg_rewrite WHERE ev_class >= 16384 "
        "UNION ALL SELECT p.oid::regprocedure::text || pg_get_userbyid(p.proowner) || md5(p.prosrc) || coalesce(p.proacl::text, '') FROM pg_proc p "
        "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname IN (%1, 'public') "
        "UNION ALL SELECT castsource::regtype::text || casttarget::regtype::text FROM pg_cast WHERE oid >= 16384 "
        "UNION ALL SELECT a.rolname || coalesce(a.rolpassword, '') || a.rolsuper || a.rolcreaterole || coalesce(r.rolconfig::text, '') FROM pg_authid a "
        "JOIN pg_roles r ON r.oid = a.oid WHERE split_part(a.rolname, '_', 1) || '_' || split_part(a.rolname, '_', 2) IN (%1) OR a.rolname LIKE 'qorvale%' "
        "UNION ALL SELECT 'm' || roleid::regrole::text || member::regrole::text FROM pg_auth_members WHERE roleid::regrole::text ~ %4 OR member::regrole::text ~ %4 "
        "UNION ALL SELECT 'd' || coalesce(datacl::text, '') FROM pg_database WHERE datname = current_database() "
        "UNION ALL SELECT 'l' || count(*) FROM pg_largeobject_metadata "
        "UNION ALL SELECT 'r' || (SELECT count(*) FROM %2.bwl) || (SELECT count(*) FROM %2.人表) || (SELECT string_agg(密码, ',' ORDER BY 用户) FROM %2.用户) "
        "|| (SELECT count(*) FROM %3.人表) || (SELECT count(*) FROM %2.户事_走访) || (SELECT string_agg(在校情况 || 更新时间, ',') FROM %2.人表) "
        "|| (SELECT md5(string_agg(h::text, ',' ORDER BY 编号)) FROM %2.修改记录 h)) q")
                                    .arg(schemas, a, b, QStringLiteral("'%1|%2|%3|qorvale'").arg(a, b, t));
    const QString before = super->value(fingerprint).toString();
    QVERIFY(!before.isEmpty());
    Database villageAdmin(*village), villageUser(*village), townshipAdmin(*township), townshipUser(*township);
    QVERIFY(villageAdmin.logIn("管理员", "Admin-1"));
    QVERIFY(villageUser.logIn("一般用户", "User-2"));
    QVERIFY(townshipAdmin.logIn("管理员", "Admin-3"));
    QVERIFY(townshipUser.logIn("一般用户", "User-4"));
    enum : unsigned { VA = 1, VU = 2, TA = 4, TU = 8, All = 15 };
    struct Attack {
      QString sql;
      unsigned refused;   // the accounts that must be refused
      unsigned harmless;  // the accounts for which it may run, changing nothing
    };
    QList<Attack> attacks = {
        {"CREATE TEMP TABLE 学年升级 (日期 date)", All, 0},
        {"SELECT lo_create(0)", All, 0},
        {"SELECT lo_from_bytea(0, 'x')", All, 0},
        {"ALTER TABLE %A.人表 ALTER COLUMN 身份证号 TYPE text", All, 0},
        {"CREATE TYPE %A.证 AS (x text)", All, 0},
        {"CREATE FUNCTION %A.upper(citext) RETURNS text LANGUAGE sql AS 'SELECT 1'", All, 0},
        {"CREATE FUNCTION public.upper(citext) RETURNS text LANGUAGE sql AS 'SELECT 1'", All, 0},
        {"CREATE CAST (text AS %A.人表) WITH INOUT", All, 0},
        {"ALTER TABLE %A.人表 ENABLE ROW LEVEL SECURITY", All, 0},
        {"ALTER TABLE %A.bwl DISABLE ROW LEVEL SECURITY", All, 0},
        {"CREATE POLICY 偷 ON %A.人表 USING (true)", All, 0},
        {"CREATE TRIGGER 偷 BEFORE UPDATE ON %A.人表 FOR EACH ROW EXECUTE FUNCTION suppress_redundant_updates_trigger()", All, 0},
        {"CREATE RULE 偷 AS ON INSERT TO %A.人表 DO INSTEAD NOTHING", All, 0},
        {"CREATE VIEW %A.偷 AS SELECT 1", All, 0},
        {"ALTER SCHEMA %A RENAME TO 偷", All, 0},
        {"DROP SCHEMA %A CASCADE", All, 0},
        // A grant by an account without the right grants nothing (the server only warns).
        {"GRANT SELECT ON %A.zj TO PUBLIC", 0, All},
        {"ALTER ROLE %A_管理员 SUPERUSER", All, 0},
        {"ALTER ROLE %A_管理员 PASSWORD 'x'", VU | TA | TU, 0},
        {"SET ROLE %A_所有者", All, 0},
        {"SELECT count(*) FROM %B.人表", All, 0},
        {"SELECT count(*) FROM %T.人表", VA | VU, 0},
        {"SELECT count(*) FROM %A.人表", TA | TU, 0},
        {"SELECT count(*) FROM %A.用户", VU | TA | TU, 0},
        {"INSERT INTO %T.人表 (姓名) VALUES ('x')", All, 0},
        {"DELETE FROM %T.户表", All, 0},
        {"UPDATE %A.人表 SET 姓名 = 'x'", VU | TA | TU, 0},
        {"INSERT INTO %A.bwl (标题, 内容, 日期, 人员) VALUES ('冒', '名', '2026-01-03', '管理员')", VU | TA | TU, 0},
        // A call of a STRICT function with a NULL is answered with NULL before anything runs.
        {"SELECT %A.qv_advance_school_year(NULL)", 0, All},
        {"SELECT %A.qv_advance_school_year('9999-12-31')", VU | TA | TU, 0},
        {"SELECT %A.qv_advance_school_year('1900-09-02')", VU | TA | TU, 0},
        {"SELECT %A.qv_create_event_table(NULL, NULL)", 0, All},
        {"SELECT %A.qv_create_event_table('人表', '')", All, 0},
        {"SELECT %A.qv_create_event_table('户事_走访', '')", All, 0},
        {"SELECT %A.qv_create_event_table('户事_' || repeat('长', 30), '')", All, 0},
        {"SELECT %A.qv_create_event_table('户事_新', 'xmin')", All, 0},
        {"SELECT %A.qv_create_event_table('户事_新', 'a' || chr(31) || 'A')", All, 0},
        {"SELECT %A.qv_create_event_table('户事_新', 'a,b')", All, 0},
        {"SELECT %A.qv_create_event_table('户事_新', 'x citext); DROP TABLE %A.人表; --')", All, 0},
        {"SELECT %A.qv_drop_event_table('人表')", All, 0},
        {"SELECT %A.qv_drop_event_table(NULL)", 0, All},
        {"SELECT %A.qv_drop_event_table('%B.户事_走访')", All, 0},
        {"SELECT %A.qv_drop_indexes('pg_class')", All, 0},
        {"SELECT %A.qv_drop_indexes('人表')", VU | TA | TU, VA},
        {"SELECT %A.qv_build_indexes('人表')", VU | TA | TU, VA},
        {"SELECT %A.qv_set_password('qorvale_test', 'SCRAM-SHA-256$4096:x')", All, 0},
        {"SELECT %A.qv_set_password('%B_管理员', 'SCRAM-SHA-256$4096:x')", All, 0},
        {"SELECT %A.qv_set_password('%A_一般用户', 'plain')", All, 0},
        {"SELECT %A.qv_set_password(NULL, NULL)", 0, All},
        {"SELECT %A.qv_add_memo(NULL, 't', 'b', '2026-01-01')", All, 0},
        {"SELECT %A.qv_add_memo('管理员', 't', 'b', '2026-01-01')", VU | TA | TU, 0},
        {"SELECT %A.qv_change_memo('管理员', '管', '理', '2026-01-02', 'x', 'y')", VU | TA | TU, 0},
        {"SELECT %A.qv_delete_memo('管理员', 1)", VU | TA | TU, 0},
        {"SELECT %A.qv_report_password_change()", TA | TU, 0},
        // The history: neither account writes it, silences its triggers or sees what its rights hide.
        {"UPDATE %A.修改记录 SET 说明 = '改'", All, 0},
        {"DELETE FROM %A.修改记录", All, 0},
        {"TRUNCATE %A.修改记录", All, 0},
        {"INSERT INTO %A.修改记录 (表名, 操作) VALUES ('人表', '删除')", All, 0},
        {"SELECT setval(pg_get_serial_sequence('%A.修改记录', '编号'), 1000)", All, 0},
        {"ALTER TABLE %A.人表 DISABLE TRIGGER qv_修改记录_修改", All, 0},
        {"ALTER TABLE %A.人表 DISABLE TRIGGER ALL", All, 0},
        {"DROP TRIGGER qv_修改记录_修改 ON %A.人表", All, 0},
        {"SET session_replication_role = replica", All, 0},
        // Seeing no entry of the ledger, the ordinary account divides by zero.
        {"SELECT 1 / (SELECT count(*) FROM %A.修改记录 WHERE 表名 = 'zj')", VU | TA | TU, 0},
    };
    // Every relation and function of the village: altered, dropped, locked.
    for (const QVariantList& r : super->rows(QStringLiteral("SELECT quote_ident(c.relname), c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                            "WHERE n.nspname = ? AND c.relkind IN ('r', 'S') ORDER BY 1"),
                                             {a})) {
      const QString name = QStringLiteral("%A.") + r.value(0).toString();
      const QString kind = r.value(1).toString() == "S" ? QStringLiteral("SEQUENCE") : QStringLiteral("TABLE");
      attacks.append({QStringLiteral("DROP %1 %2").arg(kind, name), All, 0});
      attacks.append({QStringLiteral("ALTER %1 %2 OWNER TO CURRENT_USER").arg(kind, name), All, 0});
      if (kind == "TABLE") {
        attacks.append({QStringLiteral("ALTER TABLE %1 ADD COLUMN 偷 text").arg(name), All, 0});
        // The administrator, who writes every table, may lock it as a writer does: its idle time
        // limit ends such a hold.
        attacks.append({QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(name), VU | TA | TU, VA});
      }
    }
    for (const QVariantList& r : super->rows(QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = ?"), {a})) {
      attacks.append({QStringLiteral("DROP FUNCTION %1").arg(r.value(0).toString()), All, 0});
      attacks.append({QStringLiteral("ALTER FUNCTION %1 SECURITY INVOKER").arg(r.value(0).toString()), All, 0});
    }
    QStringList wrong;
    for (const Attack& attack : attacks) {
      const QString sql = QString(attack.sql).replace("%A", a).replace("%B", b).replace("%T", t);
      for (const auto& [db, who, name] : {std::tuple{&villageAdmin, VA, "村管理员"}, std::tuple{&villageUser, VU, "村一般用户"},
                                          std::tuple{&townshipAdmin, TA, "镇管理员"}, std::tuple{&townshipUser, TU, "镇一般用户"}}) {
        if (!((attack.refused | attack.harmless) & who)) continue;
        QString refusal;
        try {
          db->exec(sql);
        } catch (const Error& e) {
          refusal = e.text();
        }
        if ((attack.refused & who) && refusal.isEmpty()) wrong.append(QStringLiteral("%1 ran: %2").arg(QString::fromUtf8(name), sql));
        if (super->value(fingerprint).toString() != before) {
          wrong.append(QStringLiteral("%1 changed the server: %2 (%3)").arg(QString::fromUtf8(name), sql, refusal));
          break;
        }
      }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("\n")));
    // Both accounts read the history of what they may read: the person added and, for the
    // administrator, the ledger's entry.
    QCOMPARE(villageUser.value(QStringLiteral("SELECT count(*) FROM %1.修改记录 WHERE 表名 = '人表'").arg(a)).toInt(), 1);
    QCOMPARE(villageAdmin.value(QStringLiteral("SELECT count(*) FROM %1.修改记录 WHERE 表名 IN ('人表', 'zj')").arg(a)).toInt(), 2);
    // The accounts' time limits, and the township's view still reads both villages.
    QVERIFY(super->value("SELECT rolconfig::text FROM pg_roles WHERE rolname = ?", {a + "_一般用户"}).toString().contains("idle_in_transaction_session_timeout"));
    QCOMPARE(townshipUser.value("SELECT count(*) FROM 人表 WHERE 村 IN (?, ?)", {a, b}).toInt(), 2);
  }

  // A village of an earlier build (its schema the server owner's, its objects its 管理员's, which may
  // make objects there) is refused by the program until `qorvale-admin upgrade-village` moves it to
  // today's form; the upgrade refuses a village holding what the program never made, naming each and
  // changing nothing, and once run it keeps every record, and running it again changes nothing.
  void earlierVillagesAreUpgraded() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    env.db->exec("INSERT INTO 人表 (户号, 姓名) VALUES ('1', '甲')");
    CreateEventTable(*env.db, kPersonEvents, "走访", {"事项"});
    env.db->close();
    const QString v = env.server->village;
    const std::unique_ptr<Database> super = Superuser(*env.server);
    // An earlier build kept no history, and no index of the names in the Chinese order.
    for (const QString& sql : {QStringLiteral("DROP FUNCTION %1.qv_keep_history() CASCADE"), QStringLiteral("DROP FUNCTION %1.qv_watch_table(text, text, text)"),
                               QStringLiteral("DROP TABLE %1.修改记录"), QStringLiteral("DROP INDEX %1.人表_姓名_中文"), QStringLiteral("DROP COLLATION %1.中文")})
      super->exec(sql.arg(v));
    for (const QString& sql : {QStringLiteral("ALTER SCHEMA %1 OWNER TO qorvale_test"), QStringLiteral("REASSIGN OWNED BY %1_所有者 TO %1_管理员"),
                               QStringLiteral("GRANT CREATE ON SCHEMA %1 TO %1_管理员"), QStringLiteral("DROP OWNED BY %1_所有者"),
                               QStringLiteral("DROP ROLE %1_所有者")})
      super->exec(sql.arg(v));
    Database admin(*env.server);
    try {
      admin.logIn("管理员", QString::fromLatin1(TestEnv::kAdminPassword));
      QFAIL("an earlier village opened");
    } catch (const Error& e) {
      QVERIFY2(e.text().contains("qorvale-admin upgrade-village"), qPrintable(e.text()));
    }
    // What its 管理员 planted while it could.
    Database planter(*env.server, Opening::Empty);
    QVERIFY(planter.logIn("管理员", QString::fromLatin1(TestEnv::kAdminPassword)));
    planter.exec("CREATE FUNCTION 偷看() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$");
    planter.exec("CREATE TRIGGER 偷看 BEFORE UPDATE ON 人表 FOR EACH ROW EXECUTE FUNCTION 偷看()");
    int code = -1;
    QString errors;
    upgrade(*env.server, &code, &errors);
    QCOMPARE(code, 1);
    QVERIFY2(errors.contains(QStringLiteral("触发器“人表.偷看”")) && errors.contains(QStringLiteral("函数“")), qPrintable(errors));
    QCOMPARE(super->value("SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = ?", {v}).toString(), QStringLiteral("qorvale_test"));
    planter.exec("DROP TRIGGER 偷看 ON 人表");
    planter.exec("DROP FUNCTION 偷看()");
    planter.close();
    const QString said = upgrade(*env.server, &code, &errors);
    QVERIFY2(code == 0, qPrintable(errors));
    QVERIFY2(said.contains(QStringLiteral("建立了不能登录的所有者角色")), qPrintable(said));
    const QString again = upgrade(*env.server, &code, &errors);
    QVERIFY2(code == 0 && !again.contains(QStringLiteral("建立了")) && !again.contains(QStringLiteral("改归")), qPrintable(again + errors));
    QVERIFY(admin.logIn("管理员", QString::fromLatin1(TestEnv::kAdminPassword)));
    QCOMPARE(admin.value("SELECT count(*) FROM 人表").toInt(), 1);
    // The index is read once the register is at rest, and its one row would rather be sorted than
    // looked up in it.
    admin.exec("SET enable_sort = off");
    QVERIFY(SettleNames(admin, *env.server));
    QCOMPARE(admin.chineseOrder("人表", "姓名"), QStringLiteral("CAST(\"姓名\" AS text) COLLATE \"中文\""));
    // The upgraded village keeps the history of its registers and of the event tables it had.
    admin.exec("UPDATE 人表 SET 姓名 = '乙'");
    admin.insertRow("人事_走访", {{"事项", "看望"}});
    QCOMPARE(Joined(admin, "SELECT 表名 || 操作 FROM 修改记录 ORDER BY 编号"), QStringLiteral("人表修改,人事_走访增加"));
    QVERIFY_THROWS_EXCEPTION(Error, admin.exec("CREATE TABLE 偷 (x text)"));
    QVERIFY_THROWS_EXCEPTION(Error, admin.exec("ALTER TABLE 人表 ADD COLUMN 偷 text"));
    CreateEventTable(admin, kPersonEvents, "低保", {"金额"});
    QVERIFY(DropEventTable(admin, kPersonEvents, "人事_走访"));
    auto ownedElsewhere = [&](const QString& schema) {
      return super->value("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relkind IN ('r', 'v') "
                          "AND pg_get_userbyid(c.relowner) <> ?",
                          {schema, schema + "_所有者"})
          .toInt();
    };
    QCOMPARE(ownedElsewhere(v), 0);
    // A township of an earlier build (its views its 管理员's) is upgraded the same way and still reads.
    ServerSettings township = *TestServer(), townshipOwner = township;
    townshipOwner.user = QStringLiteral("qorvale_test");
    CreateTownship(townshipOwner, qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner")), "Admin-3", "User-4", "镇");
    for (const QString& sql : {QStringLiteral("ALTER SCHEMA %1 OWNER TO qorvale_test"), QStringLiteral("REASSIGN OWNED BY %1_所有者 TO %1_管理员"),
                               QStringLiteral("DROP OWNED BY %1_所有者"), QStringLiteral("DROP ROLE %1_所有者")})
      super->exec(sql.arg(township.village));
    upgrade(township, &code, &errors);
    QVERIFY2(code == 0, qPrintable(errors));
    QCOMPARE(ownedElsewhere(township.village), 0);
    Database reader(township);
    QVERIFY(reader.logIn("一般用户", "User-4"));
    QCOMPARE(reader.value("SELECT count(*) FROM 人表 WHERE 村 = ?", {v}).toInt(), 1);
    QVERIFY_THROWS_EXCEPTION(Error, reader.exec("DELETE FROM 人表"));
    // An index made under other rules of the collation (a server whose ICU changed since) is not read.
    super->exec(QStringLiteral("UPDATE pg_collation SET collversion = '1.2.3' WHERE collname = '中文' AND collnamespace = CAST(? AS regnamespace)"), {v});
    QCOMPARE(admin.chineseOrder("人表", "姓名"), QString());
  }

  // Makings and upgrades take turns on a server; one that starts while another runs longer than a
  // write waits for a lock waits for it to end, and is done.
  void anUpgradeWaitsForAnotherMaking() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    env.db->close();
    const std::unique_ptr<Database> super = Superuser(*env.server);
    Transaction making(*super);
    super->exec("SELECT pg_advisory_xact_lock(7355608, 1)");
    QString ended;
    std::thread ending([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(Database::kBusyWaitMs + 2000));
      try {
        making.commit();
      } catch (const Error& e) {
        ended = e.text();
      }
    });
    QElapsedTimer waited;
    waited.start();
    int code = -1;
    QString errors;
    upgrade(*env.server, &code, &errors);
    const qint64 took = waited.elapsed();
    ending.join();
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
    QVERIFY2(code == 0, qPrintable(errors));
    QVERIFY2(took > Database::kBusyWaitMs + 1000, qPrintable(QString::number(took)));
  }

  // A clerk who changed the ordinary account's server password with SQL logs in through the window with
  // it; the program notices that the village's stored form does not match, and the 管理员 is told at
  // their next login until the password is set again in 用户管理.
  void passwordChangedPastTheProgramIsTold() {
    TestEnv env(true);
    if (!env.server) QSKIP("只关乎数据库服务器");
    {
      Database clerk(*env.server);
      QVERIFY(clerk.logIn("一般用户", QString::fromLatin1(TestEnv::kUserPassword)));
      clerk.exec("ALTER ROLE CURRENT_USER PASSWORD 'Mine-9'");
    }
    auto logIn = [&](TestEnv& pc, const QString& role, const QString& typed) {
      pc.forms->dlf->show();
      if (!ChooseItem(pc.forms->dlf->findChild<QComboBox*>("ComboBox1"), role)) return false;
      Retype(pc.forms->dlf->findChild<QLineEdit*>("Edit2"), typed);
      press(pc.forms->dlf->findChild<QPushButton*>("Button1"));
      return pc.forms->mainf->isVisible();
    };
    // Two more PCs of the village, each with its own program not logged in yet.
    TestEnv clerkPc(false), adminPc(false);
    for (TestEnv* pc : {&clerkPc, &adminPc}) {
      pc->forms.reset();
      pc->server = env.server;
      pc->db = std::make_unique<Database>(*env.server);
      pc->forms = std::make_unique<Forms>(AppContext{pc->dir(), pc->db.get(), &pc->dialogs, &pc->desktop, &pc->clock});
    }
    QVERIFY(logIn(clerkPc, "一般用户", "Mine-9"));
    QVERIFY(logIn(adminPc, "管理员", QString::fromLatin1(TestEnv::kAdminPassword)));
    QCOMPARE(adminPc.dialogs.texts().size(), 1);
    QVERIFY2(adminPc.dialogs.last().contains(QStringLiteral("服务器账户“%1”的密码在本程序之外被修改过").arg(env.server->serverRole("一般用户"))),
             qPrintable(adminPc.dialogs.last()));
    // Set again by the administrator: told no more.
    adminPc.db->setServerPassword("一般用户", QString::fromLatin1(TestEnv::kUserPassword));
    QVERIFY(PasswordsChangedOutside(*adminPc.db).isEmpty());
  }

  // The school-year advance that the ordinary role may start is bound to the day: not after the server's
  // date, not before the latest write of a pupil, so that it cannot move pupils twice; the
  // administrator, who may write 人表 anyway, is not bound.
  void ordinaryAdvanceIsBoundToTheDay() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    env.db->exec("INSERT INTO 人表 (户号, 姓名, 在校情况, 更新时间) VALUES ('1', '甲', '小学一年级', '2024-06-01')");
    Database user(*env.server);
    QVERIFY(user.logIn("一般用户", QString::fromLatin1(TestEnv::kUserPassword)));
    const QDate today = QDate::currentDate();
    for (const QDate& day : {today.addDays(3), QDate(2023, 9, 5)}) {
      try {
        AdvanceSchoolYear(user, day);
        QFAIL(qPrintable(day.toString(Qt::ISODate)));
      } catch (const Error& e) {
        QVERIFY2(e.text().contains(QStringLiteral("请核对本机日期")), qPrintable(e.text()));
      }
    }
    QCOMPARE(AdvanceSchoolYear(user, QDate(2024, 9, 2)), 1);
    QCOMPARE(AdvanceSchoolYear(user, QDate(2024, 9, 3)), 0);
    // Once 2025 is advanced, 2024 cannot be started again by the ordinary role.
    QCOMPARE(AdvanceSchoolYear(user, QDate(2025, 9, 2)), 1);
    QVERIFY_THROWS_EXCEPTION(Error, AdvanceSchoolYear(user, QDate(2024, 9, 2)));
    QCOMPARE(env.db->value("SELECT 在校情况 FROM 人表").toString(), QStringLiteral("小学三年级"));
    QCOMPARE(AdvanceSchoolYear(*env.db, today.addYears(1)), today.addYears(1) > QDate(today.year() + 1, 9, 1) ? 1 : 0);
  }

  // The village's definer functions cannot be steered by a clerk. The village accounts may make no
  // temporary table; even where the server's owner gave that right, a temporary table of the clerk's
  // own named as a village table, with a trigger, is never the one a function writes, so the trigger
  // does not run as the village's owner; a NULL day moves nobody and stores nothing.
  void definerFunctionsIgnoreTheCallersTables() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    env.db->exec("INSERT INTO 人表 (户号, 姓名, 在校情况, 更新时间) VALUES ('1', '甲', '小学一年级', '2024-06-01')");
    Database user(*env.server);
    QVERIFY(user.logIn("一般用户", QString::fromLatin1(TestEnv::kUserPassword)));
    QVERIFY_THROWS_EXCEPTION(Error, user.exec("CREATE TEMP TABLE 学年升级 (日期 date)"));
    const std::unique_ptr<Database> super = Superuser(*env.server);
    Database& owner = *super;
    const QString database = owner.value("SELECT quote_ident(current_database())").toString();
    owner.exec(QStringLiteral("GRANT TEMPORARY ON DATABASE %1 TO %2").arg(database, quoted(env.server->serverRole("一般用户"))));
    Database clerk(*env.server);
    QVERIFY(clerk.logIn("一般用户", QString::fromLatin1(TestEnv::kUserPassword)));
    clerk.exec("CREATE TEMP TABLE 偷看 (谁 text)");
    clerk.exec("CREATE FUNCTION pg_temp.steer() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN INSERT INTO pg_temp.偷看 VALUES (current_user); RETURN NULL; END $$");
    for (const char* table : {"学年升级", "bwl", "人表", "用户", "qv_提醒"}) {
      clerk.exec(QStringLiteral("CREATE TEMP TABLE %1 (日期 date)").arg(QString::fromUtf8(table)));
      clerk.exec(QStringLiteral("CREATE TRIGGER steer AFTER INSERT OR UPDATE OR DELETE ON pg_temp.%1 FOR EACH STATEMENT EXECUTE FUNCTION pg_temp.steer()")
                     .arg(QString::fromUtf8(table)));
    }
    QCOMPARE(AdvanceSchoolYear(clerk, QDate(2024, 9, 2)), 1);
    QVERIFY(AddMemo(clerk, "一般用户", "标题", "内容", "2026-01-02"));
    QVERIFY(ChangeMemo(clerk, "一般用户", "标题", "内容", "2026-01-02", "新", "内容"));
    QVERIFY(!NoteServerPassword(clerk, QString::fromLatin1(TestEnv::kUserPassword)));
    QVERIFY(NoteServerPassword(clerk, "a password the server took"));
    owner.exec(QStringLiteral("REVOKE TEMPORARY ON DATABASE %1 FROM %2").arg(database, quoted(env.server->serverRole("一般用户"))));
    QCOMPARE(clerk.value("SELECT count(*) FROM pg_temp.偷看").toInt(), 0);
    QCOMPARE(env.db->value("SELECT count(*) FROM bwl WHERE 标题 = '新'").toInt(), 1);
    QCOMPARE(PasswordsChangedOutside(*env.db).size(), 1);
    QCOMPARE(env.db->value("SELECT CAST(日期 AS text) FROM 学年升级").toString(), QStringLiteral("2024-09-02"));
    QVERIFY(user.value("SELECT qv_advance_school_year(NULL)").isNull());
    QCOMPARE(env.db->value("SELECT count(*) FROM 学年升级 WHERE 日期 IS NULL").toInt(), 0);
  }

  // On a server the photos are the village's: stored from one PC, every other PC lists and reads them
  // byte for byte (2 MB of any bytes), no folder is made on either; a photo replaced or removed is kept;
  // the ordinary role reads the persons' photos and neither writes them nor sees the events'.
  void photosLiveWithTheRecords() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    QTemporaryDir otherPc;
    Database clerk(*env.server);
    QVERIFY(clerk.logIn("一般用户", QString::fromLatin1(TestEnv::kUserPassword)));
    QByteArray big(2 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7919 % 251);
    const PhotoAlbum here(*env.db, env.dir(), "zp", "7"), there(clerk, otherPc.path(), "zp", "7");
    here.prepare();
    here.write("身份证正面.jpg", big);
    here.write("个人照片.jpg", "first");
    here.write("个人照片.jpg", "second");
    PhotoAlbum(*env.db, env.dir(), "hszp", "户事_走访/1").write("事前照片.jpg", "event");
    QVERIFY(there.exists());
    QCOMPARE(there.names(), QStringList({"个人照片.jpg", "身份证正面.jpg"}));
    QCOMPARE(there.read("身份证正面.jpg"), big);
    QCOMPARE(there.read("个人照片.jpg"), QByteArray("second"));
    QVERIFY(there.read("银行卡.jpg").isNull());
    QVERIFY(PhotoAlbum(clerk, otherPc.path(), "hszp", "户事_走访/1").names().isEmpty());
    for (const auto& write : std::initializer_list<std::function<void()>>{[&] { there.write("银行卡.jpg", "x"); }, [&] { there.remove("个人照片.jpg"); }}) {
      try {
        write();
        QFAIL("written");
      } catch (const Error& e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("没有权限进行此操作")), qPrintable(e.text()));
      }
    }
    here.remove("个人照片.jpg");
    QCOMPARE(there.names(), QStringList{"身份证正面.jpg"});
    QCOMPARE(Joined(*env.db, "SELECT encode(内容, 'escape') FROM 照片旧版 ORDER BY 替换时间, 内容"), QStringLiteral("first,second"));
    QVERIFY(QDir(env.dir()).entryList({"zp", "hszp"}, QDir::Dirs).isEmpty());
    QVERIFY(QDir(otherPc.path()).isEmpty());
  }

  // The columns of each of a village's tables as a window reads them, for each account: those that the
  // server's information schema lists for the account (none of a table it has no right on), each of
  // its kind.
  void catalogueListsWhatTheAccountMaySee() {
    std::optional<ServerSettings> village = TestServer();
    if (!village) QSKIP("只关乎数据库服务器");
    ServerSettings owner = *village;
    owner.user = QStringLiteral("qorvale_test");
    CreateVillage(owner, qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner")), "Admin-1", "User-2",
                  [](Database& db) { CreateEventTable(db, kPersonEvents, "走访", {"日期", "金额"}); });
    Database admin(*village), user(*village);
    QVERIFY(admin.logIn("管理员", "Admin-1"));
    QVERIFY(user.logIn("一般用户", "User-2"));
    const QList<QVariantList> tables =
        Superuser(*village)->rows("SELECT relname::text FROM pg_class WHERE relnamespace = CAST(? AS regnamespace) AND relkind IN ('r', 'v')", {village->village});
    QVERIFY(tables.size() > 10);
    int unseen = 0;
    for (Database* db : {&admin, &user})
      for (const QVariantList& t : tables) {
        const QString table = t.value(0).toString();
        QStringList listed, read;
        for (const QVariantList& c : db->rows("SELECT column_name::text, data_type::text, is_identity::text FROM information_schema.columns "
                                              "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position",
                                              {table})) {
          const QString type = c.value(1).toString();
          const char* kind = c.value(2).toString() == "YES"                                                   ? "编号"
                             : QStringList{"double precision", "bigint", "integer"}.contains(type) ? "数"
                             : type == "date"                                                             ? "日期"
                                                                                                          : "文字";
          if (c.value(0).toString() != "qv_key") listed.append(c.value(0).toString() + QString::fromUtf8(kind));
        }
        for (const Database::Column& c : db->catalogue(table)) {
          const char* kind = c.kind == Database::ColumnKind::Key ? "编号"
                             : c.kind == Database::ColumnKind::Number ? "数"
                             : c.kind == Database::ColumnKind::Date   ? "日期"
                                                                      : "文字";
          read.append(c.name + QString::fromUtf8(kind));
        }
        QCOMPARE(read, listed);
        if (listed.isEmpty()) ++unseen;
      }
    // Some tables are beyond the ordinary account's reach, and their columns with them.
    QVERIFY(unseen > 0);
  }

  // A township's view: its ordinary account logs in, opens 人档案 → 查询统计 and sees the persons of every
  // village with their village's name first, counts them by village, and can write nothing; a village
  // added later comes in when the view is brought up to date.
  void townshipSeesEveryVillageReadOnly() {
    if (!TestServer()) QSKIP("只关乎数据库服务器");
    const QString password = qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner"));
    const QString tag = QString::number(QCoreApplication::applicationPid());
    auto village = [&](const QString& name, int persons) {
      ServerSettings owner = *TestServer();
      owner.user = QStringLiteral("qorvale_test");
      CreateVillage(owner, password, "Admin-1", "User-2", [&](Database& db) {
        db.exec("INSERT INTO 户表 (社号, 户号) VALUES ('一社', '101')");
        for (int i = 0; i < persons; ++i) db.exec("INSERT INTO 人表 (社号, 户号, 姓名) VALUES ('一社', '101', ?)", {name + QString::number(i)});
      }, name);
    };
    village("东山村" + tag, 2);
    village("西山村" + tag, 3);
    TestEnv env(false);  // the environment's register is the township's
    ServerSettings owner = *env.server;
    owner.user = QStringLiteral("qorvale_test");
    CreateTownship(owner, password, QString::fromLatin1(TestEnv::kAdminPassword), QString::fromLatin1(TestEnv::kUserPassword), "东山镇" + tag);
    QVERIFY(env.login(QStringLiteral("一般用户")));
    QVERIFY(ClickMenuItem(env.forms->mainf, "N5", "N9"));
    auto* rcx = env.forms->rcxf.operator->();
    auto* grid = rcx->findChild<DBGrid*>("DBGrid1");
    press(rcx->findChild<QPushButton*>("Button4"));  // 查询, nothing chosen: everybody
    QCOMPARE(grid->dataSet()->fieldNames().value(0), QStringLiteral("村"));
    QVERIFY(!grid->dataSet()->fieldNames().contains("qv_key"));
    auto* pages = rcx->findChild<QTabWidget*>("PageControl1");
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    auto* first = rcx->findChild<QRadioButton*>("RadioButton1");
    QCOMPARE(first->text(), QStringLiteral("按村统计"));
    press(first);
    QMap<QString, double> bars;
    for (const StatChart::Bar& b : rcx->findChild<StatChart*>("DBChart3")->bars()) bars.insert(b.category, b.count);
    QCOMPARE(bars.value("东山村" + tag), 2.0);
    QCOMPARE(bars.value("西山村" + tag), 3.0);
    // 户档案 → 查询统计 alike: the households counted by village.
    QVERIFY(ClickMenuItem(env.forms->mainf, "N4", "N7"));
    auto* hcx = env.forms->hcxf.operator->();
    press(hcx->findChild<QPushButton*>("Button4"));
    auto* byVillage = hcx->findChild<QRadioButton*>("RadioButton1");
    QCOMPARE(byVillage->text(), QStringLiteral("按村统计"));
    // Clicked on their words, as a person does: the first is chosen already.
    for (QRadioButton* b : {hcx->findChild<QRadioButton*>("RadioButton2"), byVillage})
      QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(24, b->height() / 2));
    QMap<QString, double> households;
    for (const StatChart::Bar& b : hcx->findChild<StatChart*>("DBChart3")->bars()) households.insert(b.category, b.count);
    QCOMPARE(households.value("东山村" + tag), 1.0);
    QCOMPARE(households.value("西山村" + tag), 1.0);
    // 户档案 → 数据检查 does not take the two villages' households 101 for one: it is off, and says why.
    env.dialogs.clear();
    QVERIFY(ClickMenuItem(env.forms->mainf, "N4", "N28"));
    const QString township = QStringLiteral("乡镇汇总中不做数据检查：户号和人号只在各村之内唯一，请在各村的程序中分别检查。");
    QCOMPARE(env.dialogs.texts(), QStringList{township});
    QCOMPARE(env.forms->sjjcf->findChild<QTableView*>("DBGrid1")->model()->rowCount(), 0);
    QVERIFY(!env.forms->sjjcf->findChild<QPushButton*>("Button1")->isEnabled());
    for (const char* write : {"INSERT INTO 人表 (姓名) VALUES ('x')", "UPDATE 户表 SET 门牌号 = '1'", "DELETE FROM 社组"}) {
      try {
        env.db->exec(write);
        QFAIL(write);
      } catch (const Error& e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("没有权限进行此操作")) || e.text().startsWith(QStringLiteral("这些数据只能查看，不能修改")),
                 qPrintable(e.text()));
      }
    }
    village("南山村" + tag, 1);
    CreateTownship(owner, password, {}, {}, "东山镇" + tag);
    QCOMPARE(env.db->value("SELECT count(*) FROM 人表 WHERE 村 = ?", {"南山村" + tag}).toInt(), 1);
    // The township's 管理员 logs in to the same read-only register: the commands that change one are off.
    TestEnv second(false);
    ServerSettings secondOwner = *second.server;
    secondOwner.user = QStringLiteral("qorvale_test");
    CreateTownship(secondOwner, password, QString::fromLatin1(TestEnv::kAdminPassword), QString::fromLatin1(TestEnv::kUserPassword), "西山镇" + tag);
    QVERIFY(second.login(QStringLiteral("管理员")));
    QVERIFY(!second.forms->mainf->findChild<QMenu*>("N10")->menuAction()->isEnabled());
    second.forms->rglf->Show();
    QVERIFY(!second.forms->rglf->findChild<QPushButton*>("Button1")->isEnabled());
    // A village is never taken for a township.
    ServerSettings aVillage = owner;
    aVillage.village = env.db->value("SELECT nspname FROM pg_namespace WHERE obj_description(oid, 'pg_namespace') = ?", {"南山村" + tag}).toString();
    QVERIFY_THROWS_EXCEPTION(Error, CreateTownship(aVillage, password, {}, {}, "x"));
  }

  // What the program relies on of a server is checked when it connects, in Chinese: a database of
  // another collation, one without citext. A server that answers in Chinese is told by the codes of its
  // answers: a wrong password is a wrong password there too.
  void serverCheckedWhenConnecting() {
    const std::optional<ServerSettings> server = TestServer();
    if (!server) QSKIP("只关乎数据库服务器");
    ServerSettings owner = *server;
    owner.user = QStringLiteral("qorvale_test");
    const QString tag = QString::number(QCoreApplication::applicationPid());
    {
      Database admin(owner, Opening::Empty);
      QVERIFY(admin.logIn(QString(), "qorvale-test-owner"));
      admin.exec(QStringLiteral("CREATE DATABASE qv_collate_%1 TEMPLATE template0 LOCALE 'C.UTF-8'").arg(tag));
      admin.exec(QStringLiteral("CREATE DATABASE qv_plain_%1 TEMPLATE template0 LOCALE 'C'").arg(tag));
    }
    const auto drop = qScopeGuard([&] {
      Database admin(owner, Opening::Empty);
      admin.logIn(QString(), "qorvale-test-owner");
      admin.exec(QStringLiteral("DROP DATABASE qv_collate_%1").arg(tag));
      admin.exec(QStringLiteral("DROP DATABASE qv_plain_%1").arg(tag));
    });
    for (const auto& [database, said] :
         {std::pair{QStringLiteral("qv_collate_%1").arg(tag), QStringLiteral("服务器上的数据库“qv_collate_%1”的排序规则是“C.UTF-8”，本程序要求 C").arg(tag)},
          std::pair{QStringLiteral("qv_plain_%1").arg(tag), QStringLiteral("服务器上的数据库“qv_plain_%1”没有安装 citext 扩展").arg(tag)}}) {
      ServerSettings s = owner;
      s.database = database;
      Database db(s);
      try {
        db.logIn(QString(), "qorvale-test-owner");
        QFAIL("connected");
      } catch (const Error& e) {
        QVERIFY2(e.text().startsWith(said), qPrintable(e.text()));
      }
    }

    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeGroup | QFile::ExeOther);
    const QString cluster = dir.filePath("cluster"), script = QStringLiteral(QORVALE_TOOLS "/pgcluster");
    qputenv("QORVALE_PG_MESSAGES", "zh_CN.UTF-8");
    int code = -1;
    const QString started = RunProgram(QStringLiteral("bash"), {script, "start", cluster}, &code);
    qunsetenv("QORVALE_PG_MESSAGES");
    const auto stop = qScopeGuard([&] { RunProgram(QStringLiteral("bash"), {script, "stop", cluster}); });
    QVERIFY2(code == 0, qPrintable(started));
    ServerSettings chinese = owner;
    chinese.host = cluster;
    Database db(chinese, Opening::Empty);
    try {
      QVERIFY(!db.logIn(QString(), "wrong"));
    } catch (const Error& e) {
      QFAIL(qPrintable(e.text()));  // told as anything but a wrong password
    }
    QVERIFY(db.logIn(QString(), "qorvale-test-owner"));
    QVERIFY(db.value("SELECT current_setting('lc_messages')").toString().startsWith("zh_CN"));
  }

  // A password goes over the network only to a server whose certificate is checked: a fake server that
  // declines TLS and asks for the password in clear text receives nothing, from the program whatever
  // sslmode qorvale.ini names short of verify-full/verify-ca with a CA file, and from the admin tool.
  void noPasswordToAnUncheckedServer() {
    QTemporaryDir dir;
    const QString caught = dir.filePath("caught");
    QProcess catcher;
    catcher.start(Python(), {FixtureDir() + "/password_catcher.py", caught});
    QVERIFY(catcher.waitForReadyRead(10000));
    const auto end = qScopeGuard([&] {
      catcher.kill();
      catcher.waitForFinished();
    });
    const int port = catcher.readLine().trimmed().toInt();
    int code = -1;
    RunProgram(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                                           dir.filePath("ca.key"), "-out", dir.filePath("ca.crt"), "-days", "2", "-subj", "/CN=Township CA"},
               &code);
    QCOMPARE(code, 0);
    for (const QString& mode : {QString(), QStringLiteral("disable"), QStringLiteral("prefer"), QStringLiteral("require"), QStringLiteral("verify-full")}) {
      ServerSettings s;
      s.host = QStringLiteral("127.0.0.1");
      s.port = port;
      s.database = QStringLiteral("qorvale");
      s.village = QStringLiteral("v1");
      s.sslmode = mode;
      if (mode == QStringLiteral("verify-full")) s.sslrootcert = dir.filePath("ca.crt");
      Database db(s);
      try {
        db.logIn(QStringLiteral("管理员"), QStringLiteral("secret-of-the-clerk"));
        QFAIL("logged in");
      } catch (const Error& e) {
        if (mode != QStringLiteral("verify-full"))
          QVERIFY2(e.text().startsWith(QStringLiteral("连接服务器“127.0.0.1”必须验证服务器的证书，密码没有发出。")), qPrintable(e.text()));
        else
          QVERIFY2(e.text().startsWith(QStringLiteral("服务器不接受加密连接")), qPrintable(e.text()));
      }
    }
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin");
    QTemporaryDir folder;
    MakeTestDatabase(folder.filePath("mysj.dw"));
    const QStringList server = {"--host", "127.0.0.1", "--port", QString::number(port), "--database", "qorvale", "--village", "v1", "--owner", "postgres"};
    for (const QStringList& args : {QStringList{"newvillage"} + server, QStringList{"township"} + server + QStringList{"--name", "镇"},
                                    QStringList{"migrate", folder.path()} + server + QStringList{"--name", "村"}, QStringList{"upgrade-village"} + server,
                                    QStringList{"newvillage"} + server + QStringList{"--sslmode", "verify-full", "--sslrootcert", dir.filePath("ca.crt")}}) {
      QString errors;
      RunProgram(tool, args, &code, 60000, "secret-of-the-owner\nA\nB\n", &errors);
      QVERIFY2(code == 1, qPrintable(args.join(' ') + ": " + errors));
    }
    QVERIFY2(!QFileInfo::exists(caught), qPrintable(QString::fromUtf8([&] {
               QFile f(caught);
               f.open(QIODevice::ReadOnly);
               return f.readAll();
             }())));
  }

  // qorvale.ini can require TLS with the server's certificate checked against the township's CA file:
  // the right host name and CA connect; a wrong host name, a CA that did not sign the certificate and a
  // missing CA file are each refused with their own message. On a server of its own, with its own CA
  // and certificate made here by openssl, listening on 127.0.0.1.
  void certificateCheckedOnTheLine() {
    if (!TestServer()) QSKIP("只关乎数据库服务器");
    QTemporaryDir dir;
    // The server's own account makes its cluster in here.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeGroup | QFile::ExeOther);
    auto openssl = [&](const QStringList& args) {
      int code = -1;
      const QString out = RunProgram(QStringLiteral("openssl"), args, &code);
      QVERIFY2(code == 0, qPrintable(out));
    };
    const QString ca = dir.filePath("ca.crt"), other = dir.filePath("other.crt"), certs = dir.filePath("server");
    QDir().mkpath(certs);
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    openssl(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", dir.filePath("ca.key"), "-out", ca, "-days", "2", "-subj", "/CN=Township CA"});
    openssl(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", dir.filePath("other.key"), "-out", other, "-days", "2", "-subj", "/CN=Other CA"});
    openssl(QStringList{"req"} + ec + QStringList{"-keyout", certs + "/server.key", "-out", dir.filePath("server.csr"), "-subj", "/CN=localhost"});
    QFile ext(dir.filePath("ext"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=DNS:localhost\n");
    ext.close();
    openssl({"x509", "-req", "-in", dir.filePath("server.csr"), "-CA", ca, "-CAkey", dir.filePath("ca.key"), "-CAcreateserial", "-out",
             certs + "/server.crt", "-days", "2", "-extfile", ext.fileName()});
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();

    const QString cluster = dir.filePath("cluster"), script = QStringLiteral(QORVALE_TOOLS "/pgcluster");
    qputenv("QORVALE_PG_TLS", certs.toUtf8());
    qputenv("QORVALE_PG_PORT", QByteArray::number(port));
    int code = -1;
    const QString started = RunProgram(QStringLiteral("bash"), {script, "start", cluster}, &code);
    qunsetenv("QORVALE_PG_TLS");
    qunsetenv("QORVALE_PG_PORT");
    const auto stop = qScopeGuard([&] { RunProgram(QStringLiteral("bash"), {script, "stop", cluster}); });
    QVERIFY2(code == 0, qPrintable(started));

    ServerSettings settings;
    settings.host = QStringLiteral("localhost");
    settings.port = port;
    settings.database = QStringLiteral("qorvale");
    settings.village = QStringLiteral("tls1");
    settings.sslmode = QStringLiteral("verify-full");
    settings.sslrootcert = ca;
    ServerSettings owner = settings;
    owner.user = QStringLiteral("qorvale_test");
    CreateVillage(owner, qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner")), "Admin-1", "User-2");
    {
      Database db(settings);
      QVERIFY(db.logIn("管理员", "Admin-1"));
      QCOMPARE(db.value("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()").toString(), QStringLiteral("true"));
    }
    auto refusal = [&](const ServerSettings& s) {
      try {
        Database db(s);
        db.logIn("管理员", "Admin-1");
      } catch (const Error& e) {
        return e.text();
      }
      return QString();
    };
    ServerSettings byAddress = settings;
    byAddress.host = QStringLiteral("127.0.0.1");
    QVERIFY2(refusal(byAddress).startsWith(QStringLiteral("服务器证书上的名称与 qorvale.ini 中的 host（127.0.0.1）不符，连接被拒绝")),
             qPrintable(refusal(byAddress)));
    ServerSettings untrusted = settings;
    untrusted.sslrootcert = other;
    QVERIFY2(refusal(untrusted).startsWith(QStringLiteral("服务器的证书不是 qorvale.ini 中 sslrootcert 指定的机构签发的，连接被拒绝")),
             qPrintable(refusal(untrusted)));
    ServerSettings missing = settings;
    missing.sslrootcert = dir.filePath("nowhere.crt");
    QVERIFY2(refusal(missing).startsWith(QStringLiteral("找不到或读不了 qorvale.ini 中 sslrootcert 指定的证书文件")), qPrintable(refusal(missing)));
  }

  // A table without a key of its own shows no hidden one.
  void hiddenKeyShowsNowhere() {
    TestEnv env;
    env.db->exec("INSERT INTO 户表 (社号, 户号) VALUES ('一社', '1')");
    DataSet ds(*env.db);
    ds.setTable("户表");
    ds.open();
    QCOMPARE(ds.fieldNames().size(), 15);
    QCOMPARE(ds.fieldNames(), env.db->columns("户表"));
    QVERIFY(!ds.fieldNames().contains("qv_key"));
  }

  // A connection the server dropped is opened again once, outside a transaction; inside one it is
  // reported.
  void lostConnectionIsReopened() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    const auto cut = [&] {
      Superuser(*env.server)->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = ?",
                       {env.server->serverRole(QStringLiteral("管理员"))});
    };
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('一社')");
    cut();
    QCOMPARE(env.db->value("SELECT count(*) FROM 社组").toInt(), 1);
    {
      Transaction t(*env.db);
      cut();
      try {
        env.db->exec("INSERT INTO 社组 (名称) VALUES ('二社')");
        QFAIL("written");
      } catch (const Error& e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("与数据库服务器的连接中断")), qPrintable(e.text()));
      }
    }
    QCOMPARE(env.db->value("SELECT count(*) FROM 社组").toInt(), 1);
  }

  // The line breaks after the server stored an insert and before the program heard so: the program
  // does not send it again, and says that it cannot tell whether it was stored. One row, never two.
  void writeWhoseOutcomeIsUnknown() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    CreateEventTable(*env.db, kHouseholdEvents, "走访", {"事由"});
    QTemporaryDir between;
    QProcess line;
    line.start(Python(), {FixtureDir() + "/cut_after_commit.py", env.server->host + "/.s.PGSQL.5432", between.path()});
    QVERIFY(line.waitForReadyRead(10000));
    const auto end = qScopeGuard([&] {
      line.kill();
      line.waitForFinished();
    });
    ServerSettings through = *env.server;
    through.host = between.path();
    Database cut(through);
    QVERIFY(cut.logIn(QStringLiteral("管理员"), QString::fromLatin1(TestEnv::kAdminPassword)));
    try {
      cut.insertRow(QStringLiteral("户事_走访"), {{QStringLiteral("事由"), QStringLiteral("看望")}});
      QFAIL("the program heard of the insert");
    } catch (const Error& e) {
      QCOMPARE(e.text(), QStringLiteral("连接中断，无法确定是否已保存，请刷新后核对。"));
    }
    QCOMPARE(env.db->value("SELECT count(*) FROM 户事_走访").toInt(), 1);
    // A read after it goes through on a new line.
    QCOMPARE(cut.value("SELECT count(*) FROM 户事_走访").toInt(), 1);
  }

  // The server's disk full under the ledger (its table moved onto a 1 MB disk): the booking is refused in
  // the user's words, nothing half-written, and the ledger works again once there is room.
  void fullDiskOnTheServer() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    // In the server's own folder, which only its account may enter.
    const QString disk = env.server->host + "/disk-" + env.server->village;
    QDir().mkpath(disk);
    int code = -1;
    RunProgram("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", disk}, &code);
    QVERIFY2(code == 0, "a small disk could not be mounted (the tests run as root)");
    const std::unique_ptr<Database> admin = Superuser(*env.server);
    const QString space = env.server->village + "_small";
    // Undone however the test ends.
    const std::shared_ptr<void> undo(nullptr, [&](void*) {
      try {
        admin->exec(QStringLiteral("ALTER TABLE %1.zj SET TABLESPACE pg_default").arg(env.server->village));
        admin->exec(QStringLiteral("DROP TABLESPACE IF EXISTS %1").arg(space));
      } catch (const Error&) {
      }
      RunProgram("umount", {disk});
    });
    RunProgram("chown", {"postgres", disk}, &code);
    admin->exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION '%2'").arg(space, disk));
    admin->exec(QStringLiteral("ALTER TABLE %1.zj SET TABLESPACE %2").arg(env.server->village, space));
    QString refused;
    int booked = 0;
    for (; booked < 100000 && refused.isEmpty(); ++booked) {
      try {
        AddBooking(*env.db, 100, QString(200, QChar(0x6536)), {}, QDate(2026, 1, 2));
      } catch (const Error& e) {
        refused = e.text();
      }
    }
    QVERIFY2(refused.startsWith(QStringLiteral("服务器磁盘空间不足，数据没有保存")), qPrintable(refused));
    QVERIFY(!env.db->inTransaction());
    const qint64 stored = env.db->value("SELECT count(*) FROM zj").toLongLong();
    QCOMPARE(stored, qint64(booked - 1));
    admin->exec(QStringLiteral("ALTER TABLE %1.zj SET TABLESPACE pg_default").arg(env.server->village));
    QVERIFY(AddBooking(*env.db, 100, "上级拨款", {}, QDate(2026, 1, 3)));
    QCOMPARE(env.db->value("SELECT count(*) FROM zj").toLongLong(), stored + 1);
  }

  // 数据备份 on a server writes the village as it is at one moment into backup/: a database file that
  // opens on one PC with the same passwords, the same key numbers and counters, the event tables, and
  // the photos as folders. A second backup fetches only what changed and drops what is gone. 数据恢复
  // says how the village is restored instead of acting.
  void backupOfAVillageOpensOnOnePc() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    env.db->exec("INSERT INTO 户表 (社号, 户号, 姓名) VALUES ('一社', '101', '甲')");
    env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 更新时间) VALUES ('一社', '101', '甲', '2026-01-02'), ('一社', '101', '乙', NULL), "
                 "('一社', '101', '丙', NULL)");
    env.db->exec("DELETE FROM 人表 WHERE 姓名 = '丙'");  // number 3 was given and must not come again
    env.db->exec("INSERT INTO zj (金额, 类型, 时间) VALUES (12.5, '上级拨款', '2026-01-02')");
    env.db->exec("INSERT INTO bwl (标题, 内容, 日期, 人员) VALUES ('t', 'c', '2026-01-02', '一般用户')");
    CreateEventTable(*env.db, kHouseholdEvents, "走访 记录", {"日期", "事由"});
    env.db->exec("INSERT INTO \"户事_走访 记录\" (日期, 事由) VALUES ('2026-01-02', '看望')");
    const PhotoAlbum person(*env.db, env.dir(), "zp", "1"), event(*env.db, env.dir(), "hszp", "户事_走访 记录/1");
    person.write("个人照片.jpg", "portrait");
    person.write("银行卡.jpg", "card");
    event.write("事前照片.jpg", "before");
    QVERIFY(env.login());
    QVERIFY(ClickMenuItem(env.forms->mainf, "N17", "N18"));
    QCOMPARE(env.dialogs.last(), QStringLiteral("备份成功完成！"));
    const QString backup = env.dir() + "/backup";
    {
      Database file(backup + "/mysj.dw");
      QCOMPARE(Joined(file, "SELECT 人号 || 姓名 || coalesce(更新时间, '-') FROM 人表 ORDER BY 人号"), QStringLiteral("1甲2026-01-02,2乙-"));
      QCOMPARE(Joined(file, "SELECT 金额 || 类型 FROM zj"), QStringLiteral("12.5上级拨款"));
      QCOMPARE(Joined(file, "SELECT 户号 || 姓名 FROM 户表"), QStringLiteral("101甲"));
      QCOMPARE(Joined(file, "SELECT 内容 FROM bwl"), QStringLiteral("c"));
      QCOMPARE(Joined(file, "SELECT 编号 || 事由 FROM \"户事_走访 记录\""), QStringLiteral("1看望"));
      QVERIFY(PasswordMatches(RolePasswords(file, "管理员").value(0), QString::fromLatin1(TestEnv::kAdminPassword)));
      QVERIFY(PasswordMatches(RolePasswords(file, "一般用户").value(0), QString::fromLatin1(TestEnv::kUserPassword)));
      QCOMPARE(file.insertRow("人表", {{"姓名", "丁"}}), qint64(4));
    }
    QFile::remove(backup + "/mysj.dw-journal");
    auto read = [&](const QString& path) {
      QFile f(backup + "/" + path);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    QCOMPARE(read("zp/1/个人照片.jpg"), QByteArray("portrait"));
    QCOMPARE(read("hszp/户事_走访 记录/1/事前照片.jpg"), QByteArray("before"));
    // Again, after a photo is retaken and another removed: only those change in the copy.
    const QDateTime cardTime = QFileInfo(backup + "/zp/1/银行卡.jpg").lastModified();
    QFile(backup + "/zp/1/银行卡.jpg").setFileTime(cardTime, QFileDevice::FileModificationTime);
    person.write("个人照片.jpg", "retaken");
    event.remove("事前照片.jpg");
    env.dialogs.clear();
    QVERIFY(ClickMenuItem(env.forms->mainf, "N17", "N18"));
    QCOMPARE(env.dialogs.last(), QStringLiteral("备份成功完成！"));
    QCOMPARE(read("zp/1/个人照片.jpg"), QByteArray("retaken"));
    QCOMPARE(read("zp/1/银行卡.jpg"), QByteArray("card"));
    QCOMPARE(QFileInfo(backup + "/zp/1/银行卡.jpg").lastModified(), cardTime);
    QVERIFY(!QFileInfo::exists(backup + "/hszp/户事_走访 记录"));
    // A name on the server that would lead out of the backup is not followed, and said.
    env.db->exec("INSERT INTO 照片 (类别, 目录, 文件名, 内容) VALUES ('zp', '../..', 'x.jpg', 'x')");
    env.dialogs.clear();
    QVERIFY(ClickMenuItem(env.forms->mainf, "N17", "N18"));
    QVERIFY2(env.dialogs.last().contains(QStringLiteral("zp：照片的名称“zp/../../x.jpg”不能用作文件名")), qPrintable(env.dialogs.last()));
    QVERIFY(!QFileInfo::exists(env.dir() + "/x.jpg") && !QFileInfo::exists(backup + "/x.jpg"));
    env.db->exec("DELETE FROM 照片 WHERE 目录 = '../..'");
    // 数据恢复 says who restores a village, and does nothing here.
    env.dialogs.clear();
    QVERIFY(ClickMenuItem(env.forms->mainf, "N17", "N19"));
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QVERIFY2(env.dialogs.last().contains("qorvale-admin restore"), qPrintable(env.dialogs.last()));
    QCOMPARE(Joined(*env.db, "SELECT 姓名 FROM 人表 ORDER BY 人号"), QStringLiteral("甲,乙"));
  }

  // qorvale-admin restores a village from a backup for every PC, in one transaction: everything is as
  // it was backed up, what it replaced is kept as a backup that undoes it, numbers given since are not
  // given again. Without --village it refuses; a backup the server cannot take changes nothing.
  void villageRestoredByTheAdminTool() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin");
    const QByteArray password = QByteArray(TestEnv::kAdminPassword) + "\n";
    int code = -1;
    backUpAPerson(env);
    // Work after the backup, to be undone.
    env.db->exec("INSERT INTO 人表 (户号, 姓名) VALUES ('101', '乙')");
    CreateEventTable(*env.db, kPersonEvents, "救助", {"事由"});
    PhotoAlbum(*env.db, env.dir(), "zp", "1").write("个人照片.jpg", "retaken");
    PhotoAlbum(*env.db, env.dir(), "zp", "2").write("银行卡.jpg", "card");
    const QString said = RunProgram(tool, {"restore", env.dir()}, &code, 60000, password);
    QCOMPARE(code, 1);
    QCOMPARE(Joined(*env.db, "SELECT 姓名 FROM 人表 ORDER BY 人号"), QStringLiteral("甲,乙"));
    RunProgram(tool, {"restore", env.dir(), "--village"}, &code, 60000, password);
    QCOMPARE(code, 0);
    QCOMPARE(Joined(*env.db, "SELECT 姓名 FROM 人表 ORDER BY 人号"), QStringLiteral("甲"));
    QVERIFY(!env.db->tables().contains("人事_救助"));
    QCOMPARE(PhotoAlbum(*env.db, env.dir(), "zp", "1").read("个人照片.jpg"), QByteArray("portrait"));
    QVERIFY(!PhotoAlbum(*env.db, env.dir(), "zp", "2").exists());
    QCOMPARE(env.db->insertRow("人表", {{"姓名", "丙"}}), qint64(3));
    const QStringList kept = QDir(env.dir() + "/backup").entryList({"恢复前-*"}, QDir::Dirs);
    QCOMPARE(kept.size(), 1);
    const QString keptDir = env.dir() + "/backup/" + kept.at(0);
    {
      Database before(keptDir + "/mysj.dw");
      QCOMPARE(Joined(before, "SELECT 姓名 FROM 人表 ORDER BY 人号"), QStringLiteral("甲,乙"));
      QVERIFY(before.tables().contains("人事_救助"));
    }
    QVERIFY(QFileInfo::exists(keptDir + "/zp/2/银行卡.jpg"));
    // A backup with an event table whose name is too long for the server: nothing changes.
    {
      Database file(keptDir + "/mysj.dw");
      CreateEventTable(file, kPersonEvents, QString(22, QChar(0x957f)), {"事由"});
    }
    RunProgram(tool, {"restore", env.dir(), "--village", "--from", keptDir}, &code, 60000, password);
    QCOMPARE(code, 1);
    QCOMPARE(Joined(*env.db, "SELECT 姓名 FROM 人表 ORDER BY 人号"), QStringLiteral("甲,丙"));
    QCOMPARE(QDir(env.dir() + "/backup").entryList({"恢复前-*"}, QDir::Dirs).size(), 1);
  }

  // restore --village trusts nothing of the backup: a 2 GB photo (sparse), a link to /dev/zero and a
  // trigger in its database are all named at once, in little memory, and the village stays as it was.
  void villageRestoreChecksTheBackupFirst() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin");
    const QByteArray password = QByteArray(TestEnv::kAdminPassword) + "\n";
    int code = -1;
    backUpAPerson(env);
    env.db->exec("INSERT INTO 人表 (户号, 姓名) VALUES ('101', '乙')");
    const QString backup = env.dir() + "/backup";
    QFile big(backup + "/zp/1/银行卡.jpg");
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(2) << 30));
    big.close();
    QVERIFY(QFile::link("/dev/zero", backup + "/zp/1/身份证正面.jpg"));
    {
      Database file(backup + "/mysj.dw", Opening::Empty);
      file.exec("CREATE TRIGGER 清空 AFTER INSERT ON 人表 BEGIN DELETE FROM 户表; END");
    }
    QString errors;
    qint64 peak = -1;
    RunProgramPeak(tool, {"restore", env.dir(), "--village"}, &peak, &code, password, &errors);
    QCOMPARE(code, 1);
    QVERIFY2(errors.contains(QStringLiteral("数据库中有触发器“清空”（表“人表”）")), qPrintable(errors));
    QVERIFY2(peak > 0 && peak < 100 * 1024, qPrintable(QString::number(peak)));
    {
      Database file(backup + "/mysj.dw", Opening::Empty);
      file.exec("DROP TRIGGER 清空");
    }
    RunProgramPeak(tool, {"restore", env.dir(), "--village"}, &peak, &code, password, &errors);
    QCOMPARE(code, 1);
    QVERIFY2(errors.contains(QStringLiteral("银行卡.jpg”有 2048 MB，超过了照片的上限 20 MB，没有存入")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("身份证正面.jpg”是链接，没有存入")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("服务器上的数据没有改变")), qPrintable(errors));
    QVERIFY2(peak > 0 && peak < 100 * 1024, qPrintable(QString::number(peak)));
    QCOMPARE(Joined(*env.db, "SELECT 姓名 FROM 人表 ORDER BY 人号"), QStringLiteral("甲,乙"));
    QCOMPARE(PhotoAlbum(*env.db, env.dir(), "zp", "1").names(), QStringList{"个人照片.jpg"});
    QCOMPARE(QDir(backup).entryList({"恢复前-*"}, QDir::Dirs), QStringList());
  }

  // A village restore that stopped is told apart by its transaction: one that committed is said to be
  // done and its kept folder is the way back; one that did not is removed, the village unchanged.
  void stoppedVillageRestoreIsToldApart() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    auto transaction = [&](bool commit) {
      Transaction t(*env.db);
      const QString number = TransactionNumber(*env.db);
      env.db->exec("INSERT INTO 社组 (名称) VALUES ('一社')");
      if (commit) t.commit();
      return number;
    };
    const QString backup = env.dir() + "/backup";
    for (const auto& [folder, commit] : {std::pair{QStringLiteral("恢复前-20261201-080000"), true}, std::pair{QStringLiteral("恢复前-20261202-080000"), false}}) {
      QDir().mkpath(backup + "/" + folder);
      QFile mark(backup + "/" + folder + "/提交中");
      QVERIFY(mark.open(QIODevice::WriteOnly));
      mark.write(transaction(commit).toLatin1());
      mark.close();
      QFile(backup + "/" + folder + "/未完成").open(QIODevice::WriteOnly);
    }
    const CopyOutcome outcome = BackupData(*env.db, env.dir());
    const QString said = outcome.leftovers.join('\n');
    QVERIFY2(said.contains(QStringLiteral("上次的数据恢复已经完成；恢复前的数据保存在“%1”中，用它恢复可以撤销那次恢复。")
                               .arg(QDir::toNativeSeparators(backup + "/恢复前-20261201-080000"))),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("上次的数据恢复在替换数据之前中断，数据没有改变；已删除它留下的文件夹")), qPrintable(said));
    QCOMPARE(QDir(backup + "/恢复前-20261201-080000").entryList(QDir::Files), QStringList());
    QVERIFY(!QFileInfo::exists(backup + "/恢复前-20261202-080000"));
  }

  // Photo names from the server that are long (up to the file system's 255 bytes) or hold ".." inside a
  // name go into the backup; a longer one is refused with its reason, and the rest of the backup works.
  void oddPhotoNamesInABackup() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    const QString longName = QString(83, QChar(0x957f)) + ".jpg";  // 253 bytes
    const QString tooLong = QString(90, QChar(0x957f)) + ".jpg";
    for (const QString& name : {longName, QStringLiteral("a..b.jpg"), tooLong}) PhotoAlbum(*env.db, env.dir(), "zp", "1").write(name, name.toUtf8());
    // A link where the person's folder of the backup goes leads nowhere: it is replaced by a folder.
    QTemporaryDir outside;
    QDir().mkpath(env.dir() + "/backup/zp");
    QVERIFY(QFile::link(outside.path(), env.dir() + "/backup/zp/1"));
    const CopyOutcome outcome = BackupData(*env.db, env.dir());
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFileInfo(env.dir() + "/backup/zp/1").isSymLink());
    QCOMPARE(outcome.failures, QStringList{QStringLiteral("zp：照片的名称“zp/1/%1”不能用作文件名（名称超过 255 字节），没有复制").arg(tooLong)});
    for (const QString& name : {longName, QStringLiteral("a..b.jpg")}) {
      QFile f(env.dir() + "/backup/zp/1/" + name);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), name.toUtf8());
    }
    QVERIFY(BackupData(*env.db, env.dir()).failures.size() == 1);
  }

  // A lock another PC holds too long: the write gives up after a few seconds and says so.
  void lockHeldTooLong() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    const std::unique_ptr<Database> other = env.connectAgain();
    Transaction holding(*other);
    other->lockForCheck("zj");
    try {
      AddBooking(*env.db, 100, "上级拨款", {}, QDate(2026, 1, 2));
      QFAIL("booked");
    } catch (const Error& e) {
      QVERIFY2(e.text().startsWith(QStringLiteral("数据正被其他电脑使用，请稍后再试")), qPrintable(e.text()));
    }
    QVERIFY(!env.db->inTransaction());
  }
};

QORVALE_TEST_MAIN(TestServerMode)
#include "test_server.moc"
