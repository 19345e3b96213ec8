#include "app/yhgl.h"

#include "data/passwordhash.h"
#include "data/database.h"
#include "data/error.h"
#include "data/users.h"
#include "widgets/dialogs.h"
#include "ui_yhgl.h"

Tyhglf::Tyhglf(const AppContext& ctx) : Form(ctx), ui(new Ui::Tyhglf) {
  ui->setupUi(this);
  fixSize();
  connect(ui->Button1, &QPushButton::clicked, this, &Tyhglf::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Tyhglf::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &Tyhglf::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &Tyhglf::Button4Click);
}

Tyhglf::~Tyhglf() { delete ui; }

void Tyhglf::change(QLineEdit* first, QLineEdit* again, const QString& role, const QString& done) {
  auto refuse = [&](const QString& text) {
    ctx.dialogs->message(this, text);
    first->clear();
    again->clear();
  };
  // A password of blanks only is not empty and is taken as typed.
  if (first->text().isEmpty() || again->text().isEmpty()) return refuse(QStringLiteral("没有输入密码，请重新输入！"));
  if (first->text() != again->text()) return refuse(QStringLiteral("两次输入的密码不一致！请重新输入！"));
  // On a server the password is the server account's; 用户 keeps its file form there for the backup.
  // The two change together or not at all: a database without the role's row must not hear that the
  // password was changed, and then the server's account keeps its password too.
  const QString typed = first->text();
  first->clear();
  again->clear();
  const bool server = ctx.db->checksLogin();
  {
    Transaction tx(*ctx.db);
    if (server) ctx.db->setServerPassword(role, typed);
    if (SetRolePassword(*ctx.db, role, PasswordHash(typed)) == 0)
      throw Error(QStringLiteral("数据库中没有“%1”的用户记录，密码没有修改。").arg(role));
    tx.commit();
  }
  ctx.dialogs->message(this, done);
}

void Tyhglf::Button1Click() {
  change(ui->edit1, ui->edit2, QStringLiteral("管理员"), QStringLiteral("管理员密码修改成功！"));
}

void Tyhglf::Button3Click() {
  change(ui->edit3, ui->edit4, QStringLiteral("一般用户"), QStringLiteral("一般用户密码修改成功！"));
}

void Tyhglf::Button2Click() { close(); }
void Tyhglf::Button4Click() { close(); }
