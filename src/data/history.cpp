/*
 * Writes, reads and undoes the entries of 修改记录. On the file KeepChange, KeepBulk and BulkAdded
 * hand a write to Insert, single records with their values as JSON; where checksLogin() is true
 * they return at once, as the server's triggers do that work. HistoryRows and UndoEntry read the
 * rows back through EntrySelect and EntryOf, the one to show them, the other to write the old
 * values back. HistoryNote sets a note on the Database that Insert reads, so it has to be alive
 * while the write is kept.
 */
#include "data/history.h"

#include <algorithm>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSysInfo>

#include "data/convert.h"
#include "data/database.h"
#include "data/engine.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/transfer.h"

namespace {

// These words are stored in 操作 and compared by UndoEntry: with a word altered here, entries
// already stored would come out as NotUndoable.
const QString kChange = QStringLiteral("修改"), kAdd = QStringLiteral("增加"), kDelete = QStringLiteral("删除");
// The column that says when a record was last written: every save changes it, so it is no change of
// its own.
const QString kStamp = QStringLiteral("更新时间");

// An empty map gives a null string and not "{}". Whatever is not text goes through a double, which
// is exact for whole numbers up to 2^53.
QString Json(const QVariantMap& values) {
  if (values.isEmpty()) return QString();
  QJsonObject o;
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
    const QVariant& v = it.value();
    // Null text counts as no value here, so FromJson gives back a null and not an empty text.
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())) o.insert(it.key(), QJsonValue::Null);
    else if (v.typeId() == QMetaType::QString) o.insert(it.key(), v.toString());
    else o.insert(it.key(), v.toDouble());
  }
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Text that holds no JSON object, an empty one included, gives an empty map, which ChangeLines
// reads as no values on that side.
QVariantMap FromJson(const QString& text) {
  QVariantMap out;
  const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
  for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
    const QJsonValue& v = it.value();
    if (v.isNull()) out.insert(it.key(), QVariant());
    else if (v.isDouble()) {
      // 3.0 survives the trip through qint64 and comes back as the integer 3; 2.5 is cut to 2,
      // differs, and stays a double.
      const double d = v.toDouble();
      // A key or any whole number goes back as an integer, as the engines hand it out.
      if (d == double(qint64(d))) out.insert(it.key(), qint64(d));
      else out.insert(it.key(), d);
    } else out.insert(it.key(), v.toVariant().toString());
  }
  return out;
}

// Zero is a value: only null and text of no length count as empty.
bool Empty(const QVariant& v) { return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()); }

// Two values of a column as the history tells them apart: no value and empty text are the same.
bool Same(const QVariant& a, const QVariant& b) {
  if (Empty(a) || Empty(b)) return Empty(a) && Empty(b);
  // Once one side is text the types must agree too, so the text "5" and the number 5 differ, while
  // 5 and 5.0 are the same.
  const bool text = a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString;
  return text ? a.typeId() == b.typeId() && a.toString() == b.toString() : a.toDouble() == b.toDouble();
}

QString Shown(const QVariant& v) {
  const QString text = v.isNull() ? QString() : DisplayText(v);
  return text.isEmpty() ? QStringLiteral("（空）") : text;
}

// The system account of this PC's user, by the names the systems give it.
QString SystemAccount() {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"})
    if (const QString v = qEnvironmentVariable(name); !v.isEmpty()) return v;
  // Started without them (by a service, a scheduled task): the home folder bears the account's name.
  return QDir::home().dirName();
}

// The order is relied on in several places: Insert lists its values in it, EntryOf reads by
// position (each one higher, as EntrySelect puts 编号 first), and HistoryFields takes the first ten.
// 编号 is missing because Insert does not supply it.
const QStringList kEntryColumns = {"修改时间", "角色", "账户", "地点", "表名", "记录", "摘要", "操作", "说明", "条数", "旧值", "新值"};

// An entry into `db` of a write by the writer of `by`.
void Insert(Database& db, const Database& by, const QString& table, const QString& record, const QString& label, const QString& operation,
            int count, const QString& before, const QString& after, const QString& noteAdded = {}) {
  // Texts are stored empty rather than as no value, as the server's triggers store them.
  auto text = [](const QString& t) { return t.isNull() ? QStringLiteral("") : t; };
  // Time, role and note come from `by`, which CarryHistory makes another database than `db`.
  // `before` and `after` are bound without `text`, unlike the fields that describe the write.
  db.exec(InsertInto(kHistoryTable, kEntryColumns),
          {by.writeTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), text(by.writerRole()), text(SystemAccount()), text(QSysInfo::machineHostName()),
           text(table), text(record), text(label), operation, text(by.historyNote() + noteAdded), count, before, after});
}

