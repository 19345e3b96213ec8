/*
 * Reads and sets the stored role passwords in table 用户, and on a server records and lists
 * passwords changed outside the program. NoteServerPassword makes the report at a login;
 * PasswordsChangedOutside turns the noted rows into messages.
 */
#include "data/users.h"

#include "data/database.h"
#include "data/passwordhash.h"

QStringList RolePasswords(Database& db, const QString& role) {
  QStringList out;
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT 密码 FROM 用户 WHERE 用户 = ?"), {role}))
    out.append(r.value(0).toString());
  return out;
}

int SetRolePassword(Database& db, const QString& role, const QString& stored) {
  // A role without a row changes nothing and gives 0.
  return db.exec(QStringLiteral("UPDATE 用户 SET 密码 = ? WHERE 用户 = ?"), {stored, role});
}

void ReplaceRolePassword(Database& db, const QString& role, const QString& old, const QString& stored) {
  // With the old value in the condition, a password that was changed in the meantime stays as it
  // is.
  db.exec(QStringLiteral("UPDATE 用户 SET 密码 = ? WHERE 用户 = ? AND 密码 = ?"), {stored, role, old});
}

bool NoteServerPassword(Database& db, const QString& typed) {
  const QString stored = db.value(QStringLiteral("SELECT qv_stored_password()")).toString();
  // Without a stored form there is nothing to compare, so no change is reported.
  if (stored.isEmpty() || PasswordMatches(stored, typed)) return false;
  db.exec(QStringLiteral("SELECT qv_report_password_change()"));
  return true;
}

QStringList PasswordsChangedOutside(Database& db) {
  QStringList out;
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT 账户, to_char(时间, 'YYYY-MM-DD HH24:MI') FROM qv_提醒 ORDER BY 账户")))
    out.append(QStringLiteral("服务器账户“%1”的密码在本程序之外被修改过（%2 登录时发现），本村的电脑用原密码已不能登录。请在“用户管理”中重新设定它的密码。")
                   .arg(r.value(0).toString(), r.value(1).toString()));
  return out;
}
