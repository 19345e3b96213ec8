#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class Database;

// The tables of a register that hold its records, in the order a copy fills them (用户, which holds the
// logins of a file, is not among them).
const QStringList& RecordTables();

// Copies the records of `from` into `to`, a register whose tables hold no rows: every row of the
// record tables and every event table (made in `to` with its columns), with their key numbers, and
// each numbered key's counter, so that `to` never gives a number that `from` gave (photos are filed
// under them). Runs within the callers' transactions on both; `progress` is told each table's name.
void CopyRecords(Database& from, Database& to, const std::function<void(const QString& table)>& progress = {});
