#pragma once

#include <QString>
#include <QStringList>

class Database;

// Table 社组: the village groups. Names are stored as typed; the duplicate test compares trimmed text.
QStringList GroupNames(Database& db);
bool GroupExists(Database& db, const QString& trimmedName);
// Adds the group unless one of that (trimmed) name is there, also one another PC added a moment before;
// false when it did not.
bool AddGroup(Database& db, const QString& name);
void DeleteGroup(Database& db, qint64 key);
