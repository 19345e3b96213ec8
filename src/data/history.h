#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Database;
class Engine;

// Table 修改记录: the history of every write to the records. Each entry says when (the server's time on
// a server, the PC's clock on the file), who (the program role; on a server the login account and the
// client's address, on the file the system account and the PC's name), the table and the record (its
// key, and a word that names it: the household's number, the person's name…), the operation (增加,
// 修改, 删除) with a note of what made it (导入, 在校情况升级, 数据恢复, 撤销…), and the values: all of
// them for an add (新值) or a delete (旧值), the changed columns before and after for a change, as JSON
// objects of column → value. A write of many rows at once (an import, the advance, a restore) is one
// entry naming the count and the keys, as ranges ("1-500,731").
//
// On a server the server writes the history itself (triggers of the village's owner, which no login
// account is, into a table the accounts may read and never write); on the file the named operations
// write it, in the same transaction as the records.
inline const QString kHistoryTable = QStringLiteral("修改记录");

// The table's statement, and its indexes, as the schema makes them.
QStringList HistoryStatements(const Engine& engine);

// Whether writes to the table are kept: 社组, 户表, 人表, zj, capital and the event tables.
bool KeepsHistory(const QString& table);
// The column whose value names a record of the table in the history (empty for an event table, whose
// columns the clerk chose).
QString HistoryLabelColumn(const QString& table);
// Keys as ranges: "1-3,7,9-10" for 1, 2, 3, 7, 9, 10 (in any order, each once).
QString KeyRanges(QList<qint64> keys);

// The row's values by column, the hidden key left out; empty when there is no such row.
QVariantMap RowValues(Database& db, const QString& table, qint64 key);
// On the file, where the program keeps the history: one entry for a write of one record. An add has
// no `before`, a delete no `after`; a change keeps the columns that differ (更新时间 aside) and is no
// entry when none does. Nothing on a server, which keeps its own.
void KeepChange(Database& db, const QString& table, qint64 key, const QVariantMap& before, const QVariantMap& after);
// On the file: one entry for a write of many records of the table (`operation` 增加, 修改 or 删除).
void KeepBulk(Database& db, const QString& table, const QString& operation, const QList<qint64>& keys);

// After a restore of the file: the restored register gets the entries that `live` made since the
// backup (when the backup is of the same register), and one entry of the restore with `live`'s
// writer and note; in one transaction of `restored`.
void CarryHistory(Database& live, Database& restored);

// Names the writes made while it lives, in the history's note ("导入", "数据恢复", "撤销第12条"). On a
// server the note travels with the transaction to the server's triggers.
class HistoryNote {
 public:
  HistoryNote(Database& db, const QString& note);
  ~HistoryNote();
  HistoryNote(const HistoryNote&) = delete;
  HistoryNote& operator=(const HistoryNote&) = delete;

 private:
  Database& db_;
  QString before_;
};

// Rows added in bulk to one table, kept as one entry: on the file by keep(), which names the keys
// given since the start; on a server by the server.
class BulkAdded {
 public:
  BulkAdded(Database& db, const QString& table);
  // Keeps the entry of the rows added since the start; none when no row was.
  void keep();

 private:
  Database& db_;
  QString table_;
  qint64 last_ = 0;
};

// What the history window filters by; empty fields filter nothing.
struct HistoryFilter {
  QString table;
  qint64 key = -1;  // one record of the table, by its key
  QString record;   // a record by its key or the word that names it
  QString role, place, text;  // the place is a PC's name, address or account; the text is anywhere in the values or note
  QDate from, to;
  QStringList readable;  // the tables the reader may see; empty for all
};
// The fields of HistoryRows: the entry's columns, and 内容 (its ChangeLines joined by "；").
const QStringList& HistoryFields();
// The entries that pass, newest first, at most `limit` of them.
QList<QVariantList> HistoryRows(Database& db, const HistoryFilter& filter, int limit);
// The tables whose history the ordinary role may read: those of the registers it reads.
const QStringList& UserReadableTables();

// What undoing an entry came to; a window says it once the transaction is over.
enum class UndoOutcome {
  Undone,
  ChangedSince,  // the record no longer holds the values the entry left
  KeyTaken,      // a deleted record's key is held by another record
  NotUndoable    // a bulk write, an undo's table gone, or no such entry
};
// Puts back the values before one entry, in one transaction: a change while the record holds the
// values after it, an add by deleting the record while it holds them, a delete by adding the record
// again with its key. The undo is an entry of its own, noted "撤销第N条".
UndoOutcome UndoEntry(Database& db, qint64 number, const QDate& today);
QString UndoOutcomeText(UndoOutcome outcome);
