/*
 * Moves a register's records between two databases, compares them, empties them, and tells whether
 * a server transaction committed. RecordTables is the shared list behind copying, comparing and
 * clearing, and the event tables are looked up in the database at hand. CopyRecords and
 * CopyHistory both pass their rows through CopyRows, then carry over the key counters.
 */
#include "data/transfer.h"

#include "data/database.h"
#include "data/eventtables.h"
#include "data/history.h"

void CopyRows(Database& from, Database& to, const QString& table, const QStringList& columns, const QString& where, const QVariantList& params) {
  QStringList names;
  for (const QString& c : columns) names.append(quoted(c));
  // The same column list shapes the SELECT and the INSERT, so value c of a row lands in column c.
  // `where` goes in as it stands and must bring its own WHERE keyword, with `params` filling its
  // placeholders.
  const std::unique_ptr<Statement> read = from.prepare(
      QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY %4").arg(names.join(QStringLiteral(", ")), quoted(table), where, from.rowKey(table)));
  read->bind(params);
  BulkInsert write(to, table, columns);
  QVariantList row;
  while (read->next()) {
    row.clear();
    for (int c = 0; c < columns.size(); ++c) row.append(read->value(c));
    write.add(row);
  }
  write.finish();
}

namespace {

bool keyed(Database& db, const QString& table) {
  for (const Database::Column& c : db.catalogue(table))
    if (c.kind == Database::ColumnKind::Key) return true;
  return false;
}

// The value as the comparison sees it: none, a number of a number column, or the text.
QString canonical(const QVariant& v, Database::ColumnKind kind) {
  // The marker keeps a missing value apart from an empty text. A QString inside a QVariant can be
  // null while the variant is not, hence the second test.
  if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())) return QStringLiteral("\u0001");
  if (kind == Database::ColumnKind::Key) return QString::number(v.toLongLong());
  // 17 significant digits tell any two different doubles apart, while 1 and 1.0 both become "1",
  // whatever type each database returned.
  if (kind == Database::ColumnKind::Number) return QString::number(v.toDouble(), 'g', 17);
  return v.toString();
}

}  // namespace

QString RecordsDifference(Database& file, Database& village) {
  for (const QString& table : RecordTables() + AllEventTables(file)) {
    const QList<Database::Column> columns = village.catalogue(table);
    QStringList names;
    for (const Database::Column& c : columns) names.append(quoted(c.name));
    const QString select = QStringLiteral("SELECT %1 FROM %2 ORDER BY ").arg(names.join(QStringLiteral(", ")), quoted(table));
    // Both sides read the same columns, each ordered by its own row key, because rows are paired
    // by position alone.
    const std::unique_ptr<Statement> a = file.prepare(select + file.rowKey(table)), b = village.prepare(select + village.rowKey(table));
    a->bind({});
    b->bind({});
    for (qint64 row = 1;; ++row) {
      const bool more = a->next();
      // Both statements step once per round, so a side that ends early shows up here as a
      // differing row count.
      if (more != b->next()) return QStringLiteral("表“%1”的行数不同").arg(table);
      if (!more) break;
      for (int c = 0; c < columns.size(); ++c)
        if (canonical(a->value(c), columns.at(c).kind) != canonical(b->value(c), columns.at(c).kind))
          return QStringLiteral("表“%1”第%2行的“%3”不同").arg(table, QString::number(row), columns.at(c).name);
    }
  }
  return QString();
}

const QStringList& RecordTables() {
  // A table added here is copied, compared and cleared with the others.
  static const QStringList tables = {QStringLiteral("社组"), QStringLiteral("户表"), QStringLiteral("人表"),
                                     QStringLiteral("zj"),   QStringLiteral("bwl"),  QStringLiteral("capital"),
                                     QStringLiteral("学年升级")};
  return tables;
}

void CopyRecords(Database& from, Database& to, const std::function<void(const QString&)>& progress) {
  QStringList tables;
  for (const QString& table : RecordTables()) {
    if (progress) progress(table);
    CopyRows(from, to, table, to.columns(table));
    tables.append(table);
  }
  for (const QString& table : AllEventTables(from)) {
    if (progress) progress(table);
    QStringList columns = from.columns(table);
    columns.removeAll(QStringLiteral("编号"));
    // The prefix is cut at the length of kHouseholdEvents for every event table, so the prefixes
    // of both families must be equally long.
    const QString prefix = table.left(kHouseholdEvents.size());
    CreateEventTable(to, prefix, table.mid(prefix.size()), columns);
    CopyRows(from, to, table, to.columns(table));
    tables.append(table);
  }
  // Counters are set once all rows are in. If `from` gave 10 numbers and row 10 was deleted, the
  // copied rows end at 9, yet 10 must not be given again.
  for (const QString& table : tables)
    if (keyed(to, table)) to.engine().keepKeysAfter(table, from.engine().lastKey(table));
}

void CopyHistory(Database& from, Database& to) {
  if (!from.tables().contains(kHistoryTable)) return;
  CopyRows(from, to, kHistoryTable, to.columns(kHistoryTable));
  to.engine().keepKeysAfter(kHistoryTable, from.engine().lastKey(kHistoryTable));
}

void ClearRecords(Database& db) {
  for (const QString& table : RecordTables()) db.exec(QStringLiteral("DELETE FROM %1").arg(quoted(table)));
  // Event tables are dropped rather than emptied because CopyRecords creates them anew.
  for (const QString& table : AllEventTables(db)) DropEventTable(db, table.left(kHouseholdEvents.size()), table);
  if (db.checksLogin()) db.exec(QStringLiteral("DELETE FROM 照片"));
}

QString TransactionNumber(Database& db) { return db.value(QStringLiteral("SELECT CAST(txid_current() AS text)")).toString(); }

std::optional<bool> TransactionCommitted(Database& db, const QString& number) {
  bool ok = false;
  // Text that is not a whole number, such as "12a", gives none here instead of failing in the
  // server's CAST.
  number.toLongLong(&ok);
  if (!ok || !db.checksLogin()) return std::nullopt;
  const QVariant status = db.value(QStringLiteral("SELECT txid_status(CAST(? AS bigint))"), {number});
  if (status.isNull() || status.toString().isEmpty()) return std::nullopt;
  // Any status other than committed gives false, including that of a transaction still in
  // progress, so ask once it has ended.
  return status.toString() == QStringLiteral("committed");
}
