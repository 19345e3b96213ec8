#include "data/database.h"

#include <atomic>
#include <memory>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QUrl>

#include <sqlite3.h>

#include "data/error.h"
#include "data/schema.h"

namespace {
// How long a command waits for another program's lock before it reports it.
constexpr int kBusyWaitMs = 5000;
}  // namespace

Database::Database(QString path) : path_(std::move(path)) {
  name_ = QStringLiteral("qorvale-%1").arg(reinterpret_cast<quintptr>(this));
}

Database::~Database() { close(); }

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
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
    if (!db.open()) {
      const QString text = EngineMessage(db.lastError());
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
      text = EngineMessage(check.lastError());
    }
    if (ours) {
      QSqlQuery pragma(db);
      ours = pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
      if (!ours) text = EngineMessage(pragma.lastError());
      // An index only speeds things up: a file that cannot take one now (read-only, locked) is used
      // without it and gets it at a later opening.
      for (const QString& index : IndexStatements()) pragma.exec(index);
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

QStringList Database::tables() {
  QStringList out;
  for (const QVariantList& r : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")))
    out.append(r.value(0).toString());
  return out;
}

QList<Database::Column> Database::catalogue(const QString& table) {
  QList<Column> out;
  for (const QVariantList& r : rows(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"), {table})) {
    const QString name = r.value(0).toString(), type = r.value(1).toString().toUpper();
    ColumnKind kind = ColumnKind::Text;
    if (r.value(2).toInt() > 0 && type == QStringLiteral("INTEGER")) kind = ColumnKind::Key;
    else if (type == QStringLiteral("REAL") || type == QStringLiteral("INTEGER")) kind = ColumnKind::Number;
    else if (IsDateColumn(name)) kind = ColumnKind::Date;
    out.append({name, kind});
  }
  return out;
}

QStringList Database::columns(const QString& table) {
  if (!tables().contains(table)) throw Error(QStringLiteral("找不到表“%1”。").arg(table));
  QStringList out;
  for (const QVariantList& r : rows(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
    out.append(r.value(0).toString());
  return out;
}

sqlite3* Database::handle() {
  open();
  const QVariant v = QSqlDatabase::database(name_, false).driver()->handle();
  return *static_cast<sqlite3* const*>(v.constData());
}

namespace {

// A second connection of the engine's own, for copies and checks outside the program's connection.
struct RawConnection {
  sqlite3* handle = nullptr;
  RawConnection(const QString& path, int flags) {
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }
  ~RawConnection() { sqlite3_close(handle); }
  [[noreturn]] void fail(int rc) const {
    Database::fail(rc, handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc)));
  }
  void check() const {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &s, nullptr);
    QString result;
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW)
      result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) fail(rc);
    if (result != QStringLiteral("ok")) Database::fail(SQLITE_CORRUPT, result);
  }
};

}  // namespace

void Database::copyTo(const QString& target) {
  sqlite3* source = handle();
  {
    RawConnection copy(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(copy.handle, "main", source, "main");
    if (!backup) copy.fail(sqlite3_errcode(copy.handle));
    int rc;
    // Another program's lock makes the copy wait a little and try again, as every query does, for as
    // long as a query waits; then the lock is reported.
    QDeadlineTimer patience(kBusyWaitMs);
    while (((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) && !patience.hasExpired()) sqlite3_sleep(100);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) copy.fail(rc);
    copy.check();
  }
}

sqlite3* Database::readerHandle() {
  open();
  if (!reader_) {
    const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &reader_, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
      const QString text = QString::fromUtf8(sqlite3_errstr(rc));
      sqlite3_close(reader_);
      reader_ = nullptr;
      fail(rc, text);
    }
    sqlite3_busy_timeout(reader_, kBusyWaitMs);
  }
  return reader_;
}

void Database::close() {
  sqlite3_close(reader_);
  reader_ = nullptr;
  if (!open_) return;
  {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name_);
  open_ = false;
}

