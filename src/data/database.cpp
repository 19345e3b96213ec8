/*
 * Runs SQL on the engine that the constructor chose, a SQLite file or a PostgreSQL server, and
 * writes single rows along with their history. Updates and deletes test the loaded values in the
 * statement itself, which leaves no gap between check and write. Where a table keeps history, the
 * row and its KeepChange entry share one Transaction, so both are stored or neither. Transactions
 * nest: the outermost is a real one, the inner ones are savepoints, and one that ends without
 * commit() or keep() is rolled back by its destructor.
 */
#include "data/database.h"

#include <atomic>

#include "data/clock.h"
#include "data/error.h"
#include "data/history.h"

Database::Database(QString path, Opening opening) : path_(std::move(path)), engine_(SqliteEngine(path_, opening)) {}

Database::Database(const ServerSettings& server, Opening opening) : engine_(PostgresEngine(server, opening)) {}

Database::~Database() = default;

int Database::exec(const QString& sql, const QVariantList& params) {
  const std::unique_ptr<Statement> q = prepare(sql);
  q->bind(params);
  // Stepped to the end even if rows come back, so that the statement has finished before its
  // changes are counted.
  while (q->next()) {
  }
  return q->changes();
}

QList<QVariantList> AllRows(Statement& statement, const QVariantList& values) {
  statement.bind(values);
  QList<QVariantList> out;
  while (statement.next()) {
    const int n = statement.columnCount();
    QVariantList row;
    row.reserve(n);
    for (int i = 0; i < n; ++i) row.append(statement.value(i));
    out.append(std::move(row));
  }
  return out;
}

QList<QVariantList> Database::rows(const QString& sql, const QVariantList& params) { return AllRows(*prepare(sql), params); }

QVariant Database::value(const QString& sql, const QVariantList& params) {
  const std::unique_ptr<Statement> q = prepare(sql);
  q->bind(params);
  // Without a row the result is an invalid QVariant, which IndexesDeferred uses to tell an empty
  // table.
  return q->next() ? q->value(0) : QVariant();
}

QStringList Database::columns(const QString& table) {
  QStringList out;
  for (const Column& c : catalogue(table)) out.append(c.name);
  // Every table has a column: none means no such table.
  if (out.isEmpty()) throw Error(QStringLiteral("找不到表“%1”。").arg(table));
  return out;
}

IndexesDeferred::IndexesDeferred(Database& db, const QString& table) : db_(db) {
  // A table that already has rows keeps its indexes; statements_ then stays empty and restore()
  // does nothing.
  if (db.value(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted(table))).isValid()) return;
  statements_ = db.engine().dropIndexes(table);
}

void IndexesDeferred::restore() {
  for (const QString& statement : std::as_const(statements_)) db_.exec(statement);
  // Cleared so that a second call does not create the same indexes again.
  statements_.clear();
}

Transaction::Transaction(Database& db) : db_(db) {
  if (!db_.inTransaction()) {
    db_.engine().begin();
    return;
  }
  // The counter is shared by all connections and atomic, so each savepoint gets a name of its own:
  // qv1, qv2 and so on. An empty savepoint_ marks the outermost transaction for commit and
  // rollback.
  static std::atomic<int> made = 0;
  savepoint_ = QStringLiteral("qv%1").arg(++made);
  db_.engine().savepoint(savepoint_);
}

Transaction::~Transaction() {
  if (!done_) {
    try {
      if (savepoint_.isEmpty()) {
        db_.engine().rollback();
      } else {
        db_.engine().rollbackTo(savepoint_);
        // Rolling back to a savepoint undoes its changes but leaves it open, so it must be
        // released as well.
        db_.engine().release(savepoint_);
      }
    } catch (const Error&) {
      // The engine has already ended the transaction.
    }
  }
}

void Transaction::commit() {
  if (savepoint_.isEmpty()) db_.engine().commit();
  else db_.engine().release(savepoint_);
  // Set after the engine has succeeded: if the commit throws, the destructor still rolls back.
  done_ = true;
}

