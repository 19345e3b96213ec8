#pragma once

#include <QByteArray>
#include <QStringEncoder>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

class Database;
struct sqlite3;
struct sqlite3_stmt;

// A statement on the program's connection through the engine's own interface, for bulk work
// (importing thousands of rows, reading a whole column) where Qt's per-value naming and
// conversion cost more than the engine. Values are bound by position: text as text, integers and
// other numbers as numbers, a null QVariant as NULL. Every failure throws Error with the engine's text.
class Statement {
 public:
  Statement(Database& db, const QString& sql);
  // On another connection of the engine's own to the database (Database::readerHandle).
  Statement(Database& db, sqlite3* handle, const QString& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds the values from the first placeholder on, after resetting the statement.
  void bind(const QVariantList& values);
  // Runs the statement to its next row; false when there is none.
  bool next();

  // The columns of the current row, counted from 0.
  bool isNull(int column) const;
  bool isText(int column) const;
  qint64 integer(int column) const;
  double number(int column) const;
  // The text's UTF-8 bytes, valid until the next step.
  QByteArrayView text(int column) const;

 private:
  [[noreturn]] void fail();

  Database& db_;
  sqlite3* handle_;
  sqlite3_stmt* statement_ = nullptr;
  QByteArray texts_;  // the bound texts side by side, held until the next binding
  QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

// Rows added to a table one after the other through one prepared statement, the values by position in
// the order of the columns named.
class BulkInsert {
 public:
  BulkInsert(Database& db, const QString& table, const QStringList& columns);
  void add(const QVariantList& values);

 private:
  Statement statement_;
};
