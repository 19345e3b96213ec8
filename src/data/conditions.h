#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// The column contains the one bound text; Latin letters match in either case, as the text columns
// compare.
QString ContainsCondition(const QString& column);

// The conditions of a query: each an SQL expression over a table's columns with its bound values,
// joined with AND, each in its own parentheses. The values typed by a user are only ever bound.
struct Conditions {
  QStringList parts;
  QVariantList params;

  void add(const QString& sql, const QVariantList& values) {
    parts.append(QStringLiteral("(%1)").arg(sql));
    params += values;
  }
  // The column equals the text, trimmed, when the text is not empty (a text of blanks is not empty).
  void addEqual(const QString& column, const QString& text);
  // " WHERE …", or nothing when there is no condition.
  QString where() const { return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND ")); }
  // The expression alone, for a table data set; empty when there is no condition.
  QString expression() const { return parts.join(QStringLiteral(" AND ")); }
};
