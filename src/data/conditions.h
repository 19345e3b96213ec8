#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class Database;

// The conditions of a query, each on a column with its bound values, joined with AND. The windows say
// what they want (equal, compare, contains, one of, between, an age); data/ writes it as SQL, and the
// values a user typed are only ever bound.
class Conditions {
 public:
  enum class Compare { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
  // The comparison that a sign names ("=", "<>", "<", "<=", ">", ">="); none for any other text.
  static std::optional<Compare> compareOf(const QString& sign);

  // The column equals the text, trimmed, when the text is not empty (a text of blanks is not empty).
  void addEqual(const QString& column, const QString& text);
  void addCompare(const QString& column, Compare how, const QVariant& value);
  // The column holds the text anywhere; Latin letters match in either case, as the text columns compare.
  void addContains(const QString& column, const QString& text);
  // The column equals one of the values.
  void addIn(const QString& column, const QStringList& values);
  // The column lies between the two values, both included.
  void addBetween(const QString& column, const QVariant& from, const QVariant& to);
  // The person's age in whole years in `year`: that year minus the birth year of the identity number
  // in 身份证号 (characters 7 to 10 of an 18-digit number, 19 and characters 7 to 8 of a 15-digit one),
  // compared with `age`. A person whose number gives no birth year never meets it.
  void addAge(Compare how, int year, int age);

  bool isEmpty() const { return parts_.isEmpty(); }
  // For data/, in the database engine's words: " WHERE …" or nothing; the expression alone; the bound
  // values in their order.
  QString where(const Database& db) const;
  QString expression(const Database& db) const;
  QVariantList params() const;

 private:
  enum class Kind { Compare, Contains, In, Between, Age };
  struct Part {
    Kind kind;
    QString column;
    Compare how;
    QVariantList values;
  };

  QList<Part> parts_;
};
