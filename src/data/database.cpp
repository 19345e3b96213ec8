#include "data/database.h"

#include <atomic>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QUrl>

#include "data/error.h"
#include "data/schema.h"

Database::Database(QString path) : path_(std::move(path)) {
  name_ = QStringLiteral("qorvale-%1").arg(reinterpret_cast<quintptr>(this));
}

Database::~Database() { close(); }


QSqlQuery Database::prepare(const QString& sql) {
  open();
  QSqlQuery q(QSqlDatabase::database(name_, false));
  q.setForwardOnly(true);
  if (!q.prepare(sql)) throw Error(EngineMessage(q.lastError()));
  return q;
}

void Database::execute(QSqlQuery& statement, const QVariantList& params) {
  for (int i = 0; i < params.size(); ++i) statement.bindValue(i, params.at(i));
  if (!statement.exec()) throw Error(EngineMessage(statement.lastError()));
}

QSqlQuery Database::run(const QString& sql, const QVariantList& params) {
  QSqlQuery q = prepare(sql);
  execute(q, params);
  return q;
}

int Database::exec(const QString& sql, const QVariantList& params) {
  return run(sql, params).numRowsAffected();
}

QList<QVariantList> Database::rows(const QString& sql, const QVariantList& params) {
  QSqlQuery q = run(sql, params);
  QList<QVariantList> out;
  const int n = q.record().count();
  while (q.next()) {
    QVariantList row;
    row.reserve(n);
    for (int i = 0; i < n; ++i) row.append(q.value(i));
    out.append(row);
  }
  return out;
}

QVariant Database::value(const QString& sql, const QVariantList& params) {
  QSqlQuery q = run(sql, params);
  return q.next() ? q.value(0) : QVariant();
}






void IndexesDeferred::restore() {
  for (const QString& statement : std::as_const(statements_)) db_.exec(statement);
  statements_.clear();
}


void Database::fail(int code, const QString& text) { throw Error(EngineMessage(code, text)); }


QString EngineMessage(const QSqlError& e) {
  const QString text = (e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed();
  return EngineMessage(e.nativeErrorCode().toInt(), text);
}


void Database::begin() { exec(QStringLiteral("BEGIN IMMEDIATE")); }
void Database::commit() { exec(QStringLiteral("COMMIT")); }
void Database::rollback() { exec(QStringLiteral("ROLLBACK")); }

Transaction::Transaction(Database& db) : db_(db) {
  if (!db_.inTransaction()) {
    db_.begin();
    return;
  }
  static std::atomic<int> made = 0;
  savepoint_ = QStringLiteral("qv%1").arg(++made);
  db_.exec(QStringLiteral("SAVEPOINT %1").arg(savepoint_));
}

Transaction::~Transaction() {
  if (!done_) {
    try {
      if (savepoint_.isEmpty()) {
        db_.rollback();
      } else {
        db_.exec(QStringLiteral("ROLLBACK TO %1").arg(savepoint_));
        db_.exec(QStringLiteral("RELEASE %1").arg(savepoint_));
      }
    } catch (const Error&) {
      // The engine has already ended the transaction.
    }
  }
}

void Transaction::commit() {
  if (savepoint_.isEmpty()) db_.commit();
  else db_.exec(QStringLiteral("RELEASE %1").arg(savepoint_));
  done_ = true;
}

bool Transaction::keep() {
  done_ = true;
  if (!db_.inTransaction()) return false;
  try {
    commit();
  } catch (const Error&) {
    return false;
  }
  return true;
}

qint64 Database::insertRow(const QString& table, const QVariantMap& values) {
  QStringList names;
  for (const QString& c : values.keys()) names.append(quoted(c));
  const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table))
                                      : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(quoted(table), names.join(QStringLiteral(", ")),
                                                 QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
  return run(sql, values.values()).lastInsertId().toLongLong();
}

namespace {

// "key = ?" and, for each value as it was loaded, "column IS ?" (IS: an empty value matches an empty one).
QString asLoaded(const QString& key, const QVariantMap& loaded, QVariantList& params, qint64 id) {
  QString where = quoted(key) + QStringLiteral(" = ?");
  params.append(id);
  for (auto it = loaded.constBegin(); it != loaded.constEnd(); ++it) {
    if (it.key() == key) continue;
    where += QStringLiteral(" AND %1 IS ?").arg(quoted(it.key()));
    params.append(it.value());
  }
  return where;
}

}  // namespace

bool Database::updateRow(const QString& table, const QString& key, qint64 id, const QVariantMap& values, const QVariantMap& loaded) {
  QStringList sets;
  for (const QString& c : values.keys()) sets.append(quoted(c) + QStringLiteral(" = ?"));
  QVariantList params = values.values();
  const QString where = asLoaded(key, loaded, params, id);
  return exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(quoted(table), sets.join(QStringLiteral(", ")), where), params) > 0;
}

bool Database::deleteRow(const QString& table, const QString& key, qint64 id, const QVariantMap& loaded) {
  QVariantList params;
  const QString where = asLoaded(key, loaded, params, id);
  return exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(table), where), params) > 0;
}

QString quoted(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}