IndexesDeferred::IndexesDeferred(Database& db, const QString& table) : db_(db) {
  if (db.value(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted(table))).isValid()) return;
  for (const QVariantList& index :
       db.rows(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL"), {table})) {
    db.exec(QStringLiteral("DROP INDEX %1").arg(quoted(index.value(0).toString())));
    statements_.append(index.value(1).toString());
  }
}

void IndexesDeferred::restore() {
  for (const QString& statement : std::as_const(statements_)) db_.exec(statement);
  statements_.clear();
}

QString DatabaseFileProblem(const QString& path) {
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> held(handle, sqlite3_close);
  auto why = [&](int code) {
    switch (code & 0xFF) {
      case SQLITE_NOTADB: return QStringLiteral("不是数据库文件，或者文件已加密");
      case SQLITE_CORRUPT: return QStringLiteral("文件已损坏");
      case SQLITE_CANTOPEN: return QStringLiteral("无法打开文件");
      case SQLITE_BUSY:
      case SQLITE_LOCKED: return QStringLiteral("文件正被其他程序使用");
      default: return QStringLiteral("无法读取（%1）").arg(QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code)));
    }
  };
  if (rc != SQLITE_OK) return why(rc);
  sqlite3_busy_timeout(handle, kBusyWaitMs);
  auto first = [&](const char* sql, QString* out) {
    sqlite3_stmt* s = nullptr;
    int r = sqlite3_prepare_v2(handle, sql, -1, &s, nullptr);
    if (r == SQLITE_OK && (r = sqlite3_step(s)) == SQLITE_ROW) *out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return r;
  };
  QString result;
  if ((rc = first("PRAGMA integrity_check", &result)) != SQLITE_ROW) return why(rc);
  if (result != QStringLiteral("ok")) return QStringLiteral("文件已损坏（%1）").arg(result);
  if ((rc = first("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('用户', '户表', '人表')", &result)) != SQLITE_ROW)
    return why(rc);
  if (result != QStringLiteral("3")) return QStringLiteral("不是 Qorvale 的数据库");
  return QString();
}

void Database::fail(int code, const QString& text) { throw Error(EngineMessage(code, text)); }

bool Database::inTransaction() { return open_ && sqlite3_get_autocommit(handle()) == 0; }

QString EngineMessage(const QSqlError& e) {
  const QString text = (e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed();
  return EngineMessage(e.nativeErrorCode().toInt(), text);
}

QString EngineMessage(int code, const QString& text) {
  struct Meaning {
    int code;
    const char* text;
  };
  static const Meaning meanings[] = {
      {SQLITE_FULL, "磁盘空间不足，数据没有保存。请腾出磁盘空间后再试"},
      {SQLITE_READONLY, "数据库文件只读，无法写入。请检查数据库文件及其所在文件夹的写入权限"},
      {SQLITE_BUSY, "数据库正被其他程序使用，请稍后再试"},
      {SQLITE_LOCKED, "数据库正被其他程序使用，请稍后再试"},
      {SQLITE_NOTADB, "这不是数据库文件，或者文件已加密。请检查程序文件夹中的 mysj.dw"},
      {SQLITE_CORRUPT, "数据库文件已损坏。请用“数据管理”→“数据恢复”恢复最近的备份"},
      {SQLITE_CANTOPEN, "无法打开数据库文件。请检查文件是否存在以及读写权限"},
      {SQLITE_IOERR, "读写磁盘出错，数据可能没有保存。请检查磁盘后再试"},
      {SQLITE_PERM, "没有访问数据库文件的权限。请检查文件的读写权限"},
      {SQLITE_CONSTRAINT, "数据不符合要求（类型、长度、日期格式或唯一性），没有保存"},
      {SQLITE_TOOBIG, "数据太大，无法保存"},
  };
  for (const Meaning& m : meanings)
    if ((code & 0xFF) == m.code) return QStringLiteral("%1（%2）").arg(QString::fromUtf8(m.text), text);
  return text;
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
