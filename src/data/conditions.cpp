/*
 * Collects query conditions as parts and turns them into SQL text with placeholders and a separate
 * list of values. expression() and params() both walk the parts from first to last, and the engine
 * binds by position. So each kind must write as many placeholders as it holds values, in the same
 * order.
 */
#include "data/conditions.h"

#include "data/database.h"

namespace {

// Also the table that compareOf searches in reverse, so a sign is spelled in one place.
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
  // The test comes before the trimming: a text of two blanks adds a condition that the column
  // equals the empty text.
  if (!text.isEmpty()) addCompare(column, Compare::Equal, text.trimmed());
}

void Conditions::addCompare(const QString& column, Compare how, const QVariant& value) { parts_.append({Kind::Compare, column, how, {value}}); }

// The comparison is a filler here, as in the other kinds that expression() writes without a sign.
void Conditions::addContains(const QString& column, const QString& text) { parts_.append({Kind::Contains, column, Compare::Equal, {text}}); }

void Conditions::addIn(const QString& column, const QStringList& values) {
  QVariantList bound;
  for (const QString& v : values) bound.append(v);
  parts_.append({Kind::In, column, Compare::Equal, bound});
}

void Conditions::addBetween(const QString& column, const QVariant& from, const QVariant& to) {
  parts_.append({Kind::Between, column, Compare::Equal, {from, to}});
}

// Year before age, as the SQL has its placeholders: the year opens the subtraction and the age
// closes the comparison.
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
      case Kind::Age: {
        // The birth year of an 18-digit number, or 19 and the two digits of a 15-digit one.
        const QString year18 = QStringLiteral("substr(身份证号, 7, 4)"), year15 = QStringLiteral("substr(身份证号, 7, 2)");
        // CASE tests the digits before the CAST that needs them. For the year 2024, a birth year
        // of 1960 gives 64, and the "65" of a 15-digit number gives 1900 + 65 and so 59. Any other
        // number falls through to NULL, and no comparison with NULL is true, not even <>.
        sql.append(QStringLiteral("CAST(? AS INTEGER) - CASE WHEN length(身份证号) = 18 AND %1 THEN CAST(%2 AS INTEGER) "
                                  "WHEN length(身份证号) = 15 AND %3 THEN 1900 + CAST(%4 AS INTEGER) END %5 CAST(? AS INTEGER)")
                       .arg(db.digitsSql(year18, 4), year18, db.digitsSql(year15, 2), year15, QLatin1String(sign(p.how))));
        break;
      }
    }
    // The brackets keep operators inside a condition, such as the AND of BETWEEN, apart from the
    // AND that joins the conditions.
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
  // Without conditions the keyword must go too, since a bare WHERE is no valid SQL.
  return parts_.isEmpty() ? QString() : QStringLiteral(" WHERE ") + expression(db);
}