// One entry of the history as it was read.
struct HistoryEntry {
  // Stays 0 when ReadHistoryEntry finds no row; UndoEntry takes that as no such entry.
  qint64 number = 0;
  QString time, role, account, place, table, record, label, operation, note;
  // KeepChange writes 1, KeepBulk the number of keys, and the restore entry of CarryHistory 0.
  int count = 0;
  QVariantMap before, after;
};

HistoryEntry EntryOf(const QVariantList& r) {
  HistoryEntry e;
  e.number = r.value(0).toLongLong();
  e.time = r.value(1).toString();
  e.role = r.value(2).toString();
  e.account = r.value(3).toString();
  e.place = r.value(4).toString();
  e.table = r.value(5).toString();
  e.record = r.value(6).toString();
  e.label = r.value(7).toString();
  e.operation = r.value(8).toString();
  e.note = r.value(9).toString();
  e.count = r.value(10).toInt();
  e.before = FromJson(r.value(11).toString());
  e.after = FromJson(r.value(12).toString());
  return e;
}

QString EntrySelect() { return QStringLiteral("SELECT 编号, ") + kEntryColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM 修改记录 "); }

HistoryEntry ReadHistoryEntry(Database& db, qint64 number) {
  const QList<QVariantList> rows = db.rows(EntrySelect() + QStringLiteral("WHERE 编号 = ?"), {number});
  return rows.isEmpty() ? HistoryEntry() : EntryOf(rows.first());
}

// The changes of an entry, one a line, in the order of the table's `columns`: "字段：旧值 → 新值" for a
// change, "字段：值" for an add or a delete, or the count and keys of a bulk write.
QStringList ChangeLines(const HistoryEntry& e, const QStringList& columns) {
  QStringList out;
  // The columns in the table's order; any the table no longer has after them.
  auto ordered = [&](const QVariantMap& values) {
    QStringList keys = values.keys();
    // With three columns the known ones rank 0 to 2 and a removed one 3. The stable sort leaves
    // equal ranks in the map's key order, which is the whole order when `columns` is empty.
    auto rank = [&](const QString& c) {
      const qsizetype i = columns.indexOf(c);
      return i < 0 ? columns.size() : i;
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& x, const QString& y) { return rank(x) < rank(y); });
    return keys;
  };
  // A bulk write of one key has count 1 but no values, so the second test brings it here as well:
  // adding key 7 that way reads "增加1条记录：7".
  if (e.count > 1 || (e.before.isEmpty() && e.after.isEmpty())) {
    out.append(QStringLiteral("%1%2条记录：%3").arg(e.operation).arg(e.count).arg(e.record));
    return out;
  }
  if (!e.before.isEmpty() && !e.after.isEmpty()) {
    // Goes by the columns of `before`; one that `after` lacks is shown as （空）.
    for (const QString& c : ordered(e.before)) out.append(QStringLiteral("%1：%2 → %3").arg(c, Shown(e.before.value(c)), Shown(e.after.value(c))));
    return out;
  }
  const QVariantMap& values = e.after.isEmpty() ? e.before : e.after;
  for (const QString& c : ordered(values)) out.append(QStringLiteral("%1：%2").arg(c, Shown(values.value(c))));
  return out;
}

}  // namespace

QStringList HistoryStatements(const Engine& db) {
  using Kind = Engine::ColumnKind;
  QStringList columns = {db.columnSql(QStringLiteral("编号"), Kind::Entry)};
  for (const QString& c : kEntryColumns) columns.append(db.columnSql(c, c == QStringLiteral("条数") ? Kind::Number : Kind::Text));
  // On a server the transaction's number, by which the writes of one import go into one entry.
  columns.append(db.columnSql(QStringLiteral("事务"), Kind::Number));
  return {db.createTableSql(QStringLiteral("IF NOT EXISTS 修改记录"), columns, true),
          // The entries of one record; a bulk entry's list of keys can outgrow what an index may hold.
          QStringLiteral("CREATE INDEX IF NOT EXISTS 修改记录_记录 ON 修改记录 (表名, 记录) WHERE 条数 = 1")};
}

// An event table is known by the start of its name, so a new one counts without being listed here.
bool KeepsHistory(const QString& table) {
  static const QStringList tables = {"社组", "户表", "人表", "zj", "capital"};
  return tables.contains(table) || table.startsWith(kHouseholdEvents) || table.startsWith(kPersonEvents);
}

