#pragma once

#include <QString>
#include <QVariant>

#include "data/statement.h"

class Database;

// One INSERT prepared once on the program's connection and run for many rows, its values bound by
// position through the engine's own interface: a bulk write of ten thousand rows costs the engine's
// time, not that of naming and converting every value. Every failure throws Error with the engine's
// text.
class BulkInsert {
 public:
  BulkInsert(Database& db, const QString& sql) : statement_(db, sql) {}

  // Binds the values from the first placeholder on and stores the row.
  void insert(const QVariantList& values) {
    statement_.bind(values);
    statement_.next();
  }

 private:
  Statement statement_;
};
