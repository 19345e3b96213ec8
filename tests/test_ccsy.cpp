#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/backup.h"
#include "app/ccsy.h"
#include "app/qorvaleapp.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/passwordhash.h"
#include "data/provisioning.h"
#include "data/serversettings.h"
#include "data/users.h"
#include "testsupport.h"

namespace {

// The first-run window on an empty data folder, shown, with scripted boxes.
struct FirstRun {
  QTemporaryDir folder;
  ScriptedDialogs dialogs;
  Clock clock;
  Tccsyf window{folder.path(), &dialogs, &clock};
  FirstRun() {
    clock.set(QDate(2026, 12, 16));
    qobject_cast<QorvaleApp*>(QCoreApplication::instance())->setDialogs(&dialogs);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) qFatal("the first-run window did not show");
  }
  ~FirstRun() { qobject_cast<QorvaleApp*>(QCoreApplication::instance())->setDialogs(nullptr); }
  // A click on the page's tab, as a person chooses it.
  void page(int index) {
    auto* pages = window.findChild<QTabWidget*>("PageControl1");
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(index).center());
    if (pages->currentIndex() != index) qFatal("the page did not open");
  }
  void type(const char* box, const QString& text) {
    auto* edit = window.findChild<QLineEdit*>(box);
    edit->setFocus();
    Retype(edit, text);
  }
  void click(const char* button) { press(window.findChild<QPushButton*>(button)); }
  QString database() const { return folder.filePath("mysj.dw"); }
};

}  // namespace

