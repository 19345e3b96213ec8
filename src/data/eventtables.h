#pragma once

#include <QString>
#include <QStringList>

class Database;

// Event tables are not recorded anywhere: their names are read from the engine's catalogue by their
// prefix ("户事_" or "人事_") each time they are needed.
QStringList EventTables(Database& db, const QString& prefix);
