#include "data/households.h"

#include "data/database.h"
#include "data/identity.h"
#include "data/schema.h"

bool HouseholdExists(Database& db, const QString& number) {
  return db.value(QStringLiteral("SELECT count(*) FROM 户表 WHERE 户号 = ?"), {number}).toInt() > 0;
}

std::optional<QString> HouseholdGroup(Database& db, const QString& number, bool lock) {
  const auto rows = db.rows(QStringLiteral("SELECT 社号 FROM 户表 WHERE 户号 = ? ORDER BY %1 LIMIT 1%2")
                                .arg(db.rowKey(QStringLiteral("户表")), lock ? db.engine().rowLockSql() : QString()),
                            {number});
  if (rows.isEmpty()) return std::nullopt;
  return rows.first().value(0).toString();
}

namespace {

// The values by column name, 户号 and the head's 身份证号 by the one rule of numbers.
QVariantMap byColumn(const QVariantList& values) {
  QVariantMap out;
  for (int i = 0; i < HouseholdColumns().size(); ++i) out.insert(HouseholdColumns().at(i), values.value(i));
  for (const QString& number : {QStringLiteral("户号"), QStringLiteral("身份证号")})
    if (!out.value(number).isNull()) out[number] = StoredNumber(out.value(number).toString());
  return out;
}

}  // namespace

bool AddHousehold(Database& db, const QVariantList& values) {
  const QVariantMap row = byColumn(values);
  // The check and the insert in one transaction, which holds the write lock from its start: a second PC
  // adding the same number at the same moment finds this one's row.
  Transaction tx(db);
  db.lockForCheck(QStringLiteral("户表"));
  if (HouseholdExists(db, row.value(QStringLiteral("户号")).toString())) return false;
  db.insertRow(QStringLiteral("户表"), row);
  tx.commit();
  return true;
}

bool ChangeHousehold(Database& db, qint64 key, const QVariantList& values, const QVariantMap& loaded) {
  QVariantMap changed = byColumn(values);
  // 户号 is never changed, and the head's 姓名 and 身份证号 follow the head's person record.
  for (const char* kept : {"户号", "姓名", "身份证号"}) changed.remove(QString::fromUtf8(kept));
  return db.updateRow(QStringLiteral("户表"), key, changed, loaded);
}

bool DeleteHousehold(Database& db, qint64 key, const QVariantMap& loaded) {
  return db.deleteRow(QStringLiteral("户表"), key, loaded);
}

void SetHouseholdHead(Database& db, const QString& group, const QString& number, const QString& name,
                      const QString& identity) {
  const QVariantMap head = {{QStringLiteral("姓名"), name}, {QStringLiteral("身份证号"), StoredNumber(identity)}};
  // Row by row, so that each household's change is kept in the history.
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT %1 FROM 户表 WHERE 社号 = ? AND 户号 = ?").arg(db.rowKey(QStringLiteral("户表"))),
                                       {group, StoredNumber(number)}))
    db.updateRow(QStringLiteral("户表"), r.value(0).toLongLong(), head);
}
