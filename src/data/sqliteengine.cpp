// The SQLite engine: the connection's opening and settings, statements through the engine's own
// interface, the catalogue and indexes, the row key and the dialect, the online copy, the engine's error
// codes in the user's words. The check of a file that is not open is in sqlitefile.cpp.
#include <memory>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "data/database.h"
#include "data/engine.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/files.h"
#include "data/schema.h"
#include "data/sqliteconnection.h"

namespace {

// The engine's error in the user's words: what it means and what to do (disk full, read-only file,
// locked, not a database, damaged, …), with the engine's own text in brackets; other errors as the
// engine words them.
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

}  // namespace

[[noreturn]] void Fail(int code, const QString& text) { throw Error(EngineMessage(code, text)); }

[[noreturn]] void Fail(sqlite3* handle, int code) {
  Fail(code, handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(code)));
}

namespace {

class SqliteStatement final : public Statement {
 public:
  SqliteStatement(sqlite3* handle, const QString& sql, qint64* sent = nullptr) : handle_(handle), sent_(sent) {
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(handle_, text.constData(), int(text.size()), &statement_, nullptr) != SQLITE_OK) fail();
  }
  ~SqliteStatement() override { sqlite3_finalize(statement_); }

  void bind(const QVariantList& values) override;
  bool next() override {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    changes_ = sqlite3_changes(handle_);
    return false;
  }
  int columnCount() const override { return sqlite3_column_count(statement_); }
  QString columnName(int column) const override { return QString::fromUtf8(sqlite3_column_name(statement_, column)); }
  bool isNull(int column) const override { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  bool isText(int column) const override { return sqlite3_column_type(statement_, column) == SQLITE_TEXT; }
  qint64 integer(int column) const override { return sqlite3_column_int64(statement_, column); }
  double number(int column) const override { return sqlite3_column_double(statement_, column); }
  QByteArrayView text(int column) const override {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(statement_, column));
  }
  QVariant value(int column) const override {
    switch (sqlite3_column_type(statement_, column)) {
      case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(statement_, column));
      case SQLITE_FLOAT: return sqlite3_column_double(statement_, column);
      case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return QByteArray(bytes, sqlite3_column_bytes(statement_, column));
      }
      default: return QString::fromUtf8(text(column));
    }
  }
  int changes() const override { return changes_; }

 private:
  [[noreturn]] void fail() {
    const int code = sqlite3_extended_errcode(handle_);
    const QString text = QString::fromUtf8(sqlite3_errmsg(handle_));
    sqlite3_reset(statement_);
    Fail(code, text);
  }

  sqlite3* handle_;
  qint64* sent_;  // the count of statements run, when kept
  sqlite3_stmt* statement_ = nullptr;
  int changes_ = 0;
  QByteArray texts_;  // the bound texts side by side, held until the next binding
  QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

void SqliteStatement::bind(const QVariantList& values) {
  if (sent_) ++*sent_;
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


}  // namespace

