#pragma once

#include <optional>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

class Database;

// Table 户表: households, one row each, the household number 户号 unique by the check on adding.
bool HouseholdExists(Database& db, const QString& number);
// The group (社号) of the first household with that number; none when there is no such household.
// Inside a transaction, with `lock`, the household can then be neither changed nor deleted by another
// PC until the transaction ends.
std::optional<QString> HouseholdGroup(Database& db, const QString& number, bool lock = false);
// The fifteen values in table order; false, and nothing added, when a household has that 户号 already
// (also one that another PC added a moment before).
bool AddHousehold(Database& db, const QVariantList& values);
// Every column but 户号 and the head's 姓名 and 身份证号, from the fifteen values in table order: a
// household keeps its number, and its head is changed through the person record. Only while the row
// holds the values it was loaded with (`loaded`, field by field): false, and nothing changed, when
// another PC changed or deleted it meanwhile.
bool ChangeHousehold(Database& db, qint64 key, const QVariantList& values, const QVariantMap& loaded);
bool DeleteHousehold(Database& db, qint64 key, const QVariantMap& loaded);
// The head's name and identity number in the household's own record.
void SetHouseholdHead(Database& db, const QString& group, const QString& number, const QString& name,
                      const QString& identity);
