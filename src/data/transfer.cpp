#include "data/transfer.h"

#include "data/database.h"
#include "data/eventtables.h"

namespace {

void copyRows(Database& from, Database& to, const QString& table, const QStringList& columns) {
  QStringList names;
  for (const QString& c : columns) names.append(quoted(c));
  const std::unique_ptr<Statement> read =
      from.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(names.join(QStringLiteral(", ")), quoted(table), from.rowKey(table)));
  read->bind({});
  BulkInsert write(to, table, columns);
  QVariantList row;
  while (read->next()) {
    row.clear();
    for (int c = 0; c < columns.size(); ++c) row.append(read->value(c));
    write.add(row);
  }
  write.finish();
}

bool keyed(Database& db, const QString& table) {
  for (const Database::Column& c : db.catalogue(table))
    if (c.kind == Database::ColumnKind::Key) return true;
  return false;
}

}  // namespace

const QStringList& RecordTables() {
  static const QStringList tables = {QStringLiteral("社组"), QStringLiteral("户表"), QStringLiteral("人表"),
                                     QStringLiteral("zj"),   QStringLiteral("bwl"),  QStringLiteral("capital"),
                                     QStringLiteral("学年升级")};
  return tables;
}

void CopyRecords(Database& from, Database& to, const std::function<void(const QString&)>& progress) {
  QStringList tables;
  for (const QString& table : RecordTables()) {
    if (progress) progress(table);
    copyRows(from, to, table, to.columns(table));
    tables.append(table);
  }
  for (const QString& table : AllEventTables(from)) {
    if (progress) progress(table);
    QStringList columns = from.columns(table);
    columns.removeAll(QStringLiteral("编号"));
    const QString prefix = table.left(kHouseholdEvents.size());
    CreateEventTable(to, prefix, table.mid(prefix.size()), columns);
    copyRows(from, to, table, to.columns(table));
    tables.append(table);
  }
  for (const QString& table : tables)
    if (keyed(to, table)) to.engine().keepKeysAfter(table, from.engine().lastKey(table));
}
