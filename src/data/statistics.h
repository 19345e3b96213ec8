#pragma once

#include <QList>
#include <QString>

#include "data/conditions.h"

class Database;

// For every value of the column among the rows of the table that meet the conditions: the value and
// how many of those rows hold a non-empty value there (so the rows without one form a group of 0), in
// the order the engine groups them. `column` comes from the program's own lists.
QList<std::pair<QString, double>> CountByColumn(Database& db, const QString& table, const QString& column,
                                                const Conditions& conditions);

// The households that meet the conditions: their number and the totals of their land, returned
// farmland and forest areas (an empty area counts as 0).
struct HouseholdTotals {
  int count = 0;
  double land = 0, farmland = 0, forest = 0;
};
HouseholdTotals TotalHouseholds(Database& db, const Conditions& conditions);

// The column of the township's view that names each row's village; a statistic by group counts by it
// there (a group's number means nothing across villages).
inline const QString kVillageColumn = QStringLiteral("村");
bool CountsByVillage(Database& db, const QString& table);