QString HistoryLabelColumn(const QString& table) {
  static const QMap<QString, QString> labels = {{"社组", "名称"}, {"户表", "户号"}, {"人表", "姓名"}, {"zj", "类型"}, {"capital", "固定资产名称"}};
  return labels.value(table, QStringLiteral(""));
}

QString KeyRanges(QList<qint64> keys) {
  std::sort(keys.begin(), keys.end());
  QStringList out;
  for (qsizetype i = 0; i < keys.size();) {
    // Sorted keys 1, 2, 3, 7: from i = 0 the run reaches j = 2 and gives "1-3", then i = 3 gives
    // "7". A repeated key would break a run (1, 2, 2, 3 gives "1-2,2-3"), hence the rule that each
    // comes once.
    qsizetype j = i;
    while (j + 1 < keys.size() && keys.at(j + 1) == keys.at(j) + 1) ++j;
    out.append(j == i ? QString::number(keys.at(i)) : QStringLiteral("%1-%2").arg(keys.at(i)).arg(keys.at(j)));
    i = j + 1;
  }
  return out.join(QLatin1Char(','));
}

QVariantMap RowValues(Database& db, const QString& table, qint64 key) {
  const std::unique_ptr<Statement> q = db.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(quoted(table), db.rowKey(table)));
  q->bind({key});
  QVariantMap out;
  if (!q->next()) return out;
  // SELECT * is filtered by name: a reserved column left in would enter the history's JSON and be
  // written back by an undo.
  const QStringList hidden = db.reservedColumnNames();
  for (int c = 0; c < q->columnCount(); ++c)
    if (!hidden.contains(q->columnName(c))) out.insert(q->columnName(c), q->value(c));
  return out;
}

void KeepChange(Database& db, const QString& table, qint64 key, const QVariantMap& before, const QVariantMap& after) {
  if (db.checksLogin()) return;
  QVariantMap was = before, is = after;
  if (!before.isEmpty() && !after.isEmpty()) {
    // Walks `before` itself and removes from the copies, so the iterator stays valid.
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
      if (it.key() == kStamp || Same(it.value(), after.value(it.key()))) {
        was.remove(it.key());
        is.remove(it.key());
      }
    // Saving a record with nothing altered moves only 更新时间, which the loop took out, so no entry
    // is made.
    if (was.isEmpty()) return;
  } else {
    // An add or delete names the values the record holds.
    for (QVariantMap* m : {&was, &is})
      for (auto it = m->begin(); it != m->end();) it = Empty(it.value()) ? m->erase(it) : std::next(it);
  }
  // Decided by the values as given, not by `was` and `is`: a deleted record whose fields were all
  // empty leaves `was` empty, yet it is still a 删除.
  const QString operation = before.isEmpty() ? kAdd : after.isEmpty() ? kDelete : kChange;
  const QString labelColumn = HistoryLabelColumn(table);
  // A change is labelled with the value after it, so a renamed record is found under its new name;
  // a delete has only the old one.
  const QString label = labelColumn.isEmpty() ? QString() : (after.isEmpty() ? before : after).value(labelColumn).toString();
  Insert(db, db, table, QString::number(key), label, operation, 1, Json(was), Json(is));
}

void KeepBulk(Database& db, const QString& table, const QString& operation, const QList<qint64>& keys) {
  if (db.checksLogin() || keys.isEmpty()) return;
  // Only the keys are kept, not the values: 4, 5, 6 and 9 become "4-6,9" with a count of 4.
  Insert(db, db, table, KeyRanges(keys), QString(), operation, int(keys.size()), QString(), QString());
}

void CarryHistory(Database& live, Database& restored) {
  Transaction t(restored);
  // The number alone could match by chance in another register, so time, table, record and
  // operation are compared with it.
  const QString last = QStringLiteral("SELECT 编号, 修改时间, 表名, 记录, 操作 FROM 修改记录 ORDER BY 编号 DESC LIMIT 1");
  const QList<QVariantList> backupLast = restored.rows(last);
  // 0 when the backup holds no entry; `live` then hands over its whole history.
  const qint64 after = backupLast.isEmpty() ? 0 : backupLast.first().value(0).toLongLong();
  // Stays empty when the entries carry over. Otherwise it ends up in the note of the restore
  // entry, which is written in either case, even when `live` cannot be read.
  QString lost;
  try {
    // The backup's latest entry is live's own when live made the backup: the entries after it carry on.
    const QList<QVariantList> same = live.rows(QStringLiteral("SELECT 编号, 修改时间, 表名, 记录, 操作 FROM 修改记录 WHERE 编号 = ?"), {after});
    if (after == 0 || (!same.isEmpty() && same.first() == backupLast.first())) {
      // If the backup ends at entry 40 and `live` has the same one, its entries from 41 on are
      // copied. 编号 is not among the copied columns, so `restored` numbers them itself.
      CopyRows(live, restored, kHistoryTable, kEntryColumns + QStringList{QStringLiteral("事务")}, QStringLiteral("WHERE 编号 > ?"), {after});
    } else {
      lost = QStringLiteral("；备份来自另一份数据，恢复前的修改记录只在保存的恢复前数据中");
    }
  } catch (const Error&) {
    lost = QStringLiteral("；恢复前的数据库无法读取，恢复前的修改记录只在保存的恢复前数据中");
  }
  Insert(restored, live, QString(), QString(), QString(), QStringLiteral("恢复"), 0, QString(), QString(), lost);
  t.commit();
}