bool Transaction::keep() {
  // Set first, so that the destructor leaves the transaction alone whatever happens here. False
  // means that it had already ended or that the commit failed.
  done_ = true;
  if (!db_.inTransaction()) return false;
  try {
    commit();
  } catch (const Error&) {
    return false;
  }
  return true;
}

QDateTime Database::writeTime() const { return clock_ ? clock_->now() : QDateTime::currentDateTime(); }

bool Database::keepsHistoryHere(const QString& table) const { return !checksLogin() && KeepsHistory(table); }

qint64 Database::insertRow(const QString& table, const QVariantMap& values) {
  if (!keepsHistoryHere(table)) return engine_->insert(table, values.keys(), values.values());
  Transaction tx(*this);
  const qint64 key = engine_->insert(table, values.keys(), values.values());
  // The row is read back, not taken from values, so the history holds what the table stored. The
  // empty map stands for no earlier state.
  KeepChange(*this, table, key, {}, RowValues(*this, table, key));
  tx.commit();
  return key;
}

namespace {

// "key = ?" and, for each value as it was loaded, the column holding it (an empty value matching an
// empty one).
QString asLoaded(const Database& db, const QString& key, const QVariantMap& loaded, QVariantList& params, qint64 id) {
  QString where = key + QStringLiteral(" = ?");
  params.append(id);
  for (auto it = loaded.constBegin(); it != loaded.constEnd(); ++it) {
    // The id already covers the key column. The comparison with the quoted name relies on rowKey
    // giving its name quoted.
    if (quoted(it.key()) == key) continue;
    where += QStringLiteral(" AND ") + db.sameSql(it.key());
    params.append(it.value());
  }
  return where;
}

}  // namespace

bool Database::updateRow(const QString& table, qint64 id, const QVariantMap& values, const QVariantMap& loaded) {
  QStringList sets;
  for (const QString& c : values.keys()) sets.append(quoted(c) + QStringLiteral(" = ?"));
  // keys() and values() of a map run in the same order, so each value meets its column. The SET
  // values come first, then the id, then the loaded values: setting 数量 from 2 to 3 in row 7 binds
  // 3, 7, 2.
  QVariantList params = values.values();
  const QString where = asLoaded(*this, rowKey(table), loaded, params, id);
  const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(quoted(table), sets.join(QStringLiteral(", ")), where);
  if (!keepsHistoryHere(table)) return exec(update, params) > 0;
  Transaction tx(*this);
  const QVariantMap before = RowValues(*this, table, id);
  // No row matched: it is gone or a loaded value differs. Returning without commit lets tx roll
  // back, and no history is written.
  if (exec(update, params) == 0) return false;
  KeepChange(*this, table, id, before, RowValues(*this, table, id));
  tx.commit();
  return true;
}

bool Database::deleteRow(const QString& table, qint64 id, const QVariantMap& loaded) {
  QVariantList params;
  const QString where = asLoaded(*this, rowKey(table), loaded, params, id);
  const QString remove = QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(table), where);
  if (!keepsHistoryHere(table)) return exec(remove, params) > 0;
  Transaction tx(*this);
  // Must be read before the DELETE, as the history entry is built from it afterwards.
  const QVariantMap before = RowValues(*this, table, id);
  if (exec(remove, params) == 0) return false;
  KeepChange(*this, table, id, before, {});
  tx.commit();
  return true;
}

QString InsertInto(const QString& table, const QStringList& columns) {
  // An empty list of columns in brackets is not valid SQL, so a row made of defaults needs this
  // form.
  if (columns.isEmpty()) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table));
  QStringList names;
  for (const QString& c : columns) names.append(quoted(c));
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(quoted(table), names.join(QStringLiteral(", ")), QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
}

// Doubles the quotes inside a name so that it stays one identifier: a"b becomes "a""b".
QString quoted(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}
