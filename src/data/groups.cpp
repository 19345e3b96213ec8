/*
 * Lists, adds and deletes rows of 社组, the add testing for the name and inserting it in one
 * transaction.
 */
#include "data/groups.h"

#include "data/database.h"

QStringList GroupNames(Database& db) {
  QStringList out;
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT 名称 FROM 社组"))) out.append(r.value(0).toString());
  return out;
}

bool GroupExists(Database& db, const QString& trimmedName) {
  return db.value(QStringLiteral("SELECT count(*) FROM 社组 WHERE 名称 = ?"), {trimmedName}).toInt() > 0;
}

bool AddGroup(Database& db, const QString& name) {
  Transaction tx(db);
  // Comes before the test, so that no other PC adds the name between it and the insert.
  db.lockForCheck(QStringLiteral("社组"));
  if (GroupExists(db, name.trimmed())) return false;
  db.insertRow(QStringLiteral("社组"), {{QStringLiteral("名称"), name}});
  tx.commit();
  return true;
}

void DeleteGroup(Database& db, qint64 key) {
  db.deleteRow(QStringLiteral("社组"), key);
}
