#include "data/conditions.h"

#include "data/database.h"

QString ContainsCondition(const QString& column) {
  return QStringLiteral("instr(lower(%1), lower(?)) > 0").arg(quoted(column));
}

void Conditions::addEqual(const QString& column, const QString& text) {
  if (!text.isEmpty()) add(QStringLiteral("%1 = ?").arg(quoted(column)), {text.trimmed()});
}
