#include "data/conditions.h"

#include "data/database.h"

namespace {

const char* sign(Conditions::Compare how) {
  switch (how) {
    case Conditions::Compare::Equal: return "=";
    case Conditions::Compare::NotEqual: return "<>";
    case Conditions::Compare::Less: return "<";
    case Conditions::Compare::LessOrEqual: return "<=";
    case Conditions::Compare::Greater: return ">";
    case Conditions::Compare::GreaterOrEqual: return ">=";
  }
  return "=";
}

}  // namespace

std::optional<Conditions::Compare> Conditions::compareOf(const QString& text) {
  for (Compare how : {Compare::Equal, Compare::NotEqual, Compare::Less, Compare::LessOrEqual, Compare::Greater, Compare::GreaterOrEqual})
    if (text == QLatin1String(sign(how))) return how;
  return std::nullopt;
}

void Conditions::add(const QString& sql, const QVariantList& values) {
  parts_.append(QStringLiteral("(%1)").arg(sql));
  params_ += values;
}

void Conditions::addEqual(const QString& column, const QString& text) {
  if (!text.isEmpty()) add(QStringLiteral("%1 = ?").arg(quoted(column)), {text.trimmed()});
}

void Conditions::addCompare(const QString& column, Compare how, const QVariant& value) {
  add(QStringLiteral("%1 %2 ?").arg(quoted(column), QLatin1String(sign(how))), {value});
}

void Conditions::addContains(const QString& column, const QString& text) {
  add(Database::containsSql(column), {text});
}

void Conditions::addIn(const QString& column, const QStringList& values) {
  QVariantList bound;
  for (const QString& v : values) bound.append(v);
  add(QStringLiteral("%1 IN (%2)").arg(quoted(column), QStringList(values.size(), QStringLiteral("?")).join(QStringLiteral(", "))), bound);
}

void Conditions::addBetween(const QString& column, const QVariant& from, const QVariant& to) {
  add(QStringLiteral("%1 BETWEEN ? AND ?").arg(quoted(column)), {from, to});
}

void Conditions::addAge(Compare how, int year, int age) {
  add(Database::ageSql(QLatin1String(sign(how))), {year, age});
}

QString Conditions::where() const { return parts_.isEmpty() ? QString() : QStringLiteral(" WHERE ") + expression(); }
