#include "data/conditions.h"

#include "data/database.h"

void Conditions::addEqual(const QString& column, const QString& text) {
  if (!text.isEmpty()) add(QStringLiteral("%1 = ?").arg(quoted(column)), {text.trimmed()});
}
