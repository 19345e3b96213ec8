#pragma once

#include <memory>

#include <QList>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/engine.h"

class Clock;

// What a change of a row that another PC deleted or changed meanwhile is answered with.
inline const QString kChangedMeanwhile = QStringLiteral("此记录已被其他电脑修改或删除，请重新选择后再修改。");

// The program's database: the one object the windows hold. It owns the engine's connection, which
// opens with the first statement and stays open. Every failure throws Error with the engine's text.
class Database {
 public:
  explicit Database(QString path, Opening opening = Opening::Ours);
  // A village's register on a server; nothing can be read before logIn.
  explicit Database(const ServerSettings& server, Opening opening = Opening::Ours);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // How long a command waits for another program's lock before it reports it.
  static constexpr int kBusyWaitMs = 5000;

  using ColumnKind = Engine::ColumnKind;
  using Column = Engine::Column;

  // The engine's own pieces of SQL, for the data side's statements (see Engine).
  QString rowKey(const QString& table) const { return engine_->rowKey(table); }
  QStringList reservedColumnNames() const { return engine_->reservedColumnNames(); }
  int nameBytes() const { return engine_->nameBytes(); }
  QString columnSql(const QString& column, ColumnKind kind) const { return engine_->columnSql(column, kind); }
  QString createTableSql(const QString& table, const QStringList& definitions, bool keyed) const {
    return engine_->createTableSql(table, definitions, keyed);
  }
  QString containsSql(const QString& column) const { return engine_->containsSql(column); }
  QString sameSql(const QString& column) const { return engine_->sameSql(column); }
  QString exactSql(const QString& column) const { return engine_->exactSql(column); }
  QString digitsSql(const QString& expression, int count) const { return engine_->digitsSql(expression, count); }
  QString sumSql(const QString& column) const { return engine_->sumSql(column); }
  QString fenSql(const QString& column) const { return engine_->fenSql(column); }
  void lockForCheck(const QString& table) { engine_->lockForCheck(table); }
  bool indexLeadsWith(const QString& table, const QString& column) { return engine_->indexLeadsWith(table, column); }
  QString chineseOrder(const QString& table, const QString& column) { return engine_->chineseOrder(table, column); }

  // The file of the register; empty on a server.
  const QString& path() const { return path_; }
  // Whether the server checks logins itself (see Engine), and the login there.
  bool checksLogin() const { return engine_->checksLogin(); }
  bool logIn(const QString& role, const QString& password) { return engine_->logIn(role, password); }
  void setServerPassword(const QString& role, const QString& password) { engine_->setServerPassword(role, password); }
  bool isOpen() const { return engine_->isOpen(); }
  Engine& engine() { return *engine_; }
  qint64 statementsSent() const { return engine_->statementsSent(); }

  // A statement to bind and step; on the second connection for `prepareAlongside` (see Engine).
  std::unique_ptr<Statement> prepare(const QString& sql) { return engine_->prepare(sql); }
  std::unique_ptr<Statement> prepareAlongside(const QString& sql) { return engine_->prepareAlongside(sql); }
  std::unique_ptr<Statement> prepareBulkRead(const QString& sql) { return engine_->prepareBulkRead(sql); }
  std::unique_ptr<Statement> prepareBulkReadAlongside(const QString& sql) { return engine_->prepareBulkReadAlongside(sql); }
  // Runs a statement that returns no rows; gives the number of rows it changed.
  int exec(const QString& sql, const QVariantList& params = {});
  // All rows of a select, each as its list of values.
  QList<QVariantList> rows(const QString& sql, const QVariantList& params = {});
  // The first value of the first row, or an invalid QVariant when there is no row.
  QVariant value(const QString& sql, const QVariantList& params = {});
  // Writes the rows of a table that meet a condition and gives their keys (see Engine::writeRows).
  QList<qint64> writeRows(const QString& write, const QString& table, const QString& condition, const QVariantList& params = {}) {
    return engine_->writeRows(write, rowKey(table), condition, params);
  }
  // The three writes of one record below keep its history, in the same transaction.
  // Adds a row with the values by column name (the others take their defaults); gives its key.
  qint64 insertRow(const QString& table, const QVariantMap& values);
  // Sets the named columns of the row whose key (rowKey) is `id`; the others stay as they are. With
  // `loaded` (the row's values as a window read them), only while the row still holds them. False, and
  // nothing changed, when no such row is there (changed or deleted meanwhile).
  bool updateRow(const QString& table, qint64 id, const QVariantMap& values, const QVariantMap& loaded = {});
  // Deletes the row, with `loaded` only while it still holds those values; false when nothing was deleted.
  bool deleteRow(const QString& table, qint64 id, const QVariantMap& loaded = {});

