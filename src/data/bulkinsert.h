#pragma once

#include <QString>
#include <QVariant>

class Database;
struct sqlite3_stmt;

// One INSERT prepared once on the program's connection and run for many rows, its values bound by
// position through the engine's own interface: a bulk write of ten thousand rows costs the engine's
// time, not that of naming and converting every value. Text is bound as text, numbers as numbers,
// a null QVariant as NULL. Every failure throws Error with the engine's text.
class BulkInsert {
 public:
  BulkInsert(Database& db, const QString& sql);
  ~BulkInsert();
  BulkInsert(const BulkInsert&) = delete;
  BulkInsert& operator=(const BulkInsert&) = delete;

  // Binds the values from the first placeholder on and stores the row.
  void insert(const QVariantList& values);

 private:
  Database& db_;
  sqlite3_stmt* statement_ = nullptr;
};
