#include "data/eventtables.h"

#include "data/database.h"

QStringList EventTables(Database& db, const QString& prefix) {
  QStringList out;
  const auto rows = db.rows(
      QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND substr(name, 1, length(?)) = ? "
                     "ORDER BY name"),
      {prefix, prefix});
  for (const QVariantList& r : rows) out.append(r.value(0).toString());
  return out;
}
