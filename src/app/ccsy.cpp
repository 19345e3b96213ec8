/*
 * Runs the first-run window, where the user gets a register in one of three ways: a new database,
 * a connection to a server or a restored backup. Each way checks its input first; when something
 * is missing or refused it shows a message and returns with the window still open, and it accepts
 * only after its work has gone through. The two file choosers merely fill in a path field, which
 * the connect and restore buttons read later. The database and the server settings go into the
 * folder given to the constructor.
 */
#include "app/ccsy.h"

#include <QDir>
#include <QFileInfo>

#include "app/backup.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/demodata.h"
#include "data/error.h"
#include "data/passwordhash.h"
#include "data/schema.h"
#include "data/serversettings.h"
#include "widgets/dialogs.h"
#include "ui_ccsy.h"

Tccsyf::Tccsyf(const QString& folder, Dialogs* dialogs, const Clock* clock, QWidget* parent)
    : QDialog(parent), folder(folder), dialogs(dialogs), clock(clock), ui(new Ui::Tccsyf) {
  ui->setupUi(this);
  // setupUi has given the window its designed size by now, and that size is frozen.
  setFixedSize(size());
  ui->Label13->setText(QStringLiteral("数据文件夹：%1").arg(QDir::toNativeSeparators(folder)));
  connect(ui->Button1, &QPushButton::clicked, this, &Tccsyf::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Tccsyf::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &Tccsyf::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &Tccsyf::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &Tccsyf::Button5Click);
  connect(ui->Button6, &QPushButton::clicked, this, &QDialog::reject);
}

Tccsyf::~Tccsyf() { delete ui; }

// An empty result means that the user has already been told what is wrong, so the caller just
// returns. It cannot be mistaken for a password, as empty entries are refused first.
QString Tccsyf::agreed(const QString& role, const QString& first, const QString& again) {
  if (first.isEmpty() || again.isEmpty()) {
    dialogs->message(this, QStringLiteral("没有输入%1密码，请输入两次。").arg(role));
    return QString();
  }
  if (first != again) {
    dialogs->message(this, QStringLiteral("两次输入的%1密码不一致！请重新输入！").arg(role));
    return QString();
  }
  return first;
}

// 新建数据库: made whole under another name and put in place, as qorvale-admin newdb makes it.
void Tccsyf::Button1Click() {
  const QString admin = agreed(QStringLiteral("管理员"), ui->Edit1->text(), ui->Edit2->text());
  if (admin.isEmpty()) return;
  const QString user = agreed(QStringLiteral("一般用户"), ui->Edit3->text(), ui->Edit4->text());
  if (user.isEmpty()) return;
  const QDate today = clock->today();
  // Only the hashes of the passwords are handed on. Without the tick the last argument is an empty
  // function, so no demonstration data is asked for. If this throws, the clearing of the fields
  // and accept are not reached.
  CreateDatabase(QDir(folder).filePath(QStringLiteral("mysj.dw")),
                 {{QStringLiteral("管理员"), PasswordHash(admin)}, {QStringLiteral("一般用户"), PasswordHash(user)}},
                 ui->CheckBox1->isChecked() ? std::function<void(Database&)>([&](Database& db) { AddDemoData(db, today); }) : nullptr);
  for (QLineEdit* e : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4}) e->clear();
  dialogs->message(this, QStringLiteral("数据库已建立，请登录。"));
  accept();
}

// 连接服务器: the settings are written only once the server took the administrator's password.
void Tccsyf::Button2Click() {
  ServerSettings s;
  s.host = ui->Edit5->text().trimmed();
  s.database = ui->Edit7->text().trimmed();
  s.village = ui->Edit8->text().trimmed();
  s.sslrootcert = ui->Edit9->text().trimmed();
  if (s.host.isEmpty() || s.database.isEmpty() || s.village.isEmpty()) {
    dialogs->message(this, QStringLiteral("请填写服务器、数据库和村代码！"));
    return;
  }
  bool ok = false;
  s.port = ui->Edit6->text().trimmed().toInt(&ok);
  // Text such as "54a" or an empty field leaves ok false; a number must lie in 1 to 65535.
  if (!ok || s.port <= 0 || s.port > 65535) {
    dialogs->message(this, QStringLiteral("端口“%1”不是端口号！").arg(ui->Edit6->text()));
    return;
  }
  if (const QString problem = VillageCodeProblem(s.village); !problem.isEmpty()) {
    dialogs->message(this, problem + QStringLiteral("。"));
    return;
  }
  // With verify-full the server's certificate must lead to this root and carry the host name typed
  // above. Without a certificate file, sslmode keeps the value ServerSettings starts with.
  if (!s.sslrootcert.isEmpty()) s.sslmode = QStringLiteral("verify-full");
  if (ui->Edit10->text().isEmpty()) {
    dialogs->message(this, QStringLiteral("请输入管理员密码！"));
    return;
  }
  Database db(s);
  const bool admitted = db.logIn(QStringLiteral("管理员"), ui->Edit10->text());
  // The password leaves the field whether it was accepted or not, so a second try starts from an
  // empty one.
  ui->Edit10->clear();
  if (!admitted) {
    dialogs->message(this, QStringLiteral("密码不正确，请重新输入"));
    return;
  }
  WriteServerIni(folder, s);
  dialogs->message(this, QStringLiteral("已连接服务器，设置已保存到 qorvale.ini。请登录。"));
  accept();
}

// 从备份恢复: with every check of 数据恢复, into a folder that holds no database yet.
void Tccsyf::Button3Click() {
  const QString from = ui->Edit11->text().trimmed();
  if (from.isEmpty()) {
    dialogs->message(this, QStringLiteral("请选择备份文件夹！"));
    return;
  }
  Database none(QDir(folder).filePath(QStringLiteral("mysj.dw")));
  const CopyOutcome outcome = RestoreData(none, folder, clock->now(), {}, from);
  // The list of failures alone decides: when it is not empty the window stays open, and another
  // folder can be tried.
  if (!outcome.failures.isEmpty()) {
    dialogs->error(this, CopyOutcomeText(true, outcome));
    return;
  }
  dialogs->message(this, QStringLiteral("数据恢复完成！请登录。"));
  accept();
}

void Tccsyf::Button4Click() {
  const QString file = dialogs->openFileName(this, QStringLiteral("选择 CA 证书文件"), QStringLiteral("证书 (*.crt *.pem);;所有文件 (*)"));
  // An empty name leaves the field as it was.
  if (!file.isEmpty()) ui->Edit9->setText(QDir::toNativeSeparators(file));
}

void Tccsyf::Button5Click() {
  const QString file = dialogs->openFileName(this, QStringLiteral("选择备份中的 mysj.dw"), QStringLiteral("数据库 (mysj.dw);;所有文件 (*)"));
  // The user picks the database file, but the restore wants the folder around it: choosing
  // /b/backup/mysj.dw fills in /b/backup.
  if (!file.isEmpty()) ui->Edit11->setText(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
}
