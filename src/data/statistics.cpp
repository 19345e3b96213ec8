#include "data/statistics.h"

#include <QSqlQuery>

#include "data/database.h"

QList<std::pair<QString, double>> CountByColumn(Database& db, const QString& table, const QString& column,
                                                const Conditions& conditions) {
  const QString c = quoted(column);
  QSqlQuery q = db.run(QStringLiteral("SELECT %1, count(%1) AS 记录数 FROM %2%3 GROUP BY %1").arg(c, quoted(table), conditions.where()),
                       conditions.params());
  QList<std::pair<QString, double>> out;
  while (q.next()) out.append({q.value(0).toString(), q.value(1).toDouble()});
  return out;
}

HouseholdTotals TotalHouseholds(Database& db, const Conditions& conditions) {
  QSqlQuery q = db.run(
      QStringLiteral("SELECT count(*), %1, %2, %3 FROM 户表%4")
          .arg(Database::sumSql(QStringLiteral("地亩数")), Database::sumSql(QStringLiteral("退耕还林")), Database::sumSql(QStringLiteral("林地数")), conditions.where()),
      conditions.params());
  HouseholdTotals t;
  if (q.next()) t = {q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()};
  return t;
}
