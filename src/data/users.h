#pragma once

#include <QString>
#include <QStringList>

class Database;

// Table 用户: one row per role with the role's password in hash form.
QStringList RolePasswords(Database& db, const QString& role);
// Sets 密码 of every row of the role, giving how many rows changed; the Replace form only of the rows
// that hold the old value.
int SetRolePassword(Database& db, const QString& role, const QString& stored);
void ReplaceRolePassword(Database& db, const QString& role, const QString& old, const QString& stored);
