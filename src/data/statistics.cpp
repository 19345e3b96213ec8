/*
 * Computes statistics inside the database with aggregate queries and hands back plain values. The
 * conditions supply both the WHERE text and its parameters, which must come from the same object
 * to match.
 */
#include "data/statistics.h"

#include "data/database.h"

QList<std::pair<QString, double>> CountByColumn(Database& db, const QString& table, const QString& column,
                                                const Conditions& conditions) {
  const QString c = quoted(column);
  QList<std::pair<QString, double>> out;
  // For the values A, A and NULL this gives NULL's group first with 0, then A with 2, as count of
  // a column skips NULL.
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT %1, count(%1) AS 记录数 FROM %2%3 GROUP BY %1 ORDER BY %1 NULLS FIRST").arg(c, quoted(table), conditions.where(db)),
                                       conditions.params()))
    out.append({r.value(0).toString(), r.value(1).toDouble()});
  return out;
}

HouseholdTotals TotalHouseholds(Database& db, const Conditions& conditions) {
  // An aggregate without GROUP BY gives one row even when no household matches. The order of the
  // sums must follow the fields of HouseholdTotals.
  const QVariantList r = db.rows(QStringLiteral("SELECT count(*), %1, %2, %3 FROM 户表%4")
                                    .arg(db.sumSql(QStringLiteral("地亩数")), db.sumSql(QStringLiteral("退耕还林")),
                                         db.sumSql(QStringLiteral("林地数")), conditions.where(db)),
                                conditions.params())
                            .value(0);
  return {r.value(0).toInt(), r.value(1).toDouble(), r.value(2).toDouble(), r.value(3).toDouble()};
}

// Only the first column is looked at; a table without columns gives false.
bool CountsByVillage(Database& db, const QString& table) { return db.columns(table).value(0) == kVillageColumn; }
