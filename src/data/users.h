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

// On a server, after the server took the typed password of a login: when the stored form of the
// role's password does not match it, the server's password was changed past the program (an account
// may change its own with SQL, locking every other PC out); the change is noted for the administrator.
// True when it was.
bool NoteServerPassword(Database& db, const QString& typed);
// What the administrator is told at a login: a line for each account whose server password was
// changed past the program and has not been set again since.
QStringList PasswordsChangedOutside(Database& db);