  // Who writes and when, for the history the file keeps (a server knows its accounts and time itself):
  // the program role logged in and the clock of "now" (none: the system's).
  void setWriter(const QString& role, const Clock* clock) {
    role_ = role;
    clock_ = clock;
  }
  const QString& writerRole() const { return role_; }
  QDateTime writeTime() const;
  // What the writes made now are noted with in the history (see HistoryNote).
  const QString& historyNote() const { return note_; }
  void setHistoryNote(const QString& note) { note_ = note; }

  // A table's columns in table order with their kinds: the numbered key, numbers, days (yyyy-MM-dd), text.
  QList<Column> catalogue(const QString& table) { return engine_->catalogue(table); }
  // The tables of the database and a table's columns in table order.
  QStringList tables() { return engine_->tables(); }
  QStringList columns(const QString& table);

  bool inTransaction() { return engine_->inTransaction(); }

  // Copies the whole database, consistently even while another program writes, to a new file at
  // `target`, and checks the copy; throws Error naming the cause.
  void copyTo(const QString& target) { engine_->copyTo(target); }
  // Closes the connection; the next query opens it again.
  void close() { engine_->close(); }

 private:
  // Whether the program writes the table's history here (on a server the server does).
  bool keepsHistoryHere(const QString& table) const;

  QString path_;
  std::unique_ptr<Engine> engine_;
  QString role_, note_;
  const Clock* clock_ = nullptr;
};

// A transaction that is rolled back unless committed. Opened inside another one (a named operation
// called within a bulk run), it is a savepoint of that one: committing it keeps its writes for the
// outer transaction to commit, rolling it back undoes its own writes only.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  void commit();
  // After a failure: commits what was written so far. False when nothing could be kept (the engine had
  // rolled the transaction back by itself, or the commit failed too).
  bool keep();

 private:
  Database& db_;
  // The savepoint's name when inside another transaction; empty for a transaction of its own.
  QString savepoint_;
  bool done_ = false;
};

// Inside a transaction, while a bulk insert fills a table that was empty, the table's indexes are
// dropped, and made again by restore() before the transaction keeps the rows: one sort of all the rows
// instead of a search for each. Left unrestored, the transaction's rollback brings them back.
class IndexesDeferred {
 public:
  IndexesDeferred(Database& db, const QString& table);
  // Makes the indexes again; throws Error when the engine cannot (the transaction must then not commit).
  void restore();

 private:
  Database& db_;
  QStringList statements_;
};

// Rows added to a table in bulk, the values by position in the order of the columns named; finish()
// stores what the engine held back (see BulkWriter).
class BulkInsert {
 public:
  BulkInsert(Database& db, const QString& table, const QStringList& columns) : writer_(db.engine().bulkInsert(table, columns)) {}
  void add(const QVariantList& values) { writer_->add(values); }
  void finish() { writer_->finish(); }
  int stored() const { return writer_->stored(); }

 private:
  std::unique_ptr<BulkWriter> writer_;
};

// What keeps a database file that is not open from being used as the program's database: not a
// database, damaged (the engine's integrity check), or not one of ours. Said of the file, without advice on
// what to do; empty when the file is whole and ours.
// A file handed to the program (a backup, a register to move) must be of the form the program makes: the
// same tables with their columns, types, STRICT and CHECKs, event tables of the program's form, its
// indexes and nothing else (no view, no trigger), values that fit their columns, key counters in range;
// every fault found is named, a line each. A file kept in WAL form, or with a journal beside it, has its
// log moved into it first.
QString DatabaseFileProblem(const QString& path);

// Copies the database file `source`, which is not open, into `target` through the engine, and checks
// the copy. Throws Error.
void CopyDatabaseFile(const QString& source, const QString& target);

// INSERT of one row of the named columns, a placeholder for each value (none: the defaults).
QString InsertInto(const QString& table, const QStringList& columns);

// A table or column name written as a quoted identifier. Only names that the program itself took
// from the database's own lists reach it.
QString quoted(const QString& name);