// Copies the database of `source` into the file `target` page by page, consistently while other
// programs write, and checks the copy. Another program's lock makes the copy wait a little and try
// again, as every statement does, for as long as a statement waits; then the lock is reported.
void CopyDatabase(sqlite3* source, const QString& target) {
  RawConnection copy(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  copy.usable();
  sqlite3_backup* backup = sqlite3_backup_init(copy.handle, "main", source, "main");
  if (!backup) Fail(copy.handle, sqlite3_errcode(copy.handle));
  int rc;
  QDeadlineTimer patience(Database::kBusyWaitMs);
  while (((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) && !patience.hasExpired()) sqlite3_sleep(100);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) Fail(copy.handle, rc);
  // The copy keeps no log of its own beside it: it is one file.
  if (const int mode = sqlite3_exec(copy.handle, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr); mode != SQLITE_OK) Fail(copy.handle, mode);
  copy.check();
}

namespace {

// The numbered keys' counters, when one has reached the largest number: the engine then says the disk
// is full, which it is not.
[[noreturn]] void FailInsert(sqlite3* handle, const QString& table, const Error& e) {
  sqlite3_stmt* s = nullptr;
  bool exhausted = false;
  if (sqlite3_prepare_v2(handle, "SELECT 1 FROM sqlite_sequence WHERE name = ? AND seq >= 9223372036854775807", -1, &s, nullptr) == SQLITE_OK) {
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    exhausted = sqlite3_step(s) == SQLITE_ROW;
  }
  sqlite3_finalize(s);
  if (exhausted) throw Error(QStringLiteral("表“%1”的编号已经用到最大值 9223372036854775807，不能再新增记录。").arg(table));
  throw e;
}

// Every row stored as it is added, through one prepared statement.
class SqliteBulk final : public BulkWriter {
 public:
  SqliteBulk(sqlite3* handle, const QString& table, const QStringList& columns, qint64* sent)
      : handle_(handle), table_(table), insert_(handle, InsertInto(table, columns), sent) {}
  void add(const QVariantList& values) override {
    insert_.bind(values);
    try {
      insert_.next();
    } catch (const Error& e) {
      FailInsert(handle_, table_, e);
    }
    ++stored_;
  }
  void finish() override {}
  int stored() const override { return stored_; }

 private:
  sqlite3* handle_;
  QString table_;
  SqliteStatement insert_;
  int stored_ = 0;
};

// qv_written(key): notes the key among the rows being written, if any are, and is true.
void Written(sqlite3_context* context, int, sqlite3_value** values) {
  if (QList<qint64>* keys = *static_cast<QList<qint64>**>(sqlite3_user_data(context))) keys->append(sqlite3_value_int64(values[0]));
  sqlite3_result_int(context, 1);
}

class Sqlite final : public Engine {
 public:
  Sqlite(QString path, Opening opening) : path_(std::move(path)), opening_(opening) {}
  ~Sqlite() override { close(); }

  std::unique_ptr<Statement> prepare(const QString& sql) override { return std::make_unique<SqliteStatement>(handle(), sql, &sent_); }
  std::unique_ptr<Statement> prepareAlongside(const QString& sql) override {
    handle();
    if (!reader_) {
      auto reader = std::make_unique<RawConnection>(path_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
      reader->usable();
      reader_ = std::move(reader);
    }
    return std::make_unique<SqliteStatement>(reader_->handle, sql);
  }
  // The file is read within the program: nothing is faster than its statement.
  std::unique_ptr<Statement> prepareBulkRead(const QString& sql) override { return prepare(sql); }
  std::unique_ptr<Statement> prepareBulkReadAlongside(const QString& sql) override { return prepareAlongside(sql); }
  qint64 insert(const QString& table, const QStringList& columns, const QVariantList& values) override {
    SqliteStatement q(handle(), InsertInto(table, columns), &sent_);
    q.bind(values);
    try {
      q.next();
    } catch (const Error& e) {
      FailInsert(main_->handle, table, e);
    }
    return sqlite3_last_insert_rowid(main_->handle);
  }
  std::unique_ptr<BulkWriter> bulkInsert(const QString& table, const QStringList& columns) override {
    return std::make_unique<SqliteBulk>(handle(), table, columns, &sent_);
  }
  // The condition hands each key over as the engine finds the row to write: a RETURNING clause would
  // have the engine set every written row aside first, a sixth of the time of a large write.
  QList<qint64> writeRows(const QString& write, const QString& key, const QString& condition, const QVariantList& values) override {
    const QString where = condition.isEmpty() ? QStringLiteral("qv_written(%1)").arg(key)
                                              : QStringLiteral("CASE WHEN (%1) THEN qv_written(%2) ELSE 0 END").arg(condition, key);
    SqliteStatement q(handle(), write + QStringLiteral(" WHERE ") + where, &sent_);
    QList<qint64> keys;
    written_ = &keys;
    const auto done = qScopeGuard([this] { written_ = nullptr; });
    q.bind(values);
    q.next();
    return keys;
  }

  void begin() override { run(QStringLiteral("BEGIN IMMEDIATE")); }
  void commit() override { run(QStringLiteral("COMMIT")); }
  void rollback() override { run(QStringLiteral("ROLLBACK")); }
  void savepoint(const QString& name) override { run(QStringLiteral("SAVEPOINT %1").arg(quoted(name))); }
  void release(const QString& name) override { run(QStringLiteral("RELEASE %1").arg(quoted(name))); }
  void rollbackTo(const QString& name) override { run(QStringLiteral("ROLLBACK TO %1").arg(quoted(name))); }
  bool inTransaction() override { return main_ && sqlite3_get_autocommit(main_->handle) == 0; }

  QStringList tables() override {
    QStringList out;
    for (const QVariantList& r : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")))
      out.append(r.value(0).toString());
    return out;
  }
  QList<Column> catalogue(const QString& table) override {
    QList<Column> out;
    for (const QVariantList& r : rows(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"), {table})) {
      const QString name = r.value(0).toString(), type = r.value(1).toString().toUpper();
      ColumnKind kind = ColumnKind::Text;
      if (r.value(2).toInt() > 0 && type == QStringLiteral("INTEGER")) kind = ColumnKind::Key;
      else if (type == QStringLiteral("REAL") || type == QStringLiteral("INTEGER")) kind = ColumnKind::Number;
      // Days are kept in the register's own tables; an event table's columns are texts on both engines,
      // whatever they are called.
      else if (IsDateColumn(name) && !table.startsWith(kHouseholdEvents) && !table.startsWith(kPersonEvents)) kind = ColumnKind::Date;
      out.append({name, kind});
    }
    return out;
  }
  bool indexLeadsWith(const QString& table, const QString& column) override {
    return !rows(QStringLiteral("SELECT 1 FROM pragma_index_list(?) AS l, pragma_index_info(l.name) AS i "
                                "WHERE i.seqno = 0 AND i.name = ? AND l.partial = 0 LIMIT 1"),
                 {table, column})
                .isEmpty();
  }
  // A file keeps no index in an order that a program without the collation could not write.
  QStringList chineseIndexSql(const QString&, const QString&, const QString&) const override { return {}; }
  QString chineseOrder(const QString&, const QString&) override { return {}; }
  QStringList dropIndexes(const QString& table) override {
    QStringList again;
    for (const QVariantList& index :
         rows(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL"), {table})) {
      run(QStringLiteral("DROP INDEX %1").arg(quoted(index.value(0).toString())));
      again.append(index.value(1).toString());
    }
    return again;
  }

  QString rowKey(const QString&) const override { return QStringLiteral("rowid"); }
  QStringList reservedColumnNames() const override { return SqliteReservedNames(); }
  int nameBytes() const override { return 0; }
  QString columnSql(const QString& column, ColumnKind kind) const override {
    switch (kind) {
      case ColumnKind::Number: return column + QStringLiteral(" REAL");
      // date() with a modifier normalises the day (2019-02-30 becomes 2019-03-02), so only a real day
      // written yyyy-MM-dd comes back as itself; IS, not =, so that text that is no date at all fails too.
      case ColumnKind::Date: return QStringLiteral("%1 TEXT CHECK (%1 IS NULL OR date(%1, '+0 days') IS %1)").arg(column);
      // AUTOINCREMENT: a deleted row's number is never given again (photo folders bear it).
      case ColumnKind::Key: return column + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
      // No counter to write with each row: a save writes one page fewer.
      case ColumnKind::Entry: return column + QStringLiteral(" INTEGER PRIMARY KEY");
      case ColumnKind::Text: break;
    }
    return column + QStringLiteral(" TEXT COLLATE NOCASE");
  }
  QString createTableSql(const QString& table, const QStringList& definitions, bool) const override {
    // Every table has the engine's own row number, which serves as the hidden key.
    return QStringLiteral("CREATE TABLE %1 (%2) STRICT").arg(table, definitions.join(QStringLiteral(", ")));
  }
  QString containsSql(const QString& column) const override {
    return QStringLiteral("instr(lower(%1), lower(?)) > 0").arg(quoted(column));
  }
  QString sameSql(const QString& column) const override { return QStringLiteral("%1 IS ? COLLATE BINARY").arg(quoted(column)); }
  QString exactSql(const QString& column) const override { return QStringLiteral("%1 = ? COLLATE BINARY").arg(quoted(column)); }
  QString digitsSql(const QString& expression, int count) const override {
    return QStringLiteral("%1 GLOB '%2'").arg(expression, QStringLiteral("[0-9]").repeated(count));
  }
  QString sumSql(const QString& column) const override { return QStringLiteral("total(%1)").arg(quoted(column)); }
  // round() of a double rounds halves away from zero here.
  QString fenSql(const QString& column) const override { return QStringLiteral("CAST(round(%1 * 100) AS INTEGER)").arg(quoted(column)); }
  // BEGIN IMMEDIATE already holds off every other writer of the file.
  void lockForCheck(const QString&) override {}
  QString rowLockSql() const override { return QString(); }
  void markSchemaVersion() override { run(versionMark()); }
  // The transaction holds the file's write lock: nobody else commits while it reads.
  void readOneState() override {}
  // AUTOINCREMENT keeps the last number given in sqlite_sequence.
  qint64 lastKey(const QString& table) override {
    SqliteStatement q(handle(), QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), &sent_);
    q.bind({table});
    return q.next() ? q.integer(0) : 0;
  }
  void keepKeysAfter(const QString& table, qint64 last) override {
    SqliteStatement update(handle(), QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"), &sent_);
    update.bind({last, table});
    update.next();
    if (update.changes() > 0 || last <= 0) return;
    SqliteStatement add(handle(), QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), &sent_);
    add.bind({table, last});
    add.next();
  }

  bool checksLogin() const override { return false; }
  bool logIn(const QString&, const QString&) override { throw Error(QStringLiteral("数据库文件的登录由程序自己核对。")); }
  void setServerPassword(const QString&, const QString&) override { throw Error(QStringLiteral("数据库文件的密码保存在程序的用户表中。")); }
  QString serverPasswordHash(const QString&, const QString&) override { throw Error(QStringLiteral("数据库文件的密码保存在程序的用户表中。")); }

  void copyTo(const QString& target) override { CopyDatabase(handle(), target); }
  void close() override {
    reader_.reset();
    main_.reset();
  }
  bool isOpen() const override { return main_ != nullptr; }
  qint64 statementsSent() const override { return sent_; }

 private:
  // The statement that records this build's schema version in the file.
  static QString versionMark() { return QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion); }
  // The program's connection, opened when first needed: an existing file only, never a new one, and
  // for Opening::Ours one of ours.
  sqlite3* handle() {
    if (main_) {
      if (upgradeDue_) upgrade();
      return main_->handle;
    }
    const QString shown = QDir::toNativeSeparators(path_);
    if (!QFileInfo(path_).isFile()) throw Error(QStringLiteral("无法打开数据库文件“%1”：文件不存在。").arg(shown));
    std::unique_ptr<RawConnection> opened;
    try {
      // NOMUTEX: a connection is used by one thread at a time, so the engine need not lock it at every
      // value read.
      opened = std::make_unique<RawConnection>(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
      opened->usable();
      if (opening_ == Opening::Ours) {
        QString count;
        if (const int rc = opened->first("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='用户'", &count); rc != SQLITE_ROW)
          Fail(opened->handle, rc);
        if (count != QStringLiteral("1")) throw Error(QStringLiteral("这不是 Qorvale 的数据库。"));
      }
      // 64 MB of pages kept, as they are read: a township's register stays in memory. With the
      // engine's 2 MB a write that touches every page of 人表 (the school-year advance) spilled into
      // the file before its commit, and each reading of a whole table went to the file again.
      if (const int rc = sqlite3_exec(opened->handle, "PRAGMA synchronous=FULL; PRAGMA cache_size=-65536", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        Fail(opened->handle, rc);
      // The function through which writeRows learns the keys of the rows written; the program's own
      // statements alone may call it, never a view or trigger of the file.
      if (const int rc = sqlite3_create_function_v2(opened->handle, "qv_written", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &written_, Written,
                                                    nullptr, nullptr, nullptr);
          rc != SQLITE_OK)
        Fail(opened->handle, rc);
    } catch (const Error& e) {
      throw Error(QStringLiteral("无法打开数据库文件“%1”：%2").arg(shown, e.text()));
    }
    main_ = std::move(opened);
    upgradeDue_ = opening_ == Opening::Ours;
    upgrade();
    return main_->handle;
  }
  // Brings a file of an earlier build up to date. A file that cannot take it now (locked by another
  // program, read-only) is used as it is, and the upgrade is tried again before the next statement that
  // runs outside a transaction, without waiting on the lock, until it is done.
  void upgrade() {
    if (!upgradeDue_ || sqlite3_get_autocommit(main_->handle) == 0) return;
    // A file of this build's version (or a later one's) needs nothing.
    QString version;
    if (main_->first("PRAGMA user_version", &version) == SQLITE_ROW && version.toInt() >= kSchemaVersion) {
      upgradeDue_ = false;
      return;
    }
    sqlite3_busy_timeout(main_->handle, 0);
    bool done = sqlite3_exec(main_->handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const QString& statement : UpgradeStatements(*this) + QStringList{versionMark()})
      done = done && sqlite3_exec(main_->handle, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    done = done && sqlite3_exec(main_->handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!done && sqlite3_get_autocommit(main_->handle) == 0) sqlite3_exec(main_->handle, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(main_->handle, Database::kBusyWaitMs);
    upgradeDue_ = !done;
  }

  void run(const QString& sql) {
    SqliteStatement q(handle(), sql, &sent_);
    q.bind({});
    q.next();
  }
  QList<QVariantList> rows(const QString& sql, const QVariantList& params = {}) {
    SqliteStatement q(handle(), sql, &sent_);
    return AllRows(q, params);
  }

  QString path_;
  Opening opening_;
  std::unique_ptr<RawConnection> main_;
  std::unique_ptr<RawConnection> reader_;
  // An upgrade of an earlier build's file that could not be made yet.
  bool upgradeDue_ = false;
  // The keys of the rows that writeRows is writing, while it runs.
  QList<qint64>* written_ = nullptr;
  qint64 sent_ = 0;
};

}  // namespace

QStringList SqliteReservedNames() { return {QStringLiteral("rowid"), QStringLiteral("oid"), QStringLiteral("_rowid_")}; }

std::unique_ptr<Engine> SqliteEngine(const QString& path, Opening opening) { return std::make_unique<Sqlite>(path, opening); }
