// The check of a database file that is not open, against the schema the program makes, and its copy.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include "data/database.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/files.h"
#include "data/history.h"
#include "data/schema.h"
#include "data/sqliteconnection.h"

namespace {

// The rows of a select on a raw connection, each value as text (none as a null QString).
QList<QStringList> TextRows(sqlite3* handle, const QString& sql, const QStringList& params = {}) {
  QList<QStringList> out;
  sqlite3_stmt* s = nullptr;
  const QByteArray text = sql.toUtf8();
  if (const int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &s, nullptr); rc != SQLITE_OK) Fail(handle, rc);
  for (int i = 0; i < params.size(); ++i) {
    const QByteArray p = params.at(i).toUtf8();
    sqlite3_bind_text(s, i + 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
  }
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    QStringList row;
    for (int c = 0; c < sqlite3_column_count(s); ++c)
      row.append(sqlite3_column_type(s, c) == SQLITE_NULL ? QString() : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
    out.append(row);
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) Fail(handle, rc);
  return out;
}

struct SchemaObject {
  QString type, name, table, sql;
};

// The schema's own objects (the engine's sqlite_… tables aside) by type and name.
QMap<QString, SchemaObject> SchemaObjects(sqlite3* handle) {
  QMap<QString, SchemaObject> out;
  for (const QStringList& r : TextRows(handle, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master")))
    if (!r.at(1).startsWith(QStringLiteral("sqlite_")) || r.at(0) != QStringLiteral("table"))
      out.insert(r.at(0) + QLatin1Char(' ') + r.at(1), {r.at(0), r.at(1), r.at(2), r.at(3).simplified()});
  return out;
}

bool IsEventTableName(const QString& name) { return name.startsWith(kHouseholdEvents) || name.startsWith(kPersonEvents); }

// What a file may hold that the program's schema no longer makes: the upgrade at its opening removes it.
bool FormerObject(const SchemaObject& o) {
  return o.type == QStringLiteral("index") && o.name == QStringLiteral("人表_在校情况") &&
         o.sql == QStringLiteral("CREATE INDEX 人表_在校情况 ON 人表 (在校情况, 更新时间)");
}

// How the columns of a table differ from those the program makes.
QString ColumnsDiffer(sqlite3* file, sqlite3* reference, const QString& table) {
  auto columns = [&](sqlite3* h) {
    QStringList out;
    for (const QStringList& r : TextRows(h, QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table}))
      out.append(r.at(0) + QLatin1Char(' ') + r.at(1).toUpper());
    return out;
  };
  const QStringList have = columns(file), want = columns(reference);
  QStringList missing, extra;
  for (const QString& c : want)
    if (!have.contains(c)) missing.append(QStringLiteral("“%1”").arg(c));
  for (const QString& c : have)
    if (!want.contains(c)) extra.append(QStringLiteral("“%1”").arg(c));
  QStringList said;
  if (!missing.isEmpty()) said.append(QStringLiteral("缺少列%1").arg(missing.join(QStringLiteral("、"))));
  if (!extra.isEmpty()) said.append(QStringLiteral("多出列%1").arg(extra.join(QStringLiteral("、"))));
  if (said.isEmpty()) said.append(have == want ? QStringLiteral("STRICT、WITHOUT ROWID 或约束不同") : QStringLiteral("列的顺序不同"));
  return QStringLiteral("表“%1”的结构与本程序建立的不同：%2").arg(table, said.join(QStringLiteral("；")));
}

// The faults of a file's schema against the one the program makes: the same tables with the same
// columns, types, STRICT and CHECKs, event tables of the program's form, the program's indexes, and
// nothing else (no view, no trigger). An earlier build's file may lack what the upgrade adds.
QStringList SchemaFaults(sqlite3* file) {
  const QMap<QString, SchemaObject> have = SchemaObjects(file);
  QTemporaryDir place;
  const QString path = place.filePath(QStringLiteral("reference.dw"));
  QFile(path).open(QIODevice::WriteOnly);
  QStringList faults;
  Database reference(path, Opening::Empty);
  for (const QString& statement : SchemaStatements(reference.engine())) reference.exec(statement);
  for (const SchemaObject& o : have) {
    if (o.type != QStringLiteral("table") || !IsEventTableName(o.name)) continue;
    QStringList columns;
    for (const QStringList& r : TextRows(file, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {o.name}))
      if (r.at(0) != QStringLiteral("编号")) columns.append(r.at(0));
    const QString prefix = o.name.left(kHouseholdEvents.size());
    try {
      CreateEventTable(reference, prefix, o.name.mid(prefix.size()), columns);
    } catch (const Error& e) {
      faults.append(QStringLiteral("事表“%1”不能使用：%2").arg(o.name, e.text()));
    }
  }
  // The reference as the engine keeps it, read through a connection of its own.
  const RawConnection opened(path, SQLITE_OPEN_READONLY);
  opened.usable();
  sqlite3* ref = opened.handle;
  const QMap<QString, SchemaObject> want = SchemaObjects(ref);
  for (const SchemaObject& o : have) {
    const auto ours = want.constFind(o.type + QLatin1Char(' ') + o.name);
    if (ours != want.cend() && ours->sql == o.sql) continue;
    if (FormerObject(o)) continue;
    if (o.type == QStringLiteral("view")) faults.append(QStringLiteral("数据库中有视图“%1”：本程序的数据库没有视图").arg(o.name));
    else if (o.type == QStringLiteral("trigger")) faults.append(QStringLiteral("数据库中有触发器“%1”（表“%2”）：本程序的数据库没有触发器").arg(o.name, o.table));
    else if (ours == want.cend() && o.type == QStringLiteral("table")) faults.append(QStringLiteral("数据库中有本程序不认识的表“%1”").arg(o.name));
    else if (ours == want.cend()) faults.append(QStringLiteral("数据库中有本程序不认识的索引“%1”（表“%2”）").arg(o.name, o.table));
    else if (o.type == QStringLiteral("table")) faults.append(ColumnsDiffer(file, ref, o.name));
    else faults.append(QStringLiteral("索引“%1”与本程序建立的不同").arg(o.name));
  }
  for (const SchemaObject& o : want)
    // An index, the table of the last school-year advance or the history is added by the upgrade.
    if (o.type == QStringLiteral("table") && o.name != QStringLiteral("学年升级") && o.name != kHistoryTable &&
        !have.contains(o.type + QLatin1Char(' ') + o.name))
      faults.append(QStringLiteral("缺少表“%1”").arg(o.name));
  return faults;
}

// The values that the schema should have kept out, by table, row and column: a type other than the
// column's, a day that is no day, an event text over its length; and the key counters in range.
QStringList ValueFaults(sqlite3* file) {
  QStringList faults;
  for (const QStringList& t : TextRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"))) {
    const QString& table = t.at(0);
    const bool event = IsEventTableName(table);
    for (const QStringList& c : TextRows(file, QStringLiteral("SELECT name, upper(type), pk FROM pragma_table_info(?) ORDER BY cid"), {table})) {
      const QString column = quoted(c.at(0)), type = c.at(1);
      QStringList bad;
      if (type == QStringLiteral("INTEGER")) bad.append(QStringLiteral("typeof(%1) NOT IN ('integer', 'null')").arg(column));
      else if (type == QStringLiteral("REAL")) bad.append(QStringLiteral("typeof(%1) NOT IN ('real', 'null')").arg(column));
      else bad.append(QStringLiteral("typeof(%1) NOT IN ('text', 'null')").arg(column));
      if (event && c.at(0) != QStringLiteral("编号")) bad.append(QStringLiteral("length(%1) > %2").arg(column, QString::number(kEventTextLength)));
      if (!event && IsDateColumn(c.at(0)) && type == QStringLiteral("TEXT"))
        bad.append(QStringLiteral("(%1 IS NOT NULL AND date(%1, '+0 days') IS NOT %1)").arg(column));
      for (const QStringList& r : TextRows(file, QStringLiteral("SELECT rowid, substr(quote(%1), 1, 60) FROM %2 WHERE %3 LIMIT 20")
                                                     .arg(column, quoted(table), bad.join(QStringLiteral(" OR ")))))
        faults.append(QStringLiteral("表“%1”第%2行的“%3”的值 %4 不合要求（类型、日期或长度）").arg(table, r.at(0), c.at(0), r.at(1)));
    }
  }
  if (!TextRows(file, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'")).isEmpty())
    for (const QStringList& r : TextRows(file, QStringLiteral("SELECT name, quote(seq) FROM sqlite_sequence WHERE typeof(seq) <> 'integer' OR seq < 0 "
                                                              "OR seq >= 9223372036854775807 ORDER BY name")))
      faults.append(QStringLiteral("表“%1”的编号计数器 %2 超出范围（应为 0 到 9223372036854775806）").arg(r.at(0), r.at(1)));
  return faults;
}

// A file kept in WAL form holds rows in its log beside it: they are moved into the file first, which then
// keeps no log. A rollback journal left beside it is rolled back the same way, by reading the file.
QString SettleLog(const QString& path) {
  QFile header(path);
  if (!header.open(QIODevice::ReadOnly)) return QString();
  const QByteArray head = header.read(20);
  const bool wal = head.size() == 20 && (head.at(18) == 2 || head.at(19) == 2);
  if (!wal && !QFileInfo::exists(path + QStringLiteral("-journal")) && !QFileInfo::exists(path + QStringLiteral("-wal"))) return QString();
  const RawConnection file(path, SQLITE_OPEN_READWRITE);
  if (file.opened != SQLITE_OK) return QStringLiteral("无法打开文件以合并它的日志");
  QString result;
  if (const int rc = file.first("PRAGMA journal_mode=DELETE", &result); rc != SQLITE_ROW || result != QStringLiteral("delete"))
    return QStringLiteral("无法合并文件的日志（%1）").arg(QString::fromUtf8(sqlite3_errmsg(file.handle)));
  return QString();
}

}  // namespace

QString DatabaseFileProblem(const QString& path) {
  if (const FileKind kind = KindOf(path); kind != FileKind::File)
    return kind == FileKind::Missing ? QStringLiteral("文件不存在") : QStringLiteral("是%1，不是普通文件").arg(KindName(kind));
  if (const QString log = SettleLog(path); !log.isEmpty()) return log;
  const RawConnection file(path, SQLITE_OPEN_READONLY);
  auto why = [&](int code) {
    switch (code & 0xFF) {
      case SQLITE_NOTADB: return QStringLiteral("不是数据库文件，或者文件已加密");
      case SQLITE_CORRUPT: return QStringLiteral("文件已损坏");
      case SQLITE_CANTOPEN: return QStringLiteral("无法打开文件");
      case SQLITE_BUSY:
      case SQLITE_LOCKED: return QStringLiteral("文件正被其他程序使用");
      default: return QStringLiteral("无法读取（%1）").arg(QString::fromUtf8(file.handle ? sqlite3_errmsg(file.handle) : sqlite3_errstr(code)));
    }
  };
  if (file.opened != SQLITE_OK) return why(file.opened);
  QString result;
  int rc;
  if ((rc = file.first("PRAGMA integrity_check", &result)) != SQLITE_ROW) return why(rc);
  if (result != QStringLiteral("ok")) return QStringLiteral("文件已损坏（%1）").arg(result);
  if ((rc = file.first("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('用户', '户表', '人表')", &result)) != SQLITE_ROW)
    return why(rc);
  if (result != QStringLiteral("3")) return QStringLiteral("不是 Qorvale 的数据库");
  QStringList faults;
  try {
    faults = SchemaFaults(file.handle);
    // Values are looked at only in tables of the program's form.
    if (faults.isEmpty()) faults = ValueFaults(file.handle);
  } catch (const Error& e) {
    return QStringLiteral("无法读取（%1）").arg(e.text());
  }
  static constexpr int kSaid = 30;
  if (faults.size() > kSaid) {
    const qsizetype more = faults.size() - kSaid;
    faults = faults.mid(0, kSaid);
    faults.append(QStringLiteral("另有 %1 处问题没有列出").arg(more));
  }
  return faults.isEmpty() ? QString() : QStringLiteral("不是本程序建立的数据库：\n") + faults.join(QLatin1Char('\n'));
}

void CopyDatabaseFile(const QString& source, const QString& target) {
  const RawConnection file(source, SQLITE_OPEN_READONLY);
  file.usable();
  CopyDatabase(file.handle, target);
}
