#pragma once

#include <QString>
#include <QStringList>

class Database;

// The two families of event tables, by the first three characters of their names.
inline const QString kHouseholdEvents = QStringLiteral("户事_");
inline const QString kPersonEvents = QStringLiteral("人事_");

// Event tables are not recorded anywhere: their names are read from the engine's catalogue by their
// prefix ("户事_" or "人事_") each time they are needed.
QStringList EventTables(Database& db, const QString& prefix);
// Both families, the household events' first.
QStringList AllEventTables(Database& db);

// The column names of a typed list: the pieces before each "，" (the ASCII comma is part of a name),
// blanks around a piece dropped. Text after the last "，" is one more column, since clerks forget the
// last comma; blanks alone there are nothing.
QStringList SplitColumnList(const QString& text);

// Why a name cannot be a table or column name (empty, longer than 64 characters or than the engine's
// limit in bytes, or holding ".", "!", "`", "[", "]" or a control character); empty when it can.
QString NameProblem(const Database& db, const QString& name);

// Why a table name cannot be used: as NameProblem, and its photos' folder bears its name, so none of
// "/", "\\", ":", "*", "?", "\"", "<", ">", "|" either; empty when it can.
QString TableNameProblem(const Database& db, const QString& name);

// Why a name cannot be an event table's column: as NameProblem; an ASCII comma (the list is cut at "，");
// a name the engine keeps for a row's own number. Empty when it can.
QString ColumnNameProblem(const Database& db, const QString& name);

// Creates the table `prefix + name` with 编号 (numbered by the engine) and the columns, each a text
// of at most 50 characters. A name that fails TableNameProblem or ColumnNameProblem throws Error naming
// it, and so does a table or a column whose name is another's but for the case of Latin letters, as the
// file tells names apart on both engines; nothing is created.
void CreateEventTable(Database& db, const QString& prefix, const QString& name, const QStringList& columns);

// Drops the table when the catalogue lists it in the family; false, and nothing dropped, otherwise.
bool DropEventTable(Database& db, const QString& prefix, const QString& table);

// Whether the catalogue lists the table in the family.
bool IsEventTable(Database& db, const QString& prefix, const QString& table);

// The most characters an event table's column holds.
constexpr int kEventTextLength = 50;
