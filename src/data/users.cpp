#include "data/users.h"

#include "data/database.h"

QStringList RolePasswords(Database& db, const QString& role) {
  QStringList out;
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT 密码 FROM 用户 WHERE 用户 = ?"), {role}))
    out.append(r.value(0).toString());
  return out;
}

int SetRolePassword(Database& db, const QString& role, const QString& stored) {
  return db.exec(QStringLiteral("UPDATE 用户 SET 密码 = ? WHERE 用户 = ?"), {stored, role});
}

void ReplaceRolePassword(Database& db, const QString& role, const QString& old, const QString& stored) {
  db.exec(QStringLiteral("UPDATE 用户 SET 密码 = ? WHERE 用户 = ? AND 密码 = ?"), {stored, role, old});
}
