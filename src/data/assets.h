#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>

class Database;

// The fixed-asset register, table capital. The fourteen columns the windows write, each with the label
// of its entry field and the name of that field.
struct AssetField {
  QString column;
  QString label;
  QString edit;
};
const QList<AssetField>& AssetFields();

// The values of the fourteen fields' texts (in AssetFields order), trimmed and converted to their
// columns' types: dates as yyyy-m-d, yyyy/m/d or yyyy.m.d, numbers in plain form; an empty number or
// date is no value. Throws Error naming the field and the text that cannot be converted.
QVariantMap AssetValues(const QStringList& texts);

// Adds an asset; gives its 固定资产编号.
qint64 AddAsset(Database& db, const QVariantMap& values);
// Only while the asset's row holds the values it was loaded with (`loaded`, field by field): false, and
// nothing written, when another PC changed or deleted it meanwhile.
bool UpdateAsset(Database& db, qint64 id, const QVariantMap& values, const QVariantMap& loaded);
bool DeleteAsset(Database& db, qint64 id, const QVariantMap& loaded);
