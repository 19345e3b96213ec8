#pragma once

#include <functional>

#include <QList>
#include <QString>

class Database;

// Makes a new Qorvale database at `path` with every table, the given role rows (role, stored password)
// and whatever `fill` adds. It is built under a temporary name in the same folder, schema and role rows
// in one transaction, checked, and renamed into place only when whole: on any failure nothing is left
// at the path. Refuses a path where anything exists, a dangling link included.
void CreateDatabase(const QString& path, const QList<std::pair<QString, QString>>& roles = {},
                    const std::function<void(Database&)>& fill = {});

// The columns of 户表 in table order, as the schema makes them and the household operations write them.
const QStringList& HouseholdColumns();

// True for the columns that hold a day as yyyy-MM-dd text.
bool IsDateColumn(const QString& column);

// The version of the schema this build makes, recorded in every database file it makes or brings up to
// date. A file of a lower version (an earlier release's) gets UpgradeStatements once when it is opened;
// raise it with every change of the schema, and keep the upgrade for the versions before.
constexpr int kSchemaVersion = 2;

class Engine;
// Every table and index of a register, in the engine's words.
QStringList SchemaStatements(const Engine& engine);
// What a database made by an earlier build gets when it is opened: the tables and indexes added
// since, each made only when missing, and the indexes no longer used dropped.
QStringList UpgradeStatements(const Engine& engine);
