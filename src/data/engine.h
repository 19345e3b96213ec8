#pragma once

#include <memory>

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A statement of an engine, prepared once and run as often as needed with new values. Values are bound
// by position: text as text, integers and other numbers as numbers, a null QVariant as NULL. Every failure
// throws Error with the engine's text in the user's words.
class Statement {
 public:
  virtual ~Statement() = default;
  // Binds the values from the first placeholder on, after resetting the statement.
  virtual void bind(const QVariantList& values) = 0;
  // Runs the statement to its next row; false when there is none.
  virtual bool next() = 0;

  // The columns of the current row, counted from 0.
  virtual int columnCount() const = 0;
  virtual QString columnName(int column) const = 0;
  virtual bool isNull(int column) const = 0;
  virtual bool isText(int column) const = 0;
  virtual qint64 integer(int column) const = 0;
  virtual double number(int column) const = 0;
  // The text's UTF-8 bytes, valid until the next step.
  virtual QByteArrayView text(int column) const = 0;
  // The value as the program holds it: integer, double, text (a null text for NULL), or bytes.
  virtual QVariant value(int column) const = 0;
  // The rows the last run changed.
  virtual int changes() const = 0;
};

// Rows added to one table in order, inside the caller's transaction. An engine may hold rows back and
// store them together at a later add or at finish; rows held back when the writer goes without finish
// (an error unwinding) are not stored. A failing row throws Error at the add or finish that stores it:
// every row before it is then stored, no row after it, and stored() counts them, which names the
// failing row among the adds.
class BulkWriter {
 public:
  virtual ~BulkWriter() = default;
  virtual void add(const QVariantList& values) = 0;
  virtual void finish() = 0;
  virtual int stored() const = 0;
};

// Runs the statement with the values and gives all its rows, each as its list of values.
QList<QVariantList> AllRows(Statement& statement, const QVariantList& values);

// What the program needs of a database engine, and no more: statements with bound values, a bulk insert,
// transactions with savepoints, the catalogue and the engine's dialect of the few things written
// differently from engine to engine. `Database` owns one and is what the rest of the program holds.
class Engine {
 public:
  // A column of a table as the program needs to know it.
  // Entry is for columnSql alone: the numbered key of a table whose rows are never deleted (the history),
  // which may give the number after the highest without keeping a counter; the catalogue reports it as Key.
  enum class ColumnKind { Text, Number, Date, Key, Entry };
  struct Column {
    QString name;
    ColumnKind kind;
  };

  virtual ~Engine() = default;

  // A statement on the program's connection. The connection opens with the first statement.
  virtual std::unique_ptr<Statement> prepare(const QString& sql) = 0;
  // A statement that only reads, on a second connection, to read one part of a table on a second core
  // while the program's connection reads another.
  virtual std::unique_ptr<Statement> prepareAlongside(const QString& sql) = 0;
  // A select of many rows, without bound values, on the program's connection, read the fastest way the
  // engine has: on a server copied out (COPY), every value present a text and no column named.
  virtual std::unique_ptr<Statement> prepareBulkRead(const QString& sql) = 0;
  // The same on the second connection (see prepareAlongside).
  virtual std::unique_ptr<Statement> prepareBulkReadAlongside(const QString& sql) = 0;
  // Adds a row with the values of the named columns; gives its key.
  virtual qint64 insert(const QString& table, const QStringList& columns, const QVariantList& values) = 0;
  // Rows of the named columns added in bulk (see BulkWriter).
  virtual std::unique_ptr<BulkWriter> bulkInsert(const QString& table, const QStringList& columns) = 0;
  // Runs `write` (an UPDATE … SET … or a DELETE FROM …, without its WHERE) on the rows that meet
  // `condition` (every row for none), with the values bound in order; gives the `key` of each row written.
  virtual QList<qint64> writeRows(const QString& write, const QString& key, const QString& condition, const QVariantList& values) = 0;

  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual void savepoint(const QString& name) = 0;
  virtual void release(const QString& name) = 0;
  virtual void rollbackTo(const QString& name) = 0;
  // Whether a transaction is open; the engine ends one by itself after some failures (a full disk).
  virtual bool inTransaction() = 0;

  // The tables in name order, and a table's columns in table order with their kinds.
  virtual QStringList tables() = 0;
  virtual QList<Column> catalogue(const QString& table) = 0;
  // Whether an index of the table has the column first (a sort can read it in order).
  virtual bool indexLeadsWith(const QString& table, const QString& column) = 0;
  // The statements that have the engine keep a text column in the Chinese order of data/collation.h, in
  // an index that holds the rows' keys and values (none where the engine keeps no such index).
  virtual QStringList chineseIndexSql(const QString& table, const QString& column, const QString& key) const = 0;
  // The column in that order, for an ORDER BY that reads the index, while the index is there and its
  // collation sorts as the program's (the same rules of the same version); empty otherwise.
  virtual QString chineseOrder(const QString& table, const QString& column) = 0;
  // Drops the table's indexes and gives the statements that make them again.
  virtual QStringList dropIndexes(const QString& table) = 0;