// The first-run window, worked as a clerk does: a new database, a server, a backup.
class TestCcsy : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void titleAndFolder() {
    FirstRun f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("初次使用"));
    QVERIFY(f.window.findChild<QLabel*>("Label13")->text().contains(QDir::toNativeSeparators(f.folder.path())));
  }

  // Each refusal is a message, and nothing is made.
  void newDatabaseRefusals_data() {
    QTest::addColumn<QStringList>("typed");  // Edit1..Edit4
    QTest::addColumn<QString>("said");
    QTest::newRow("nothing") << QStringList{"", "", "", ""} << "没有输入管理员密码，请输入两次。";
    QTest::newRow("admin once") << QStringList{"a1", "", "u1", "u1"} << "没有输入管理员密码，请输入两次。";
    QTest::newRow("admin differs") << QStringList{"a1", "a2", "u1", "u1"} << "两次输入的管理员密码不一致！请重新输入！";
    QTest::newRow("user differs") << QStringList{"a1", "a1", "u1", "u2"} << "两次输入的一般用户密码不一致！请重新输入！";
    QTest::newRow("user missing") << QStringList{"a1", "a1", "", ""} << "没有输入一般用户密码，请输入两次。";
  }
  void newDatabaseRefusals() {
    QFETCH(QStringList, typed);
    QFETCH(QString, said);
    FirstRun f;
    for (int i = 0; i < 4; ++i) f.type(QStringLiteral("Edit%1").arg(i + 1).toLatin1().constData(), typed.at(i));
    f.click("Button1");
    QCOMPARE(f.dialogs.texts(), QStringList{said});
    QVERIFY(!QFileInfo::exists(f.database()));
    QVERIFY(f.window.isVisible());
  }

  // The two passwords each typed twice, the demonstration village asked for: the database is there with
  // both roles in hash form and the village's records, and the window closes for the login.
  void newDatabase() {
    FirstRun f;
    f.type("Edit1", "Admin-1");
    f.type("Edit2", "Admin-1");
    f.type("Edit3", "User-2");
    f.type("Edit4", "User-2");
    auto* demo = f.window.findChild<QCheckBox*>("CheckBox1");
    QTest::mouseClick(demo, Qt::LeftButton, {}, QPoint(8, demo->height() / 2));
    QVERIFY(demo->isChecked());
    f.click("Button1");
    QCOMPARE(f.dialogs.texts(), QStringList{"数据库已建立，请登录。"});
    QCOMPARE(f.window.result(), int(QDialog::Accepted));
    QCOMPARE(DatabaseFileProblem(f.database()), QString());
    Database db(f.database());
    const QString admin = RolePasswords(db, "管理员").value(0), user = RolePasswords(db, "一般用户").value(0);
    QVERIFY(IsPasswordHash(admin) && PasswordMatches(admin, "Admin-1"));
    QVERIFY(IsPasswordHash(user) && PasswordMatches(user, "User-2"));
    QVERIFY(db.value("SELECT count(*) FROM 人表").toInt() > 0);
  }

  // A backup chosen through its mysj.dw is restored with every check of 数据恢复; a damaged one is
  // refused and leaves the folder empty.
  void restoreFromABackup() {
    TestEnv source;
    SetRolePassword(*source.db, "管理员", PasswordHash("Admin-1"));
    SetRolePassword(*source.db, "一般用户", PasswordHash("User-2"));
    source.db->exec("INSERT INTO 社组 (名称) VALUES ('备份的')");
    QVERIFY(BackupData(*source.db, source.dir()).failures.isEmpty());
    FirstRun f;
    f.page(2);
    QFile::copy(source.dir() + "/backup/mysj.dw", source.dir() + "/damaged.dw");
    {
      QFile damaged(source.dir() + "/backup/hkb.qvd");
      damaged.rename(source.dir() + "/hkb.aside");
    }
    f.dialogs.files.enqueue(source.dir() + "/backup/mysj.dw");
    f.click("Button5");
    QCOMPARE(f.window.findChild<QLineEdit*>("Edit11")->text(), QDir::toNativeSeparators(source.dir() + "/backup"));
    f.click("Button3");
    QVERIFY2(f.dialogs.last().contains(QStringLiteral("缺少 hkb.qvd")), qPrintable(f.dialogs.last()));
    QVERIFY(!QFileInfo::exists(f.database()));
    QFile::rename(source.dir() + "/hkb.aside", source.dir() + "/backup/hkb.qvd");
    f.dialogs.clear();
    f.click("Button3");
    QCOMPARE(f.dialogs.texts(), QStringList{"数据恢复完成！请登录。"});
    QCOMPARE(f.window.result(), int(QDialog::Accepted));
    Database db(f.database());
    QCOMPARE(Joined(db, "SELECT 名称 FROM 社组"), QStringLiteral("备份的"));
    QCOMPARE(QDir(f.folder.path() + "/backup").entryList({"恢复前-*"}, QDir::Dirs), QStringList());
  }

  // A server: the settings are written only once its administrator's password was taken there. A server
  // on the network without a CA file is refused before a password is sent.
  void connectAServer() {
    FirstRun f;
    f.page(1);
    f.type("Edit5", "127.0.0.1");
    f.type("Edit8", "v0815");
    f.type("Edit10", "Admin-1");
    f.click("Button2");
    QVERIFY2(f.dialogs.last().startsWith(QStringLiteral("连接服务器“127.0.0.1”必须验证服务器的证书，密码没有发出。")), qPrintable(f.dialogs.last()));
    QVERIFY(!QFileInfo::exists(f.folder.filePath("qorvale.ini")));
    const std::optional<ServerSettings> server = TestServer();
    if (!server) return;  // the rest needs the test server
    ServerSettings owner = *server;
    owner.user = QStringLiteral("qorvale_test");
    CreateVillage(owner, "qorvale-test-owner", "Admin-1", "User-2");
    f.type("Edit5", server->host);
    f.type("Edit8", server->village);
    f.type("Edit10", "wrong");
    f.dialogs.clear();
    f.click("Button2");
    QCOMPARE(f.dialogs.texts(), QStringList{"密码不正确，请重新输入"});
    QVERIFY(!QFileInfo::exists(f.folder.filePath("qorvale.ini")));
    f.type("Edit10", "Admin-1");
    f.dialogs.clear();
    f.click("Button2");
    QCOMPARE(f.dialogs.texts(), QStringList{"已连接服务器，设置已保存到 qorvale.ini。请登录。"});
    const std::optional<ServerSettings> written = ReadServerSettings(f.folder.path());
    QVERIFY(written);
    QCOMPARE(written->host, server->host);
    QCOMPARE(written->village, server->village);
    QCOMPARE(written->database, QStringLiteral("qorvale"));
  }
};

QORVALE_TEST_MAIN(TestCcsy)
#include "test_ccsy.moc"
