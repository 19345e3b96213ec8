/*
 * Keeps the cash book by turning typed amounts into whole fen, storing them in zj as yuan and
 * summing them back in fen through fenSql. ViewCondition builds the filter that both TotalsOf and
 * SumsByKind use, so a view's totals and its sums by kind cover the same bookings. AddBooking
 * takes the balance from TotalsOf over every period before it lets a spending in.
 */
#include "data/ledger.h"

#include <QRegularExpression>
#include <QVariantList>

#include "data/convert.h"
#include "data/database.h"
#include "data/error.h"

qint64 AmountFen(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(\\d*)(?:\\.(\\d{0,2}))?$"));
  const QString t = text.trimmed();
  const auto m = form.match(t);
  // At most twelve digits of yuan: far beyond any village's cash, and exact in a double.
  if (t.isEmpty() || !m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()) || m.captured(1).size() > 12)
    throw Error(QStringLiteral("金额“%1”不是有效的数字：请填写元数，最多两位小数，例如 1250 或 86.5。").arg(text));
  // Padding to two places makes the decimals fen: "86.5" gives "50" and so 8650, "86" gives "00",
  // and ".05" gives 5 with the empty yuan part read as 0.
  const QString decimals = (m.captured(2) + QStringLiteral("00")).left(2);
  return m.captured(1).toLongLong() * 100 + decimals.toLongLong();
}

QString FenText(qint64 fen) {
  const bool negative = fen < 0;
  const qint64 f = negative ? -fen : fen;
  QString text = QString::number(f / 100);
  if (const qint64 cents = f % 100; cents != 0) {
    text += QLatin1Char('.') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
    // The cents are not 0 here, so at most one zero can trail: 1250 becomes "12.5", while 1205
    // keeps "12.05".
    if (text.endsWith(QLatin1Char('0'))) text.chop(1);
  }
  return negative ? QLatin1Char('-') + text : text;
}

// A booking of exactly 0 meets neither kind 1 nor kind 2 and shows up only under kind 0.
Conditions ViewCondition(int kind, const LedgerPeriod& period) {
  Conditions c;
  if (kind == 1) c.addCompare(QStringLiteral("金额"), Conditions::Compare::Greater, 0);
  if (kind == 2) c.addCompare(QStringLiteral("金额"), Conditions::Compare::Less, 0);
  if (period) c.addBetween(QStringLiteral("时间"), StoredDate(period->first), StoredDate(period->second));
  return c;
}

LedgerTotals TotalsOf(Database& db, const LedgerPeriod& period) {
  // Both sums in one pass over the bookings.
  const Conditions c = ViewCondition(0, period);
  // Without an ELSE the other sign yields NULL, and a sum over nothing but NULL is NULL; that is
  // how a total stays absent rather than 0.
  const QList<QVariantList> rows = db.rows(
      QStringLiteral("SELECT sum(CASE WHEN 金额 > 0 THEN %1 END), sum(CASE WHEN 金额 < 0 THEN %1 END) FROM zj%2").arg(db.fenSql(QStringLiteral("金额")), c.where(db)), c.params());
  LedgerTotals t;
  const QVariantList sums = rows.value(0);
  if (!sums.value(0).isNull()) t.income = sums.value(0).toLongLong();
  if (!sums.value(1).isNull()) t.spending = -sums.value(1).toLongLong();
  return t;
}

QList<std::pair<QString, qint64>> SumsByKind(Database& db, bool spending, const LedgerPeriod& period) {
  const Conditions c = ViewCondition(spending ? 2 : 1, period);
  QList<std::pair<QString, qint64>> out;
  // NULLS FIRST fixes where bookings without a 类型 stand; their NULL comes out as empty text.
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT 类型, sum(%1) FROM zj%2 GROUP BY 类型 ORDER BY 类型 NULLS FIRST").arg(db.fenSql(QStringLiteral("金额")), c.where(db)), c.params()))
    out.append({r.value(0).toString(), spending ? -r.value(1).toLongLong() : r.value(1).toLongLong()});
  return out;
}

bool AddBooking(Database& db, qint64 fen, const QString& kind, const QString& remark, const QDate& day) {
  Transaction tx(db);
  // The lock must precede reading the balance, or two PCs could both pass the check on the same
  // money. With a balance of 5000 fen, -5000 is booked and -5001 refused; income skips the check.
  db.lockForCheck(QStringLiteral("zj"));
  if (fen < 0 && TotalsOf(db).balance() + fen < 0) return false;
  db.insertRow(QStringLiteral("zj"), {{QStringLiteral("金额"), double(fen) / 100.0},
                                      {QStringLiteral("类型"), kind},
                                      {QStringLiteral("备注"), remark},
                                      {QStringLiteral("时间"), StoredDate(day)}});
  tx.commit();
  return true;
}

void DeleteBooking(Database& db, qint64 id) { db.deleteRow(QStringLiteral("zj"), id); }
