#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantList>

class Database;

// The tables of a register that hold its records, in the order a copy fills them (用户, which holds the
// logins of a file, is not among them).
const QStringList& RecordTables();

// Copies the records of `from` into `to`, a register whose tables hold no rows: every row of the
// record tables and every event table (made in `to` with its columns), with their key numbers, and
// each numbered key's counter, so that `to` never gives a number that `from` gave (photos are filed
// under them). Runs within the callers' transactions on both; `progress` is told each table's name.
void CopyRecords(Database& from, Database& to, const std::function<void(const QString& table)>& progress = {});

// Copies the rows of `from`'s table that pass `where` (none: all), in key order, into the same table of
// `to`, the named columns only, in bulk.
void CopyRows(Database& from, Database& to, const QString& table, const QStringList& columns, const QString& where = {},
              const QVariantList& params = {});

// Copies the history of `from` (none from a file of an earlier build that has none) into the empty
// history of `to`, entry numbers and counter included; within the callers' transactions.
void CopyHistory(Database& from, Database& to);

// The first difference between the records of two registers (the tables of `from`, its event tables
// included), as a move or a restore reads them back; empty when they hold the same.
QString RecordsDifference(Database& from, Database& to);

// Empties a register for CopyRecords, inside the caller's transaction: the record tables emptied, the
// event tables dropped, and on a server its photos removed.
void ClearRecords(Database& db);

// On a server, the number of the transaction open now, by which TransactionCommitted tells later whether
// it committed: a run that stopped between a commit and noting it asks so.
QString TransactionNumber(Database& db);
// True when the transaction committed, false when it did not (rolled back, or broken off with its
// connection); none when that cannot be told (no server, a number the server no longer knows).
std::optional<bool> TransactionCommitted(Database& db, const QString& number);
