#include "data/eventtables.h"

#include <QHash>

#include "data/convert.h"
#include "data/database.h"
#include "data/error.h"
#include "data/history.h"

QStringList EventTables(Database& db, const QString& prefix) {
  QStringList out;
  for (const QString& table : db.tables())
    if (table.startsWith(prefix)) out.append(table);
  return out;
}

QStringList AllEventTables(Database& db) { return EventTables(db, kHouseholdEvents) + EventTables(db, kPersonEvents); }

QStringList SplitColumnList(const QString& text) {
  QStringList pieces = text.split(QChar(0xFF0C));
  if (pieces.last().trimmed().isEmpty()) pieces.removeLast();
  for (QString& p : pieces) p = p.trimmed();
  return pieces;
}

QString NameProblem(const Database& db, const QString& name) {
  if (name.isEmpty()) return QStringLiteral("名称为空");
  if (CharacterCount(name) > 64) return QStringLiteral("名称超过64个字符");
  // A server that would cut a longer name silently.
  if (const int bytes = db.nameBytes(); bytes > 0 && name.toUtf8().size() > bytes)
    return QStringLiteral("名称超过数据库服务器允许的%1个字节（一个汉字占3个字节）").arg(bytes);
  for (QChar c : name) {
    if (c.category() == QChar::Other_Control) return QStringLiteral("名称含有控制字符");
    if (QStringLiteral(".!`[]").contains(c)) return QStringLiteral("名称不能含有“%1”").arg(c);
  }
  return QString();
}

QString TableNameProblem(const Database& db, const QString& name) {
  if (QString problem = NameProblem(db, name); !problem.isEmpty()) return problem;
  for (QChar c : name)
    if (QStringLiteral("/\\:*?\"<>|").contains(c)) return QStringLiteral("名称不能含有“%1”").arg(c);
  return QString();
}

QString ColumnNameProblem(const Database& db, const QString& name) {
  if (QString problem = NameProblem(db, name); !problem.isEmpty()) return problem;
  // The list is cut at "，" only: an ASCII comma means the clerk meant two columns.
  if (name.contains(QLatin1Char(','))) return QStringLiteral("含有英文逗号“,”，表项之间请用中文逗号“，”分隔");
  // The names by which the engine knows a row: a column of that name would hide the row from editing.
  for (const QString& reserved : db.reservedColumnNames())
    if (name.compare(reserved, Qt::CaseInsensitive) == 0) return QStringLiteral("这是数据库保留的名称");
  return QString();
}

namespace {

// A name as the file's engine tells names apart: Latin letters regardless of case, everything else as
// it is. The server would hold two names that differ only so; the file, and so every backup, could not.
QString folded(const QString& name) {
  QString out = name;
  for (QChar& c : out)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  return out;
}

const QString kSameName = QStringLiteral("（英文字母只有大小写不同的名称算作同一个）");

}  // namespace

void CreateEventTable(Database& db, const QString& prefix, const QString& name, const QStringList& columns) {
  const QString table = prefix + name;
  if (const QString problem = TableNameProblem(db, table); !problem.isEmpty())
    throw Error(QStringLiteral("表名“%1”不能使用：%2。").arg(table, problem));
  for (const QString& existing : db.tables())
    if (folded(existing) == folded(table))
      throw Error(existing == table ? QStringLiteral("表名“%1”不能使用：已经有这个表。").arg(table)
                                    : QStringLiteral("表名“%1”不能使用：已经有表“%2”%3。").arg(table, existing, kSameName));
  QHash<QString, QString> seen{{folded(QStringLiteral("编号")), QStringLiteral("编号")}};
  QStringList defs = {db.columnSql(QStringLiteral("编号"), Database::ColumnKind::Key)};
  for (int i = 0; i < columns.size(); ++i) {
    const QString& column = columns.at(i);
    if (const QString problem = ColumnNameProblem(db, column); !problem.isEmpty())
      throw Error(column.isEmpty() ? QStringLiteral("第%1个表项为空：两个“，”之间或开头的“，”之前没有表项名。").arg(i + 1)
                                   : QStringLiteral("表项“%1”不能使用：%2。").arg(column, problem));
    if (const QString earlier = seen.value(folded(column)); !earlier.isEmpty())
      throw Error(earlier == column ? QStringLiteral("表项“%1”重复。").arg(column)
                                    : QStringLiteral("表项“%1”与“%2”重复%3。").arg(column, earlier, kSameName));
    seen.insert(folded(column), column);
    const QString q = quoted(column);
    defs.append(QStringLiteral("%1 CHECK (length(%2) <= %3)").arg(db.columnSql(q, Database::ColumnKind::Text), q, QString::number(kEventTextLength)));
  }
  // On a server the village's owner makes it, through a function that checks the names again; the
  // names go to it apart by a character that no name may hold.
  if (db.checksLogin()) db.exec(QStringLiteral("SELECT qv_create_event_table(?, ?)"), {table, columns.join(QChar(31))});
  else db.exec(db.createTableSql(quoted(table), defs, true));
}

bool IsEventTable(Database& db, const QString& prefix, const QString& table) {
  return table.startsWith(prefix) && EventTables(db, prefix).contains(table);
}

bool DropEventTable(Database& db, const QString& prefix, const QString& table) {
  if (!IsEventTable(db, prefix, table)) return false;
  // The records go first, so that the history keeps their deletion (on a server its trigger does).
  Transaction tx(db);
  KeepBulk(db, table, QStringLiteral("删除"), db.writeRows(QStringLiteral("DELETE FROM %1").arg(quoted(table)), table, QString()));
  if (db.checksLogin()) db.exec(QStringLiteral("SELECT qv_drop_event_table(?)"), {table});
  else db.exec(QStringLiteral("DROP TABLE %1").arg(quoted(table)));
  tx.commit();
  return true;
}