  // The column by which a table data set and the keyless tables know a row of the table; column names
  // the engine keeps for itself.
  virtual QString rowKey(const QString& table) const = 0;
  virtual QStringList reservedColumnNames() const = 0;
  // The most bytes (UTF-8) of a table or column name; 0 for no limit below the program's own.
  virtual int nameBytes() const = 0;
  // A column's definition in CREATE TABLE: text comparing Latin letters in either case, a number, a
  // day (yyyy-MM-dd of a real day, or none) or the numbered key that never reuses a number.
  virtual QString columnSql(const QString& column, ColumnKind kind) const = 0;
  // CREATE TABLE of the definitions; a table without a key of its own (`keyed` false) gets a hidden one.
  virtual QString createTableSql(const QString& table, const QStringList& definitions, bool keyed) const = 0;
  // The column holds the one bound text anywhere, Latin letters in either case.
  virtual QString containsSql(const QString& column) const = 0;
  // The column holds the bound value exactly (a text with its Latin letters in the same case), an empty
  // one matching an empty one: a row changed meanwhile is told by it.
  virtual QString sameSql(const QString& column) const = 0;
  // The text column equals the bound text exactly, letter case included.
  virtual QString exactSql(const QString& column) const = 0;
  // The text expression is `count` digits.
  virtual QString digitsSql(const QString& expression, int count) const = 0;
  // The sum of a number column, 0 over no rows.
  virtual QString sumSql(const QString& column) const = 0;
  // A money column in whole fen, halves rounded away from zero.
  virtual QString fenSql(const QString& column) const = 0;
  // The last number the table's numbered key gave (0 before any), and having it give only numbers
  // after `last` from now on: a copy of a register never gives a number that its source gave.
  virtual qint64 lastKey(const QString& table) = 0;
  virtual void keepKeysAfter(const QString& table, qint64 last) = 0;
  // Records in a new register the version of the schema it was made with (kSchemaVersion), by which a
  // later build knows what to bring up to date; nothing where the register has no such record.
  virtual void markSchemaVersion() = 0;
  // First in a transaction: the rest of it reads one state of the data, whatever other PCs commit.
  virtual void readOneState() = 0;
  // Inside a transaction: holds off every other writer of the table until the transaction ends, so
  // that a check and the write it allows see no change from another PC between them.
  virtual void lockForCheck(const QString& table) = 0;
  // What ends a SELECT inside a transaction so that the rows it reads can be neither changed nor
  // deleted by another PC until the transaction ends (empty where the transaction holds off every
  // other writer already).
  virtual QString rowLockSql() const = 0;

  // Whether the server checks a login itself, by its own roles and passwords, instead of the program's
  // table 用户. Then nothing can be read before logIn.
  virtual bool checksLogin() const = 0;
  // Connects as the program role (管理员, 一般用户) with the password: false when the server refuses the
  // password; throws Error for any other failure.
  virtual bool logIn(const QString& role, const QString& password) = 0;
  // Where the server checks logins: sets the program role's password there, hashed on this PC so that
  // the clear password never reaches the server or its logs.
  virtual void setServerPassword(const QString& role, const QString& password) = 0;
  // Where the server checks logins: the form in which the server keeps the account's password
  // (SCRAM-SHA-256), made on this PC.
  virtual QString serverPasswordHash(const QString& account, const QString& password) = 0;

  // Copies the whole database, consistently even while another program writes, to a new file at
  // `target`, and checks the copy; throws Error naming the cause.
  virtual void copyTo(const QString& target) = 0;
  // Closes the connections; the next statement opens them again.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // The statements the program's connection has sent so far: on a server, its round trips.
  virtual qint64 statementsSent() const = 0;
};

// How a database file is opened: as the program's own (it must be one of ours), or freshly made and
// still empty, to receive the schema.
enum class Opening { Ours, Empty };

// The engine of a SQLite file. It never creates the file: a missing or foreign file is an error at the
// first statement, and the next statement tries again.
std::unique_ptr<Engine> SqliteEngine(const QString& path, Opening opening);
// The column names that the SQLite engine keeps for itself.
QStringList SqliteReservedNames();

struct ServerSettings;
// The engine of a village's register on a PostgreSQL server. It connects at logIn; with Opening::Empty
// the village need not be there yet.
std::unique_ptr<Engine> PostgresEngine(const ServerSettings& settings, Opening opening);
