#include "data/households.h"

#include "data/database.h"

bool HouseholdExists(Database& db, const QString& number) {
  return db.value(QStringLiteral("SELECT count(*) FROM 户表 WHERE 户号 = ?"), {number}).toInt() > 0;
}

std::optional<QString> HouseholdGroup(Database& db, const QString& number) {
  const auto rows = db.rows(QStringLiteral("SELECT 社号 FROM 户表 WHERE 户号 = ? ORDER BY %1 LIMIT 1").arg(db.rowKey(QStringLiteral("户表"))), {number});
  if (rows.isEmpty()) return std::nullopt;
  return rows.first().value(0).toString();
}

bool AddHousehold(Database& db, const QVariantList& values) {
  // The check and the insert in one transaction, which holds the write lock from its start: a second PC
  // adding the same number at the same moment finds this one's row.
  Transaction tx(db);
  db.lockForCheck(QStringLiteral("户表"));
  if (HouseholdExists(db, values.value(1).toString())) return false;
  db.exec(QStringLiteral("INSERT INTO 户表 VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"), values);
  tx.commit();
  return true;
}

bool ChangeHousehold(Database& db, qint64 key, const QVariantList& values, const QVariantMap& loaded) {
  static const QStringList columns = {"社号", "户号", "门牌号", "姓名", "身份证号", "土地证编号", "地亩数", "退耕还林", "林地数",
                                      "房屋产权证编号", "房屋结构", "房屋面积", "家庭属性", "家庭产业", "产业规模"};
  QVariantMap changed;
  for (int i = 0; i < columns.size(); ++i) changed.insert(columns.at(i), values.value(i));
  // 户号 is never changed, and the head's 姓名 and 身份证号 follow the head's person record.
  for (const char* kept : {"户号", "姓名", "身份证号"}) changed.remove(QString::fromUtf8(kept));
  return db.updateRow(QStringLiteral("户表"), key, changed, loaded);
}

bool DeleteHousehold(Database& db, qint64 key, const QVariantMap& loaded) {
  return db.deleteRow(QStringLiteral("户表"), key, loaded);
}

void SetHouseholdHead(Database& db, const QString& group, const QString& number, const QString& name,
                      const QString& identity) {
  db.exec(QStringLiteral("UPDATE 户表 SET 姓名 = ?, 身份证号 = ? WHERE 社号 = ? AND 户号 = ?"), {name, identity, group, number});
}
