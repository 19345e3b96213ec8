#include "data/households.h"

#include "data/database.h"

bool HouseholdExists(Database& db, const QString& number) {
  return db.value(QStringLiteral("SELECT count(*) FROM 户表 WHERE 户号 = ?"), {number}).toInt() > 0;
}

std::optional<QString> HouseholdGroup(Database& db, const QString& number) {
  const auto rows = db.rows(QStringLiteral("SELECT 社号 FROM 户表 WHERE 户号 = ? ORDER BY rowid LIMIT 1"), {number});
  if (rows.isEmpty()) return std::nullopt;
  return rows.first().value(0).toString();
}

void AddHousehold(Database& db, const QVariantList& values) {
  db.exec(QStringLiteral("INSERT INTO 户表 VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"), values);
}

void ChangeHousehold(Database& db, qint64 rowid, const QVariantList& values) {
  QVariantList params = values;
  // 户号 is never changed, and the head's 姓名 and 身份证号 follow the head's person record.
  params.removeAt(4);
  params.removeAt(3);
  params.removeAt(1);
  params.append(rowid);
  db.exec(QStringLiteral("UPDATE 户表 SET 社号 = ?, 门牌号 = ?, 土地证编号 = ?, 地亩数 = ?, "
                         "退耕还林 = ?, 林地数 = ?, 房屋产权证编号 = ?, 房屋结构 = ?, 房屋面积 = ?, 家庭属性 = ?, 家庭产业 = ?, "
                         "产业规模 = ? WHERE rowid = ?"),
          params);
}

void DeleteHousehold(Database& db, qint64 rowid) { db.exec(QStringLiteral("DELETE FROM 户表 WHERE rowid = ?"), {rowid}); }

void SetHouseholdHead(Database& db, const QString& group, const QString& number, const QString& name,
                      const QString& identity) {
  db.exec(QStringLiteral("UPDATE 户表 SET 姓名 = ?, 身份证号 = ? WHERE 社号 = ? AND 户号 = ?"), {name, identity, group, number});
}
