/*
 * Drives the password window through its fields and buttons, then reads the recorded dialog text
 * and tries which passwords a role accepts. A slot that touches the window builds its own TestEnv,
 * so a password changed in one slot doesn't reach another. The slots run against a database file
 * or a server: admits() covers the difference, and a slot branches on env.server where only one of
 * the two can show the result.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

#include "data/passwordhash.h"
#include "app/yhgl.h"
#include "data/users.h"
#include "testsupport.h"

class TestYhgl : public QObject {
  Q_OBJECT

  static QLineEdit* field(Forms& f, const char* name) {
    // The name must equal the widget's object name, case included: edit1, yet Button1. Without a
    // match findChild gives null.
    return f.yhglf->findChild<QLineEdit*>(QString::fromLatin1(name));
  }
  static QPushButton* button(Forms& f, const char* name) {
    return f.yhglf->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Whether the role's password is the one given: on a server its account admits it; on a file the
  // role's row holds it.
  static bool admits(TestEnv& env, const QString& role, const QString& password) {
    // A temporary connection makes the attempt, so env.db keeps its own session whether the login
    // succeeds or not.
    if (env.server) return Database(*env.server).logIn(role, password);
    const QStringList stored = RolePasswords(*env.db, role);
    // A stored hash carries a salt, so it can't be compared as text and PasswordMatches has to
    // decide. With no row for the role the list is empty and any_of gives false: nothing is
    // admitted.
    return std::any_of(stored.begin(), stored.end(), [&](const QString& s) { return PasswordMatches(s, password); });
  }

 private Q_SLOTS:
  void pagesAndFields() {
    TestEnv env;
    auto* pages = env.forms->yhglf->findChild<QTabWidget*>("PageControl1");
    QCOMPARE(pages->tabText(0), QStringLiteral("设置管理员密码"));
    QCOMPARE(pages->tabText(1), QStringLiteral("设置一般用户密码"));
    QCOMPARE(pages->currentIndex(), 0);
    for (const char* e : {"edit1", "edit2", "edit3", "edit4"}) QCOMPARE(field(*env.forms, e)->echoMode(), QLineEdit::Password);
    QCOMPARE(field(*env.forms, "edit1")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), int('*'));
  }

  // A database that lacks the role's row must not report a changed password; on a server the account
  // keeps its password then, so that the account and the row a backup carries never disagree.
  void aMissingRoleRowIsNoSuccess() {
    TestEnv env;
    env.db->exec("DELETE FROM 用户 WHERE 用户 = '一般用户'");
    Retype(field(*env.forms, "edit3"), QStringLiteral("abc"));
    Retype(field(*env.forms, "edit4"), QStringLiteral("abc"));
    press(button(*env.forms, "Button3"));
    // Exactly one box: the error alone, with no message of success before or after it.
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QCOMPARE(env.dialogs.boxes.at(0).kind, Dialogs::Kind::Error);
    QCOMPARE(env.dialogs.last(), QStringLiteral("数据库中没有“一般用户”的用户记录，密码没有修改。"));
    if (env.server) {
      Database other(*env.server);
      QVERIFY(!other.logIn(QStringLiteral("一般用户"), QStringLiteral("abc")));
      QVERIFY(other.logIn(QStringLiteral("一般用户"), QString::fromLatin1(TestEnv::kUserPassword)));
    }
  }

  void refusalsClearBothFields_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");
    QTest::newRow("first empty") << "" << "abc" << "没有输入密码，请重新输入！";
    QTest::newRow("repetition empty") << "abc" << "" << "没有输入密码，请重新输入！";
    // The two differ in the case of one letter only, so a comparison that ignores case would fail
    // here.
    QTest::newRow("different") << "abc" << "abC" << "两次输入的密码不一致！请重新输入！";
  }
  void refusalsClearBothFields() {
    QFETCH(QString, first);
    QFETCH(QString, again);
    QFETCH(QString, message);
    TestEnv env;
    for (auto [a, b, ok] : {std::tuple{"edit1", "edit2", "Button1"}, std::tuple{"edit3", "edit4", "Button3"}}) {
      field(*env.forms, a)->setText(first);
      field(*env.forms, b)->setText(again);
      press(button(*env.forms, ok));
      QCOMPARE(env.dialogs.last(), message);
      QVERIFY(field(*env.forms, a)->text().isEmpty() && field(*env.forms, b)->text().isEmpty());
    }
    // After both rounds the first passwords must still work: a refusal clears the fields but
    // changes neither role.
    QVERIFY(admits(env, QStringLiteral("管理员"), QString::fromLatin1(TestEnv::kAdminPassword)));
    QVERIFY(admits(env, QStringLiteral("一般用户"), QString::fromLatin1(TestEnv::kUserPassword)));
  }

  void changeSetsOnlyThePagesRole() {
    TestEnv env;
    // The spaces belong to the password: two in front, three characters, one behind, six in all. A
    // window that trimmed its input would fail the check of the same six below.
    field(*env.forms, "edit1")->setText(QStringLiteral("  新密码 "));
    field(*env.forms, "edit2")->setText(QStringLiteral("  新密码 "));
    press(button(*env.forms, "Button1"));
    QCOMPARE(env.dialogs.last(), QStringLiteral("管理员密码修改成功！"));
    QVERIFY(field(*env.forms, "edit1")->text().isEmpty());
    QVERIFY(admits(env, QStringLiteral("管理员"), QStringLiteral("  新密码 ")));
    QVERIFY(!admits(env, QStringLiteral("管理员"), QString::fromLatin1(TestEnv::kAdminPassword)));
    QVERIFY(admits(env, QStringLiteral("一般用户"), QString::fromLatin1(TestEnv::kUserPassword)));
    if (env.server) {
      // Made into a hash on this PC: the server's log of every statement never holds the password.
      QFile log(env.server->host + QStringLiteral("/server.log"));
      QVERIFY(log.open(QIODevice::ReadOnly));
      const QString logged = QString::fromUtf8(log.readAll());
      // Finding qv_set_password first proves that the log did record the change; only then does
      // the missing password mean anything.
      QVERIFY(logged.contains(QStringLiteral("qv_set_password")) && !logged.contains(QStringLiteral("新密码")));
    } else {
      const QString first = RolePasswords(*env.db, QStringLiteral("管理员")).value(0);
      QVERIFY(IsPasswordHash(first));
      // The same password again gets a new salt.
      field(*env.forms, "edit1")->setText(QStringLiteral("  新密码 "));
      field(*env.forms, "edit2")->setText(QStringLiteral("  新密码 "));
      press(button(*env.forms, "Button1"));
      const QString second = RolePasswords(*env.db, QStringLiteral("管理员")).value(0);
      QVERIFY(second != first && PasswordMatches(second, QStringLiteral("  新密码 ")));
    }

    field(*env.forms, "edit3")->setText(QStringLiteral("u2"));
    field(*env.forms, "edit4")->setText(QStringLiteral("u2"));
    press(button(*env.forms, "Button3"));
    QCOMPARE(env.dialogs.last(), QStringLiteral("一般用户密码修改成功！"));
    QVERIFY(admits(env, QStringLiteral("管理员"), QStringLiteral("  新密码 ")));

    // The old password is refused at the next login, the new one admitted.
    QVERIFY(!env.login(QStringLiteral("一般用户")));
    // This login has to come after the refused one. login() reports whether the main window is
    // visible, and after a success it could already be showing.
    QVERIFY(env.login(QStringLiteral("一般用户"), QStringLiteral("u2")));
  }

  void closeHides() {
    TestEnv env;
    env.forms->yhglf->Show();
    // Checked before the click, so that the hidden window afterwards is the work of Button4.
    QVERIFY(env.forms->yhglf->isVisible());
    press(button(*env.forms, "Button4"));
    QVERIFY(!env.forms->yhglf->isVisible());
  }
};

QORVALE_TEST_MAIN(TestYhgl)
#include "test_yhgl.moc"
