#include "app/DL.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "app/MAIN.h"
#include "app/forms.h"
#include "data/passwordhash.h"
#include "data/database.h"
#include "data/error.h"
#include "data/statistics.h"
#include "data/users.h"
#include "widgets/dialogs.h"
#include "widgets/keyfilters.h"
#include "ui_DL.h"

const QList<PermissionEntry>& PermissionMatrix() {
  static const QList<PermissionEntry> matrix = {
      {"hglf", "Button1"},  {"hglf", "Button2"},  {"hglf", "Button3"},  {"hglf", "Button5"},  {"hglf", "Button6"},
      {"rglf", "Button1"},  {"rglf", "Button2"},  {"rglf", "Button3"},  {"rglf", "Button6"},  {"rglf", "Button7"},
      {"rglf", "Button8"},  {"rglf", "Button9"},  {"rglf", "Button10"}, {"rglf", "Button11"}, {"rglf", "Button13"},
      {"rglf", "Button14"}, {"rglf", "Button15"}, {"rglf", "Button16"}, {"rglf", "Button17"}, {"llzpf", "SpeedButton2"},
      {"gdzc_m", "Button1"}, {"gdzc_m", "Button9"}, {"mainf", "N2"},      {"mainf", "N27"},     {"mainf", "N10"},     {"mainf", "N18"},     {"mainf", "N19"},
      {"mainf", "N22"},     {"xgjlf", "Button3"},
  };
  return matrix;
}

Tdlf::Tdlf(Forms& forms, const AppContext& ctx) : QWidget(nullptr), forms(forms), ctx(ctx), ui(new Ui::Tdlf) {
  ui->setupUi(this);
  setFixedSize(size());
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(192, 220, 192));
  setPalette(pal);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ui->ComboBox1->setCurrentIndex(0);
  KeyFilter::attach(ui->ComboBox1, KeyFilter::Mode::AllBlocked);
  connect(ui->Button1, &QPushButton::clicked, this, &Tdlf::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Tdlf::Button2Click);
  connect(ui->Edit2, &QLineEdit::returnPressed, this, &Tdlf::Edit2KeyPress);
}

Tdlf::~Tdlf() { delete ui; }

QString Tdlf::role() const { return ui->ComboBox1->currentText(); }

void Tdlf::Button1Click() {
  // On a server the server itself checks the role's password. On a file the lookup comes first: it
  // opens the database, so a database fault shows whatever was typed.
  const bool server = ctx.db->checksLogin();
  const QStringList stored = server ? QStringList() : RolePasswords(*ctx.db, role());
  const QString typed = ui->Edit2->text();
  if (typed.isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请输入密码!"));
    return;
  }
  if (server) {
    if (!ctx.db->logIn(role(), typed)) return wrongPassword();
    // The ordinary account's server password changed past the program is noted for the administrator,
    // who is told at their login. (Checked for that account only: the stored form is slow to compare.)
    if (role() == QStringLiteral("一般用户")) NoteServerPassword(*ctx.db, typed);
    const QStringList changed = role() == QStringLiteral("管理员") ? PasswordsChangedOutside(*ctx.db) : QStringList();
    enter();
    if (!changed.isEmpty()) ctx.dialogs->message(forms.mainf, changed.join(QLatin1Char('\n')));
    return;
  }
  auto match = std::find_if(stored.begin(), stored.end(),
                            [&](const QString& s) { return PasswordMatches(s, typed); });
  if (match == stored.end()) {
    wrongPassword();
    return;
  }
  // A value written by other means is replaced by the hash form as soon as it has admitted someone.
  if (!IsPasswordHash(*match)) ReplaceRolePassword(*ctx.db, role(), *match, PasswordHash(typed));
  enter();
}

void Tdlf::wrongPassword() {
  ctx.dialogs->show(this, Dialogs::Kind::Information, QStringLiteral("提示信息"), QStringLiteral("密码不正确，请重新输入"));
}

void Tdlf::enter() {
  // The file's history names the role that writes.
  ctx.db->setWriter(role(), ctx.clock);
  applyPermissions();
  forms.mainf->showMaximized();
  hide();
}

void Tdlf::applyPermissions() {
  // A township's view over its villages only reads: whichever account logs in, the commands that
  // would change a register stay off.
  const bool admin = role() == QStringLiteral("管理员") && !(ctx.db->checksLogin() && CountsByVillage(*ctx.db, QStringLiteral("人表")));
  // A window not built yet takes the role's permissions when it is.
  forms.setBuiltHook([admin](QWidget* window) {
    for (const PermissionEntry& e : PermissionMatrix()) {
      if (window->objectName() != QLatin1String(e.window)) continue;
      const QString name = QString::fromLatin1(e.component);
      if (auto* menu = window->findChild<QMenu*>(name))
        menu->menuAction()->setEnabled(admin);
      else if (auto* action = window->findChild<QAction*>(name))
        action->setEnabled(admin);
      else if (auto* widget = window->findChild<QWidget*>(name))
        widget->setEnabled(admin);
      else
        // A control the matrix names but no window has would stay open to every role.
        throw Error(QStringLiteral("权限表中的控件“%1.%2”不存在。").arg(QString::fromLatin1(e.window), name));
    }
  });
}

void Tdlf::Button2Click() { close(); }

void Tdlf::Edit2KeyPress() { Button1Click(); }

void Tdlf::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}
