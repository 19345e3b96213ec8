/*
 * Prepares one INSERT and runs it again for each row, so that the SQL is parsed once. The
 * statement belongs to the object and is finalized with it, so the Database must outlive it.
 */
#include "data/bulkinsert.h"

#include <sqlite3.h>

#include "common/error.h"
#include "data/database.h"

BulkInsert::BulkInsert(Database& db, const QString& sql) : db_(db) {
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &statement_, nullptr) != SQLITE_OK)
    db.fail(sqlite3_extended_errcode(db.handle()), QString::fromUtf8(sqlite3_errmsg(db.handle())));
}

BulkInsert::~BulkInsert() { sqlite3_finalize(statement_); }

void BulkInsert::insert(const QVariantList& values) {
  // A statement that has been stepped takes no new bindings until it is reset. Clearing the old
  // ones makes a placeholder beyond a shorter list NULL, not the previous row's value.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  int rc = SQLITE_OK;
  for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
    const QVariant& v = values.at(i);
    if (v.isNull()) {
      rc = sqlite3_bind_null(statement_, i + 1);
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
      rc = sqlite3_bind_double(statement_, i + 1, v.toDouble());
    } else {
      const QString s = v.toString();
      // SQLite's placeholders count from 1. SQLITE_TRANSIENT makes the engine copy the text,
      // because s is gone before the step.
      rc = sqlite3_bind_text16(statement_, i + 1, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
  }
  if (rc == SQLITE_OK) rc = sqlite3_step(statement_);
  if (rc != SQLITE_DONE) {
    // Code and text are read before the reset, as a later call on the connection may replace them.
    const int code = sqlite3_extended_errcode(db_.handle());
    const QString text = QString::fromUtf8(sqlite3_errmsg(db_.handle()));
    sqlite3_reset(statement_);
    db_.fail(code, text);
  }
}
