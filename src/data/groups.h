#pragma once

#include <QString>
#include <QStringList>

class Database;

// Table 社组: the village groups. Names are stored as typed; the duplicate test compares trimmed text.
QStringList GroupNames(Database& db);
bool GroupExists(Database& db, const QString& trimmedName);
void AddGroup(Database& db, const QString& name);
void DeleteGroup(Database& db, qint64 rowid);
