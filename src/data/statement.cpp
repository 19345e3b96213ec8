#include "data/statement.h"

#include <sqlite3.h>

#include "data/database.h"

Statement::Statement(Database& db, const QString& sql) : Statement(db, db.handle(), sql) {}

Statement::Statement(Database& db, sqlite3* handle, const QString& sql) : db_(db), handle_(handle) {
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(handle_, text.constData(), int(text.size()), &statement_, nullptr) != SQLITE_OK) fail();
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::fail() {
  const int code = sqlite3_extended_errcode(handle_);
  const QString text = QString::fromUtf8(sqlite3_errmsg(handle_));
  sqlite3_reset(statement_);
  db_.fail(code, text);
}

void Statement::bind(const QVariantList& values) {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  // The engine keeps a pointer to each text until the next binding instead of copying it.
  texts_.resize(values.size());
  int rc = SQLITE_OK;
  for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
    const QVariant& v = values.at(i);
    switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
      case QMetaType::UnknownType:
        rc = sqlite3_bind_null(statement_, i + 1);
        break;
      case QMetaType::Int:
      case QMetaType::LongLong:
        rc = sqlite3_bind_int64(statement_, i + 1, v.toLongLong());
        break;
      case QMetaType::Double:
        rc = sqlite3_bind_double(statement_, i + 1, v.toDouble());
        break;
      default: {
        // As UTF-8, the database's own encoding: the engine need not translate it.
        texts_[i] = v.toString().toUtf8();
        rc = sqlite3_bind_text(statement_, i + 1, texts_.at(i).constData(), int(texts_.at(i).size()), SQLITE_STATIC);
      }
    }
  }
  if (rc != SQLITE_OK) fail();
}

bool Statement::next() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) fail();
  return false;
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

bool Statement::isText(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_TEXT; }

qint64 Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::number(int column) const { return sqlite3_column_double(statement_, column); }

QByteArrayView Statement::text(int column) const {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return QByteArrayView(bytes, sqlite3_column_bytes(statement_, column));
}
