#pragma once

#include <optional>
#include <utility>

#include <QDate>
#include <QList>
#include <QString>

#include "data/conditions.h"

class Database;

// The village's cash book, table zj: income positive, spending negative. Amounts are computed in whole
// fen (1/100 yuan), each stored amount rounded to the fen, so that sums and the balance are exact.

// An amount as the user types it (digits with at most one decimal point and two decimals), in fen;
// throws Error naming the text otherwise.
qint64 AmountFen(const QString& text);
// An amount of fen as yuan in its shortest plain form: 30 gives "0.3", 10000 gives "100".
QString FenText(qint64 fen);

// The days of a view, both included; no period: every booking.
using LedgerPeriod = std::optional<std::pair<QDate, QDate>>;

// Income and spending (both positive), each absent when no booking counts in it.
struct LedgerTotals {
  std::optional<qint64> income, spending;
  qint64 balance() const { return income.value_or(0) - spending.value_or(0); }
};
LedgerTotals TotalsOf(Database& db, const LedgerPeriod& period = std::nullopt);

// The per-类型 sums of income (spending == false) or of spending, as positive fen, in the engine's order.
QList<std::pair<QString, qint64>> SumsByKind(Database& db, bool spending, const LedgerPeriod& period);

// The conditions that select the bookings of a view: kind 0 all, 1 income, 2 spending.
Conditions ViewCondition(int kind, const LedgerPeriod& period);

// Books an amount of fen (negative for spending) on the day. A spending is checked against the balance
// over all bookings in the same transaction, so that two PCs spending at once cannot overdraw it; a
// balance of exactly 0 is allowed. False, and nothing booked, when the spending is over the balance.
bool AddBooking(Database& db, qint64 fen, const QString& kind, const QString& remark, const QDate& day);
void DeleteBooking(Database& db, qint64 id);
