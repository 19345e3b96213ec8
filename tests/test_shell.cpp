#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include "app/DL.h"
#include "app/MAIN.h"
#include "data/passwordhash.h"
#include "data/provisioning.h"
#include "data/error.h"
#include "data/users.h"
#include "testsupport.h"
#include "widgets/form.h"

namespace {

// Finds a menu entry by object name, whether it is a submenu or a plain action. A QMenu is
// represented by its menuAction, which carries its caption and enabled state. An unknown name
// gives null, since qobject_cast passes null through.
QAction* item(Forms& f, const char* name) {
  QObject* o = f.mainf->findChild<QObject*>(QString::fromLatin1(name));
  if (auto* m = qobject_cast<QMenu*>(o)) return m->menuAction();
  return qobject_cast<QAction*>(o);
}

}  // namespace

// Controls are found by object names such as N6, Button1 or Edit2. These are strings, so renaming
// a control still compiles and shows up only when a lookup here returns null.
class TestShell : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void windowsAreCreatedInOrderWithTheirCaptions() {
    TestEnv env;
    // Object name, class name and caption. The class name comes from the meta-object, so a form
    // without Q_OBJECT would report its base class and fail.
    const QList<std::tuple<const char*, const char*, const char*>> expected = {
        {"dlf", "Tdlf", "Qorvale"},           {"mainf", "Tmainf", "Qorvale"},
        {"yhglf", "Tyhglf", "用户管理"},      {"hglf", "Thglf", "户档案管理"},
        {"rglf", "Trglf", "人档案管理"},      {"llzpf", "Tllzpf", "浏览证件照片"},
        {"hcxf", "Thcxf", "户查询/统计"},     {"rcxf", "Trcxf", "人查询/统计"},
        {"cjsbf", "Tcjsbf", "编辑事表"},      {"bjsjf", "Tbjsjf", "编辑/查询事件"},
        {"gdzc_r", "Tgdzc_r", "固定资产登记"}, {"gdzc_c", "Tgdzc_c", "固定资产查询"},
        {"gdzc_m", "Tgdzc_m", "固定资产"},    {"cwf", "Tcwf", "资金管理"},
        {"mmxxf", "Tmmxxf", "备忘录"},        {"czf", "Tczf", "社组管理"},
        {"wnlf", "Twnlf", "万年历"}};
    for (const auto& [name, cls, caption] : expected) {
      QWidget* w = env.forms->byName(QString::fromLatin1(name));
      QVERIFY2(w, name);
      QCOMPARE(w->metaObject()->className(), cls);
      QCOMPARE(w->windowTitle(), QString::fromUtf8(caption));
      // Creating the forms must not show them; even the login window waits for an explicit show.
      QVERIFY2(!w->isVisible(), name);
    }
    if (!env.server) QVERIFY(!env.db->isOpen());  // no database work before the first login
  }

  // On an office screen of 1366×768 (a task bar of 40, the main window's title bar and menu bar of
  // about 55, a window's own title bar of 30) every window fits, and none is placed over the menu bar.
  void windowsFitTheScreenBelowTheMenu() {
    TestEnv env;
    // Logging in brings up the main window, whose menu bar then has a real place on the screen to
    // measure from.
    QVERIFY(env.login());
    const QMenuBar* menu = env.forms->mainf->menuBar();
    // The global y just below the menu bar, in the same coordinates as frameGeometry() further
    // down.
    const int menuBottom = menu->mapToGlobal(QPoint(0, menu->height())).y();
    for (const char* name : {"yhglf", "hglf", "rglf", "llzpf", "hcxf", "rcxf", "cjsbf", "bjsjf", "gdzc_r", "gdzc_c",
                             "gdzc_m", "cwf", "mmxxf", "czf", "wnlf"}) {
      auto* w = static_cast<Form*>(env.forms->byName(QString::fromLatin1(name)));
      // The height left for a window's content is 768 - 40 - 55 - 30 = 643.
      QVERIFY2(w->width() <= 1366 && w->height() <= 768 - 40 - 55 - 30, name);
      // Show is the form's own method, not QWidget::show, hence the cast to Form.
      w->Show();
      // frameGeometry includes the title bar, the part that would cover the menu first; geometry()
      // would leave it out.
      QVERIFY2(w->frameGeometry().top() >= menuBottom, name);
      w->close();
    }
  }

  // The identity-number boxes show all 18 digits.
  void identityBoxesShowEighteenDigits() {
    TestEnv env;
    for (const char* window : {"hglf", "rglf"}) {
      auto* box = env.forms->byName(QString::fromLatin1(window))->findChild<QLineEdit*>("Edit4");
      const int text = box->fontMetrics().horizontalAdvance(QStringLiteral("63212219921002203X"));
      // The 12 pixels beyond the text leave room for the box's frame and inner margins.
      QVERIFY2(box->width() >= text + 12, window);
    }
  }

  // A plain box is wide enough for its title bar to show the title whole beside the bar's buttons.
  void messageBoxesShowTheirTitle() {
    // The titles run from short to much longer than the one-character message. A message box sizes
    // itself by its text, so the long title fits only if WidenForTitle takes effect.
    for (const char* title : {"Qorvale", "询问", "以下项目没有恢复成功，请检查备份所在的磁盘"}) {
      QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(title), QStringLiteral("好"), QMessageBox::Ok);
      WidenForTitle(&box);
      box.show();
      // Measured after show(), when the box has been laid out, so a width that the layout takes
      // back is noticed. The 160 pixels are for the title bar's buttons.
      QVERIFY2(box.width() >= box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160, title);
      box.hide();
    }
  }

  // Qt's own texts are Chinese: standard buttons and dialogs speak the user's language.
  void standardTextsAreChinese() {
    // Without a loaded translation translate() returns the source text, so a missing Chinese
    // catalogue shows up here as "Cancel".
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("打开"));
  }

  void menuHasEveryItem() {
    TestEnv env;
    const QList<std::pair<const char*, const char*>> items = {
        {"N1", "系统"},  {"N2", "用户管理"}, {"N27", "社组管理"}, {"N3", "退出"}, {"N4", "户档案"},
        {"N6", "户管理"}, {"N7", "查询统计"}, {"N28", "数据检查"}, {"N5", "人档案"}, {"N8", "人管理"}, {"N9", "查询统计"},
        {"N10", "事档案"}, {"N11", "户事"}, {"N13", "创建/删除户事表"}, {"N14", "编辑/查询户事件"},
        {"N12", "人事"}, {"N15", "创建/删除人事表"}, {"N16", "编辑/查询人事件"}, {"N21", "固定资产管理"},
        {"N22", "资金管理"}, {"N17", "数据管理"}, {"N18", "数据备份"}, {"N19", "数据恢复"},
        {"N25", "万年历"}, {"N26", "备忘录"}};
    for (const auto& [name, caption] : items) {
      QAction* a = item(*env.forms, name);
      QVERIFY2(a, name);
      // The texts must be equal, so a mnemonic mark such as & in a caption would fail as well.
      QCOMPARE(a->text(), QString::fromUtf8(caption));
    }
    QStringList bar;
    for (QAction* a : env.forms->mainf->menuBar()->actions()) bar.append(a->text());
    // Comparing the whole list also fixes the order of the top-level entries and rules out extra
    // ones.
    QCOMPARE(bar, QString("系统 户档案 人档案 事档案 固定资产管理 资金管理 数据管理 万年历 备忘录").split(' '));
    QVERIFY(!env.forms->mainf->findChild<QLabel*>("Image1")->pixmap().isNull());
    // Three empty status panels.
    QList<QLabel*> panels = env.forms->mainf->statusBar()->findChildren<QLabel*>();
    // findChildren searches at every depth, so any further label put in the status bar changes
    // this count.
    QCOMPARE(panels.size(), 3);
    QCOMPARE(panels.at(0)->width() + panels.at(1)->width() + panels.at(2)->width(), 900);
    for (QLabel* p : panels) QVERIFY(p->text().isEmpty());
  }

  void menuShowsWindowsAndSetsEventCaptions() {
    TestEnv env;
    QVERIFY(env.login());
    item(*env.forms, "N6")->trigger();
    QVERIFY(env.forms->byName("hglf")->isVisible());
    // N13 and N15 open the same window and differ in the caption they give it, so the caption must
    // be set at every opening, not once at creation.
    item(*env.forms, "N13")->trigger();
    QWidget* cjsbf = env.forms->byName("cjsbf");
    QVERIFY(cjsbf->isVisible());
    QCOMPARE(cjsbf->windowTitle(), QStringLiteral("创建/删除户事表"));
    item(*env.forms, "N15")->trigger();
    QCOMPARE(cjsbf->windowTitle(), QStringLiteral("创建/删除人事表"));
    item(*env.forms, "N16")->trigger();
    QCOMPARE(env.forms->byName("bjsjf")->windowTitle(), QStringLiteral("编辑/查询人事件"));
    // The calendar is asked for by its bare name; where there is none the program's own opens.
    item(*env.forms, "N25")->trigger();
    QCOMPARE(env.desktop.started, QStringList{QStringLiteral("万年历.exe")});
    // Falling back to the built-in calendar is silent: a failed start shows no error box.
    QVERIFY(env.dialogs.boxes.isEmpty());
    QVERIFY(env.forms->byName("wnlf")->isVisible());
    QCOMPARE(env.forms->byName("wnlf")->windowTitle(), QStringLiteral("万年历"));
  }

  void closingTheMainWindowEndsTheProgram() {
    TestEnv env;
    QVERIFY(env.login());
    QVERIFY(env.forms->mainf->isMaximized() || env.forms->mainf->windowState() & Qt::WindowMaximized);
    QVERIFY(!env.forms->dlf->isVisible());
    env.forms->mainf->close();
    QVERIFY(!env.forms->mainf->isVisible());
    // Closing the main window must not bring the login window back, or the program would go on
    // running.
    QVERIFY(!env.forms->dlf->isVisible());
  }

  void missingDatabaseThenPresent() {
    // Starts without a database: no file at dbPath(), or on a server no such village. Both
    // branches first see the login fail and then succeed in the same running program once the data
    // is there.
    TestEnv env(false);
    if (env.server) {
      // A village that is not on the server: its accounts are not there either, and the server does not
      // tell a missing account from a wrong password. The login works once the village is there.
      QVERIFY(!env.login());
      QCOMPARE(env.dialogs.last(), QStringLiteral("密码不正确，请重新输入"));
      // A copy, so that the change of user serves only to create the village; env still logs in
      // with its own settings.
      ServerSettings owner = *env.server;
      owner.user = QStringLiteral("qorvale_test");
      CreateVillage(owner, QStringLiteral("qorvale-test-owner"), QString::fromLatin1(TestEnv::kAdminPassword),
                    QString::fromLatin1(TestEnv::kUserPassword));
      QVERIFY(env.login());
      return;
    }
    auto* button = env.forms->dlf->findChild<QPushButton*>("Button1");
    env.forms->dlf->show();
    press(button);  // empty password: the lookup runs first and fails
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QCOMPARE(env.dialogs.boxes.at(0).kind, Dialogs::Kind::Error);
    QVERIFY(env.dialogs.last().contains(QStringLiteral("mysj.dw")));
    // The failed lookup must not create an empty database file, which a later login would take for
    // the real one.
    QVERIFY(!QFile::exists(env.dbPath()));
    // The login window stays open, so the user can try again without restarting.
    QVERIFY(env.forms->dlf->isVisible());
    MakeTestDatabase(env.dbPath());
    QVERIFY(env.login());
  }

  void loginRefusals() {
    TestEnv env;
    auto* edit = env.forms->dlf->findChild<QLineEdit*>("Edit2");
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    env.forms->dlf->show();
    // Enter in the empty password field acts as 登录.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(env.dialogs.last(), QStringLiteral("请输入密码!"));
    QCOMPARE(env.dialogs.boxes.last().title, QStringLiteral("Qorvale"));
    // A password that differs only in case is wrong; the typed text stays.
    edit->setText(QString::fromLatin1(TestEnv::kAdminPassword).toUpper());
    // Key_Enter is the keypad's key and Key_Return, used above, the main one; both have to act as
    // the login button. The upper-cased text is a wrong password only as long as kAdminPassword
    // contains a lower-case letter.
    QTest::keyClick(edit, Qt::Key_Enter);
    QCOMPARE(env.dialogs.boxes.last().kind, Dialogs::Kind::Information);
    QCOMPARE(env.dialogs.boxes.last().title, QStringLiteral("提示信息"));
    QCOMPARE(env.dialogs.last(), QStringLiteral("密码不正确，请重新输入"));
    QCOMPARE(edit->text(), QString::fromLatin1(TestEnv::kAdminPassword).toUpper());
    QVERIFY(!env.forms->mainf->isVisible());
    // The other role's password does not open this role.
    QVERIFY(!env.login(QStringLiteral("管理员"), QString::fromLatin1(TestEnv::kUserPassword)));
    // After an empty, a wrongly cased and a foreign password the right one still works: refusals
    // do not lock the role.
    QVERIFY(env.login(QStringLiteral("管理员")));
  }

  void roleWithoutRowCannotLogIn() {
    TestEnv env;
    if (env.server) QSKIP("用户表只用于数据库文件");
    // With its row gone the role has no stored password at all. The answer must be the same as for
    // a wrong password, not a database error.
    env.db->exec(QStringLiteral("DELETE FROM 用户 WHERE 用户 = '一般用户'"));
    QVERIFY(!env.login(QStringLiteral("一般用户")));
    QCOMPARE(env.dialogs.last(), QStringLiteral("密码不正确，请重新输入"));
  }

  // A plain-text value admits its password once and is then replaced by the hash form.
  void plainTextPasswordIsUpgraded() {
    TestEnv env;
    if (env.server) QSKIP("用户表只用于数据库文件");
    QVERIFY(env.login(QStringLiteral("一般用户")));
    const QStringList stored = RolePasswords(*env.db, QStringLiteral("一般用户"));
    // Exactly one value: the upgrade replaces the plain text and does not add a second row beside
    // it.
    QCOMPARE(stored.size(), 1);
    QVERIFY(IsPasswordHash(stored.at(0)));
    QVERIFY(PasswordMatches(stored.at(0), QString::fromLatin1(TestEnv::kUserPassword)));
    // Only the role that logged in is upgraded; the administrator's value stays as it was until
    // that role logs in.
    QCOMPARE(RolePasswords(*env.db, QStringLiteral("管理员")), QStringList{QString::fromLatin1(TestEnv::kAdminPassword)});
    // A second environment starts with the hash already stored. The login there has to check
    // against it, and the hash must carry all it needs, since it comes from another database.
    TestEnv again;
    SetRolePassword(*again.db, QStringLiteral("一般用户"), stored.at(0));
    QVERIFY(again.login(QStringLiteral("一般用户")));
  }

  void permissionsFollowTheRole_data() {
    QTest::addColumn<QString>("role");
    QTest::newRow("admin") << QStringLiteral("管理员");
    QTest::newRow("user") << QStringLiteral("一般用户");
  }
  void permissionsFollowTheRole() {
    QFETCH(QString, role);
    TestEnv env;
    QVERIFY(env.login(role));
    // Also the expected enabled state of the restricted controls: true for the administrator,
    // false for the ordinary user.
    const bool admin = role == QStringLiteral("管理员");
    for (const char* off : {"N2", "N27", "N10", "N18", "N19", "N22"}) QCOMPARE(item(*env.forms, off)->isEnabled(), admin);
    for (const char* off : {"Button1", "Button9"})
      QCOMPARE(env.forms->byName("gdzc_m")->findChild<QWidget*>(off)->isEnabled(), admin);
    // Both roles read the history; only the administrator undoes a change.
    QCOMPARE(env.forms->byName("xgjlf")->findChild<QWidget*>("Button3")->isEnabled(), admin);
    // These stay usable for both roles. N17 is among them although N18 and N19 follow the role.
    for (const char* on : {"N6", "N7", "N28", "N8", "N9", "N21", "N25", "N26", "N3", "N17", "N29"}) QVERIFY2(item(*env.forms, on)->isEnabled(), on);
  }

  void everyMatrixEntryNamesAControl() {
    TestEnv env;
    QStringList names;
    for (const PermissionEntry& e : PermissionMatrix()) names.append(QString::fromLatin1(e.window) + "." + e.component);
    // Compared as an ordered list, so an entry added to, removed from or moved within
    // PermissionMatrix() needs the same change here.
    const QStringList expected = {
        "hglf.Button1",   "hglf.Button2",   "hglf.Button3",   "hglf.Button5",   "hglf.Button6",   "rglf.Button1",
        "rglf.Button2",   "rglf.Button3",   "rglf.Button6",   "rglf.Button7",   "rglf.Button8",   "rglf.Button9",
        "rglf.Button10",  "rglf.Button11",  "rglf.Button13",  "rglf.Button14",  "rglf.Button15",  "rglf.Button16",
        "rglf.Button17",  "llzpf.SpeedButton2", "gdzc_m.Button1", "gdzc_m.Button9", "mainf.N2", "mainf.N27",
        "mainf.N10",      "mainf.N18",      "mainf.N19",      "mainf.N22",      "xgjlf.Button3"};
    QCOMPARE(names, expected);
    // The entries are only strings, so a mistyped name would restrict nothing. The lookup is for
    // QObject because they name both widgets and menu entries.
    for (const PermissionEntry& e : PermissionMatrix()) {
      QWidget* w = env.forms->byName(QString::fromLatin1(e.window));
      QVERIFY2(w, e.window);
      QVERIFY2(w->findChild<QObject*>(QString::fromLatin1(e.component)), e.component);
    }
  }

  // An error that escapes a handler is shown in the standard error box and the program goes on.
  void escapedErrorsAreShown() {
    TestEnv env;
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, [] { throw Error(QStringLiteral("出错了")); });
    // The exception leaves the click handler inside Qt's event delivery. That press() returns at
    // all shows it was caught on the way.
    press(&button);
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QCOMPARE(env.dialogs.boxes.at(0).kind, Dialogs::Kind::Error);
    QCOMPARE(env.dialogs.last(), QStringLiteral("出错了"));
  }

  void roleListAcceptsNoTyping() {
    TestEnv env;
    auto* roles = env.forms->dlf->findChild<QComboBox*>("ComboBox1");
    QCOMPARE(roles->currentText(), QStringLiteral("管理员"));
    QVERIFY(!roles->isEditable());
    QTest::keyClicks(roles, QStringLiteral("ax"));
    // QTest's key functions take Latin-1 characters only, so this one is sent as a hand-made
    // event. It is the first character of 一般用户: the keyboard search of a plain QComboBox would
    // jump to that role.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("一"));
    QCoreApplication::sendEvent(roles, &typed);
    QCOMPARE(roles->currentText(), QStringLiteral("管理员"));
    // The arrow keys still change the role; only typed characters are ignored.
    QTest::keyClick(roles, Qt::Key_Down);
    QCOMPARE(roles->currentText(), QStringLiteral("一般用户"));
  }
};

QORVALE_TEST_MAIN(TestShell)
#include "test_shell.moc"
