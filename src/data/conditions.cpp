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

void Conditions::addEqual(const QString& column, const QString& text) {
  if (!text.isEmpty()) addCompare(column, Compare::Equal, text.trimmed());
}

void Conditions::addCompare(const QString& column, Compare how, const QVariant& value) { parts_.append({Kind::Compare, column, how, {value}}); }

void Conditions::addContains(const QString& column, const QString& text) { parts_.append({Kind::Contains, column, Compare::Equal, {text}}); }

void Conditions::addIn(const QString& column, const QStringList& values) {
  QVariantList bound;
  for (const QString& v : values) bound.append(v);
  parts_.append({Kind::In, column, Compare::Equal, bound});
}

void Conditions::addBetween(const QString& column, const QVariant& from, const QVariant& to) {
  parts_.append({Kind::Between, column, Compare::Equal, {from, to}});
}

void Conditions::addAge(Compare how, int year, int age) { parts_.append({Kind::Age, QString(), how, {year, age}}); }

QString Conditions::expression(const Database& db) const {
  QStringList sql;
  for (const Part& p : parts_) {
    const QString column = quoted(p.column);
    switch (p.kind) {
      case Kind::Compare: sql.append(QStringLiteral("%1 %2 ?").arg(column, QLatin1String(sign(p.how)))); break;
      case Kind::Contains: sql.append(db.containsSql(p.column)); break;
      case Kind::In:
        sql.append(QStringLiteral("%1 IN (%2)").arg(column, QStringList(p.values.size(), QStringLiteral("?")).join(QStringLiteral(", "))));
        break;
      case Kind::Between: sql.append(QStringLiteral("%1 BETWEEN ? AND ?").arg(column)); break;
      case Kind::Age: sql.append(db.ageSql(QLatin1String(sign(p.how)))); break;
    }
    sql.last() = QStringLiteral("(%1)").arg(sql.last());
  }
  return sql.join(QStringLiteral(" AND "));
}

QVariantList Conditions::params() const {
  QVariantList out;
  for (const Part& p : parts_) out += p.values;
  return out;
}

QString Conditions::where(const Database& db) const {
  return parts_.isEmpty() ? QString() : QStringLiteral(" WHERE ") + expression(db);
}
