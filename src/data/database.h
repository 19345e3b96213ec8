#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlError;
struct sqlite3;

// The one connection of the program to the SQLite file. It opens with the first query and stays open.
// It never creates the file: a missing or foreign file is an error at that first query, and the next
// query tries again. Every failure throws Error with the engine's text.
// What a change of a row that another PC deleted or changed meanwhile is answered with.
inline const QString kChangedMeanwhile = QStringLiteral("此记录已被其他电脑修改或删除，请重新选择后再修改。");

class Database {
 public:
  explicit Database(QString path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // How long a command waits for another program's lock before it reports it.
  static constexpr int kBusyWaitMs = 5000;

  // The engine's own pieces of SQL, for the data side's statements. The key by which a table data set
  // and the keyless tables know a row; column names the engine keeps for it.
  static QString rowKey();
  static QStringList reservedColumnNames();
  // The column holds the one bound text anywhere, Latin letters in either case.
  static QString containsSql(const QString& column);
  // The age by the identity number in 身份证号 in the first bound year, compared by `sign` with the
  // second bound value; no birth year in the number, no match.
  static QString ageSql(const QString& sign);
  // The sum of a number column, 0 over no rows.
  static QString sumSql(const QString& column);
  // A date column's definition: yyyy-MM-dd text of a real day, or none.
  static QString dateColumnSql(const QString& column);
  // Whether an index of the table has the column first (a sort can read it in order).
  bool indexLeadsWith(const QString& table, const QString& column);

  const QString& path() const { return path_; }
  bool isOpen() const { return open_; }

  // Runs a statement with bound parameters; the returned query is positioned before the first row.
  QSqlQuery run(const QString& sql, const QVariantList& params = {});
  // Runs a statement that returns no rows; gives the number of rows it changed.
  int exec(const QString& sql, const QVariantList& params = {});
  // A statement prepared once and run many times (bulk writes).
  QSqlQuery prepare(const QString& sql);
  void execute(QSqlQuery& statement, const QVariantList& params);
  // All rows of a select, each as its list of values.
  QList<QVariantList> rows(const QString& sql, const QVariantList& params = {});
  // The first value of the first row, or an invalid QVariant when there is no row.
  QVariant value(const QString& sql, const QVariantList& params = {});
  // Adds a row with the values by column name (the others take their defaults); gives its key.
  qint64 insertRow(const QString& table, const QVariantMap& values);
  // Sets the named columns of the row whose column `key` holds `id`; the others stay as they are. With
  // `loaded` (the row's values as a window read them), only while the row still holds them. False, and
  // nothing changed, when no such row is there (changed or deleted meanwhile).
  bool updateRow(const QString& table, const QString& key, qint64 id, const QVariantMap& values,
                 const QVariantMap& loaded = {});
  // Deletes the row, with `loaded` only while it still holds those values; false when nothing was deleted.
  bool deleteRow(const QString& table, const QString& key, qint64 id, const QVariantMap& loaded = {});

  // A column of a table as the program needs to know it.
  enum class ColumnKind { Text, Number, Date, Key };
  struct Column {
    QString name;
    ColumnKind kind;
  };
  // A table's columns in table order with their kinds: the numbered key, numbers, days (yyyy-MM-dd), text.
  QList<Column> catalogue(const QString& table);

  // The tables of the database and a table's columns in table order.
  QStringList tables();
  QStringList columns(const QString& table);

  void begin();
  void commit();
  void rollback();
  // Whether a transaction is open; the engine ends one by itself after some failures (a full disk).
  bool inTransaction();

  // Copies the whole database, consistently even while another program writes, to a new file at
  // `target` through the engine's online backup, and checks the copy; throws Error naming the cause.
  void copyTo(const QString& target);
  // Closes the connection; the next query opens it again.
  void close();

  // The engine's own connection, for the bulk writes of this folder.
  sqlite3* handle();
  // A second, read-only connection of the engine's own to the same file, for reading a table on a
  // second core while the program's connection reads another part of it. Opened when first asked
  // for, closed with the program's connection.
  sqlite3* readerHandle();
  // Throws the Error for an engine result code and the engine's text.
  [[noreturn]] static void fail(int code, const QString& text);

 private:
  void open();
  void closeReader();

  QString path_;
  QString name_;
  bool open_ = false;
  sqlite3* reader_ = nullptr;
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

// What keeps a database file that is not open from being used as the program's database: not a
// database, damaged (the engine's integrity check), or not one of ours. Said of the file, without advice on
// what to do; empty when the file is whole and ours.
QString DatabaseFileProblem(const QString& path);

// The engine's error in the user's words: what it means and what to do (disk full, read-only file,
// locked, not a database, damaged, …), with the engine's own text in brackets; other errors as the
// engine words them.
QString EngineMessage(int code, const QString& text);
// The same for an error of Qt's SQL classes.
QString EngineMessage(const QSqlError& e);

// A table or column name written as a quoted identifier. Only names that the program itself took
// from the database's own lists reach it.
QString quoted(const QString& name);
