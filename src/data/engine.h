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

// What the program needs of a database engine, and no more: statements with bound values, a bulk insert,
// transactions with savepoints, the catalogue and the engine's dialect of the few things written
// differently from engine to engine. `Database` owns one and is what the rest of the program holds.
class Engine {
 public:
  // A column of a table as the program needs to know it.
  enum class ColumnKind { Text, Number, Date, Key };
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
  // Adds a row with the values of the named columns; gives its key.
  virtual qint64 insert(const QString& table, const QStringList& columns, const QVariantList& values) = 0;
  // A statement that adds one row of the named columns each time it is bound and stepped.
  virtual std::unique_ptr<Statement> bulkInsert(const QString& table, const QStringList& columns) = 0;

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
  // Drops the table's indexes and gives the statements that make them again.
  virtual QStringList dropIndexes(const QString& table) = 0;

  // The column by which a table data set and the keyless tables know a row; column names the engine keeps.
  virtual QString rowKey() const = 0;
  virtual QStringList reservedColumnNames() const = 0;
  // The column holds the one bound text anywhere, Latin letters in either case.
  virtual QString containsSql(const QString& column) const = 0;
  // The age by the identity number in 身份证号 in the first bound year, compared by `sign` with the
  // second bound value; no birth year in the number, no match.
  virtual QString ageSql(const QString& sign) const = 0;
  // The sum of a number column, 0 over no rows.
  virtual QString sumSql(const QString& column) const = 0;
  // A date column's definition: yyyy-MM-dd text of a real day, or none.
  virtual QString dateColumnSql(const QString& column) const = 0;

  // Copies the whole database, consistently even while another program writes, to a new file at
  // `target`, and checks the copy; throws Error naming the cause.
  virtual void copyTo(const QString& target) = 0;
  // Closes the connections; the next statement opens them again.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
};

// How a database file is opened: as the program's own (it must be one of ours), or freshly made and
// still empty, to receive the schema.
enum class Opening { Ours, Empty };

// The engine of a SQLite file. It never creates the file: a missing or foreign file is an error at the
// first statement, and the next statement tries again.
std::unique_ptr<Engine> SqliteEngine(const QString& path, Opening opening);
