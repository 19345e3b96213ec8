/*
 * Runs SQL directly through SQLite's C interface, with one prepared statement per object that can
 * run many times with new values. The calls go in order: construct, bind, then next until it gives
 * false, with the column readers looking at the row where next stopped. BulkInsert builds its
 * INSERT text once, then binds and steps it for each row.
 */
#include "data/statement.h"

#include <sqlite3.h>

#include "data/database.h"

Statement::Statement(Database& db, const QString& sql) : Statement(db, db.handle(), sql) {}

Statement::Statement(Database& db, sqlite3* handle, const QString& sql) : db_(db), handle_(handle) {
  const QByteArray text = sql.toUtf8();
  // A failed prepare leaves statement_ null, so the exception leaves nothing behind to finalize.
  if (sqlite3_prepare_v2(handle_, text.constData(), int(text.size()), &statement_, nullptr) != SQLITE_OK) fail();
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::fail() {
  // Code and message are read first, because they describe the connection's latest call and the
  // reset is another one.
  const int code = sqlite3_extended_errcode(handle_);
  const QString text = QString::fromUtf8(sqlite3_errmsg(handle_));
  sqlite3_reset(statement_);
  db_.fail(code, text);
}

void Statement::bind(const QVariantList& values) {
  // SQLite refuses to bind to a statement that was stepped and not reset. A reset keeps the old
  // bindings, so with 3 placeholders and 2 values the third would repeat the previous row's value
  // without the clearing below.
  sqlite3_reset(statement_);
  // Every value is bound anew below when the row gives them all.
  if (values.size() != sqlite3_bind_parameter_count(statement_)) sqlite3_clear_bindings(statement_);
  // The texts as UTF-8, the database's own encoding, so that the engine need not translate them, side
  // by side in one buffer that the engine points into until the next binding: a bulk insert allocates
  // nothing per value.
  qsizetype room = 0;
  for (const QVariant& v : values)
    if (v.metaType() == QMetaType::fromType<QString>()) room += static_cast<const QString*>(v.constData())->size() * 3;
  // A UTF-16 unit takes at most 3 bytes in UTF-8: "村a" reserves 6 and uses 4. The buffer grows
  // before the first bind because a later resize could move bytes already bound.
  if (texts_.size() < room) texts_.resize(room);
  char* at = texts_.data();
  int rc = SQLITE_OK;
  for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
    const QVariant& v = values.at(i);
    switch (v.typeId()) {
      case QMetaType::UnknownType:
        rc = sqlite3_bind_null(statement_, i + 1);
        break;
      case QMetaType::Int:
      case QMetaType::LongLong:
        rc = v.isNull() ? sqlite3_bind_null(statement_, i + 1) : sqlite3_bind_int64(statement_, i + 1, v.toLongLong());
        break;
      case QMetaType::Double:
        rc = v.isNull() ? sqlite3_bind_null(statement_, i + 1) : sqlite3_bind_double(statement_, i + 1, v.toDouble());
        break;
      case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(v.constData());
        if (text.isNull()) {
          rc = sqlite3_bind_null(statement_, i + 1);
          break;
        }
        char* end = utf8_.appendToBuffer(at, text);
        rc = sqlite3_bind_text(statement_, i + 1, at, int(end - at), SQLITE_STATIC);
        at = end;
        break;
      }
      default: {
        if (v.isNull()) {
          rc = sqlite3_bind_null(statement_, i + 1);
          break;
        }
        // Any other kind, as its text; rare, so it takes its own copy.
        const QByteArray bytes = v.toString().toUtf8();
        rc = sqlite3_bind_text(statement_, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
      }
    }
  }
  if (rc != SQLITE_OK) fail();
}

bool Statement::next() {
  // An INSERT yields no row, so a single call runs it to the end and gives false.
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
  // The text is fetched before its length, since fetching may convert the value to UTF-8 and
  // change the byte count. A NULL column gives an empty view.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return QByteArrayView(bytes, sqlite3_column_bytes(statement_, column));
}

namespace {

QString insertInto(const QString& table, const QStringList& columns) {
  QStringList names;
  for (const QString& c : columns) names.append(quoted(c));
  // Columns a and b give two quoted names and VALUES (?, ?). One arg call fills all three places,
  // so a % in a name is not taken for a marker.
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(quoted(table), names.join(QStringLiteral(", ")), QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
}

}  // namespace

BulkInsert::BulkInsert(Database& db, const QString& table, const QStringList& columns) : statement_(db, insertInto(table, columns)) {}

void BulkInsert::add(const QVariantList& values) {
  statement_.bind(values);
  statement_.next();
}