// The old note is read in the initialiser, before the body replaces it, so that notes can nest.
HistoryNote::HistoryNote(Database& db, const QString& note) : db_(db), before_(db.historyNote()) {
  db_.setHistoryNote(note);
  // With true as its last argument set_config holds for the current transaction only, so the
  // transaction has to be open before the note is made, as in UndoEntry.
  if (db_.checksLogin()) db_.exec(QStringLiteral("SELECT set_config('qorvale.note', ?, true)"), {note});
}

HistoryNote::~HistoryNote() {
  db_.setHistoryNote(before_);
  // A setting local to a transaction ends with it, so outside one there is nothing to put back.
  if (!db_.checksLogin() || !db_.inTransaction()) return;
  // An exception that leaves a destructor ends the program, so an Error is stopped here.
  try {
    db_.exec(QStringLiteral("SELECT set_config('qorvale.note', ?, true)"), {before_});
  } catch (const Error&) {
    // The transaction has failed; it ends without a note.
  }
}

BulkAdded::BulkAdded(Database& db, const QString& table) : db_(db), table_(table) {
  // The highest key so far, 0 for an empty table. keep() counts every greater key as added, so the
  // object must be made before the first insert, and new rows must get rising keys.
  if (!db.checksLogin()) last_ = db.value(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2").arg(db.rowKey(table), quoted(table))).toLongLong();
}

void BulkAdded::keep() {
  if (db_.checksLogin()) return;
  QList<qint64> keys;
  for (const QVariantList& r : db_.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %1 > ?").arg(db_.rowKey(table_), quoted(table_)), {last_}))
    keys.append(r.value(0).toLongLong());
  KeepBulk(db_, table_, kAdd, keys);
}

const QStringList& HistoryFields() {
  // Must match the rows HistoryRows builds: 编号 and the ten columns up to 条数 are its r.mid(0, 11),
  // and 内容 comes twelfth in place of 旧值 and 新值.
  static const QStringList fields = QStringList{QStringLiteral("编号")} + kEntryColumns.mid(0, 10) + QStringList{QStringLiteral("内容")};
  return fields;
}

const QStringList& UserReadableTables() {
  static const QStringList tables = {"社组", "户表", "人表", "capital"};
  return tables;
}

QList<QVariantList> HistoryRows(Database& db, const HistoryFilter& f, int limit) {
  // Parameters are bound by position, so each condition appends its own in the order in which its
  // placeholders stand in the SQL.
  QStringList where;
  QVariantList params;
  // Table names, roles and keys compare as the engine's index of them does.
  auto exact = [&](const QString& column, const QString& value) {
    if (value.isEmpty()) return;
    where.append(QStringLiteral("%1 = ?").arg(column));
    params.append(value);
  };
  exact(QStringLiteral("表名"), f.table);
  exact(QStringLiteral("角色"), f.role);
  if (f.key >= 0) {
    // The 条数 = 1 that goes with this repeats the condition of the index 修改记录_记录; a partial index
    // can serve only a query that implies its condition.
    exact(QStringLiteral("记录"), QString::number(f.key));
    where.append(QStringLiteral("条数 = 1"));
  }
  if (!f.record.isEmpty()) {
    where.append(QStringLiteral("(记录 = ? OR 摘要 = ?)"));
    params << f.record << f.record;
  }
  if (!f.place.isEmpty()) {
    where.append(QStringLiteral("(%1 OR %2)").arg(db.containsSql(QStringLiteral("地点")), db.containsSql(QStringLiteral("账户"))));
    params << f.place << f.place;
  }
  if (f.from.isValid()) {
    where.append(QStringLiteral("修改时间 >= ?"));
    params.append(StoredDate(f.from));
  }
  if (f.to.isValid()) {
    where.append(QStringLiteral("修改时间 < ?"));
    // The last day counts in full: with the 5th as `to` the bound is the start of the 6th, so an
    // entry at 23:59:59 on the 5th passes.
    params.append(StoredDate(f.to.addDays(1)));
  }
  if (!f.text.isEmpty()) {
    QStringList any;
    for (const char* c : {"摘要", "说明", "旧值", "新值"}) {
      any.append(db.containsSql(QString::fromUtf8(c)));
      params.append(f.text);
    }
    where.append(QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
  }
  if (!f.readable.isEmpty()) {
    // The brackets are needed because AND binds tighter than OR: "A AND t1 OR t2" would let in
    // every entry of t2, whatever the other filters say.
    QStringList any;
    for (const QString& t : f.readable) {
      any.append(QStringLiteral("表名 = ?"));
      params.append(t);
    }
    where.append(QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
  }
  const QString sql = EntrySelect() + (where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "))) +
                      QStringLiteral(" ORDER BY 编号 DESC LIMIT %1").arg(limit);
  QList<QVariantList> out;
  // Column lists by table, looked up once for the rows that share one. A failed lookup is kept as
  // an empty list, so it is not tried again for the next row.
  QHash<QString, QStringList> columns;
  for (const QVariantList& r : db.rows(sql, params)) {
    const HistoryEntry e = EntryOf(r);
    if (!columns.contains(e.table)) {
      try {
        columns.insert(e.table, db.columns(e.table));
      } catch (const Error&) {
        columns.insert(e.table, {});  // an event table removed since
      }
    }
    QVariantList row = r.mid(0, 11);
    row.append(ChangeLines(e, columns.value(e.table)).join(QStringLiteral("；")));
    out.append(row);
  }
  return out;
}

UndoOutcome UndoEntry(Database& db, qint64 number, const QDate& today) {
  // The returns before commit() leave the transaction uncommitted, so a refused undo keeps
  // nothing.
  Transaction tx(db);
  const HistoryEntry e = ReadHistoryEntry(db, number);
  bool ok = false;
  // A list of keys such as "1-3,7" is no number and leaves `ok` false.
  const qint64 key = e.record.toLongLong(&ok);
  if (e.number == 0 || e.count != 1 || !ok || !KeepsHistory(e.table) || !db.tables().contains(e.table)) return UndoOutcome::NotUndoable;
  // Declared after `tx` and so destroyed before it: on an early return the old note is put back
  // while the transaction is still there.
  HistoryNote note(db, QStringLiteral("撤销第%1条").arg(number));
  if (e.operation == kChange) {
    QVariantMap values = e.before;
    // KeepChange leaves 更新时间 out of a change, so `before` has no value for it; the undo is a save
    // of its own and gets today's date.
    if (db.columns(e.table).contains(kStamp)) values.insert(kStamp, StoredDate(today));
    // `after` names the changed columns, and the record must still hold those values. A column
    // changed later that is not among them is not compared.
    if (!db.updateRow(e.table, key, values, e.after)) return UndoOutcome::ChangedSince;
  } else if (e.operation == kAdd) {
    if (!db.deleteRow(e.table, key, e.after)) return UndoOutcome::ChangedSince;
  } else if (e.operation == kDelete) {
    // A table that numbers its records takes the number back; 户表 and 社组 are given a new one.
    QVariantMap values = e.before;
    for (const Database::Column& c : db.catalogue(e.table)) {
      if (c.kind != Database::ColumnKind::Key) continue;
      // RowValues is empty when no row has the key; anything found means the number is in use
      // again, and the caller is told so before an insert is tried.
      if (!RowValues(db, e.table, key).isEmpty()) return UndoOutcome::KeyTaken;
      values.insert(c.name, key);
    }
    db.insertRow(e.table, values);
  } else {
    return UndoOutcome::NotUndoable;
  }
  tx.commit();
  return UndoOutcome::Undone;
}

QString UndoOutcomeText(UndoOutcome outcome) {
  switch (outcome) {
    case UndoOutcome::Undone: return QStringLiteral("已撤销此修改。");
    case UndoOutcome::ChangedSince: return QStringLiteral("此记录在这次修改之后又被修改或删除过，无法撤销。请查看它较新的修改记录。");
    case UndoOutcome::KeyTaken: return QStringLiteral("这条记录的编号已被另一条记录使用，无法恢复。");
    // Leaves the switch for the return below, which also gives a text for a value outside the
    // enumerators.
    case UndoOutcome::NotUndoable: break;
  }
  return QStringLiteral("这条修改记录无法撤销（批量导入、升级或恢复的记录不能逐条撤销）。");
}
