#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// The one connection of the program to the SQLite file. It opens with the first query and stays open.
// It never creates the file: a missing or foreign file is an error at that first query, and the next
// query tries again. Every failure throws Error with the engine's text.
class Database {
 public:
  explicit Database(QString path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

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

  // The tables of the database and a table's columns in table order.
  QStringList tables();
  QStringList columns(const QString& table);

  void begin();
  void commit();
  void rollback();

 private:
  void open();

  QString path_;
  QString name_;
  bool open_ = false;
};

// A transaction that is rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db) { db_.begin(); }
  ~Transaction();
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

// A table or column name written as a quoted identifier. Only names that the program itself took
// from the database's own lists reach it.
QString quoted(const QString& name);
