// The SQLite engine's own interface, in one place: statements for bulk work, the program's and the
// reader's raw handles, the online copy, the check of a file that is not open, the engine's error codes
// in the user's words.
#include "data/statement.h"

#include <memory>

#include <QDeadlineTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUrl>
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlDriver>

#include <sqlite3.h>

#include "data/database.h"
#include "data/error.h"
#include "data/schema.h"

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
  // Every value is bound anew below when the row gives them all.
  if (values.size() != sqlite3_bind_parameter_count(statement_)) sqlite3_clear_bindings(statement_);
  // The texts as UTF-8, the database's own encoding, so that the engine need not translate them, side
  // by side in one buffer that the engine points into until the next binding: a bulk insert allocates
  // nothing per value.
  qsizetype room = 0;
  for (const QVariant& v : values)
    if (v.metaType() == QMetaType::fromType<QString>()) room += static_cast<const QString*>(v.constData())->size() * 3;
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

namespace {

QString insertInto(const QString& table, const QStringList& columns) {
  QStringList names;
  for (const QString& c : columns) names.append(quoted(c));
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(quoted(table), names.join(QStringLiteral(", ")), QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
}

}  // namespace

BulkInsert::BulkInsert(Database& db, const QString& table, const QStringList& columns) : statement_(db, insertInto(table, columns)) {}

void BulkInsert::add(const QVariantList& values) {
  statement_.bind(values);
  statement_.next();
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
    QDeadlineTimer patience(Database::kBusyWaitMs);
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
  sqlite3_busy_timeout(handle, Database::kBusyWaitMs);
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

bool Database::inTransaction() { return open_ && sqlite3_get_autocommit(handle()) == 0; }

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

void Database::closeReader() {
  sqlite3_close(reader_);
  reader_ = nullptr;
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

void Database::close() {
  closeReader();
  if (!open_) return;
  {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name_);
  open_ = false;
}

QStringList Database::tables() {
  QStringList out;
  for (const QVariantList& r : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")))
    out.append(r.value(0).toString());
  return out;
}

IndexesDeferred::IndexesDeferred(Database& db, const QString& table) : db_(db) {
  if (db.value(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoted(table))).isValid()) return;
  for (const QVariantList& index :
       db.rows(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL"), {table})) {
    db.exec(QStringLiteral("DROP INDEX %1").arg(quoted(index.value(0).toString())));
    statements_.append(index.value(1).toString());
  }
}

QString Database::rowKey() { return QStringLiteral("rowid"); }

QStringList Database::reservedColumnNames() { return {QStringLiteral("rowid"), QStringLiteral("oid"), QStringLiteral("_rowid_")}; }

bool Database::indexLeadsWith(const QString& table, const QString& column) {
  return value(QStringLiteral("SELECT 1 FROM pragma_index_list(?) AS l, pragma_index_info(l.name) AS i "
                              "WHERE i.seqno = 0 AND i.name = ? AND l.partial = 0"),
               {table, column})
      .isValid();
}

QString Database::containsSql(const QString& column) { return QStringLiteral("instr(lower(%1), lower(?)) > 0").arg(quoted(column)); }

QString Database::ageSql(const QString& sign) {
  return QStringLiteral(
             "? - CASE WHEN length(身份证号) = 18 AND substr(身份证号, 7, 4) GLOB '[0-9][0-9][0-9][0-9]' "
             "THEN CAST(substr(身份证号, 7, 4) AS INTEGER) "
             "WHEN length(身份证号) = 15 AND substr(身份证号, 7, 2) GLOB '[0-9][0-9]' "
             "THEN 1900 + CAST(substr(身份证号, 7, 2) AS INTEGER) END %1 ?")
      .arg(sign);
}

QString Database::sumSql(const QString& column) { return QStringLiteral("total(%1)").arg(quoted(column)); }

QString Database::dateColumnSql(const QString& column) {
  // date() with a modifier normalises the day (2019-02-30 becomes 2019-03-02), so only a real day
  // written yyyy-MM-dd comes back as itself; IS, not =, so that text that is no date at all fails too.
  return QStringLiteral("%1 TEXT CHECK (%1 IS NULL OR date(%1, '+0 days') IS %1)").arg(column);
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
