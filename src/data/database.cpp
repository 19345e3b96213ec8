#include "data/database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

#include "common/error.h"

namespace {

QString engineText(const QSqlError& e) {
  QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
  return text.trimmed();
}

}  // namespace

Database::Database(QString path) : path_(std::move(path)) {
  name_ = QStringLiteral("qorvale-%1").arg(reinterpret_cast<quintptr>(this));
}

Database::~Database() {
  if (QSqlDatabase::contains(name_)) {
    {
      QSqlDatabase db = QSqlDatabase::database(name_, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }
}

void Database::open() {
  if (open_) return;
  if (!QFileInfo(path_).isFile()) {
    throw Error(QStringLiteral("无法打开数据库文件“%1”：文件不存在。").arg(QDir::toNativeSeparators(path_)));
  }
  {
    QSqlDatabase db = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    // mode=rw: the engine opens an existing file only and never creates one.
    db.setDatabaseName(QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
      const QString text = engineText(db.lastError());
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(name_);
      throw Error(QStringLiteral("无法打开数据库文件“%1”：%2").arg(QDir::toNativeSeparators(path_), text));
    }
    QSqlQuery check(db);
    bool ours = false;
    QString text;
    if (check.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='用户'"))) {
      ours = check.next() && check.value(0).toInt() == 1;
      text = QStringLiteral("这不是 Qorvale 的数据库。");
    } else {
      text = engineText(check.lastError());
    }
    if (ours) {
      QSqlQuery pragma(db);
      ours = pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
      if (!ours) text = engineText(pragma.lastError());
    }
    if (!ours) {
      check = QSqlQuery();
      db.close();
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(name_);
      throw Error(QStringLiteral("无法打开数据库文件“%1”：%2").arg(QDir::toNativeSeparators(path_), text));
    }
  }
  open_ = true;
}

QSqlQuery Database::prepare(const QString& sql) {
  open();
  QSqlQuery q(QSqlDatabase::database(name_, false));
  q.setForwardOnly(true);
  if (!q.prepare(sql)) throw Error(engineText(q.lastError()));
  return q;
}

void Database::execute(QSqlQuery& statement, const QVariantList& params) {
  for (int i = 0; i < params.size(); ++i) statement.bindValue(i, params.at(i));
  if (!statement.exec()) throw Error(engineText(statement.lastError()));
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

QStringList Database::tables() {
  QStringList out;
  for (const QVariantList& r : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")))
    out.append(r.value(0).toString());
  return out;
}

QStringList Database::columns(const QString& table) {
  if (!tables().contains(table)) throw Error(QStringLiteral("找不到表“%1”。").arg(table));
  QStringList out;
  for (const QVariantList& r : rows(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
    out.append(r.value(0).toString());
  return out;
}

void Database::begin() { exec(QStringLiteral("BEGIN IMMEDIATE")); }
void Database::commit() { exec(QStringLiteral("COMMIT")); }
void Database::rollback() { exec(QStringLiteral("ROLLBACK")); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.rollback();
    } catch (const Error&) {
      // The engine has already ended the transaction.
    }
  }
}

void Transaction::commit() {
  db_.commit();
  done_ = true;
}

QString quoted(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}
