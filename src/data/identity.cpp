/*
 * Checks resident identity numbers and brings typed numbers into one comparable form.
 * IdentityProblem and ReadIdentity both run Read and take one half of its result, the sentence or
 * the facts, so they cannot disagree; IdentitySexProblem builds on ReadIdentity. Read strips
 * nothing, so a number with a blank around it fails there unless it went through StoredNumber
 * first. NumberKey and PackedDigits serve comparison only, and no state is kept between calls.
 */
#include "data/identity.h"

#include <algorithm>

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The reading of a number: its facts, or what is wrong with it.
struct Reading {
  IdentityFacts facts;
  QString problem;
};

// The checks stop at the first problem and their order matters: the length makes the fixed
// positions readable, the digit check makes the arithmetic on characters valid, and only then are
// the date and check character computed.
Reading Read(QStringView number, const QDate& today) {
  const int size = int(number.size());
  if (size != 18 && size != 15)
    return {{}, QStringLiteral("身份证号应为18位（旧证为15位），现为%1位。").arg(size)};
  for (int i = 0; i < size; ++i) {
    const QChar c = number.at(i);
    if (IsDigit(c)) continue;
    if (size == 18 && i == 17) {
      if (c == QLatin1Char('X') || c == QLatin1Char('x')) continue;
      return {{}, QStringLiteral("身份证号第18位“%1”应为数字或X。").arg(c)};
    }
    return {{}, QStringLiteral("身份证号第%1位“%2”不是数字。").arg(i + 1).arg(c)};
  }
  auto digits = [&](int from, int count) {
    int v = 0;
    for (int i = from; i < from + count; ++i) v = v * 10 + (number.at(i).unicode() - '0');
    return v;
  };
  const QDate birth = size == 18 ? QDate(digits(6, 4), digits(10, 2), digits(12, 2)) : QDate(1900 + digits(6, 2), digits(8, 2), digits(10, 2));
  if (!birth.isValid()) {
    const QString written = size == 18 ? number.mid(6, 8).toString() : QStringLiteral("19") + number.mid(6, 6).toString();
    return {{}, QStringLiteral("身份证号中的出生日期“%1”不是真实的日期。").arg(written)};
  }
  if (birth > today)
    return {{}, QStringLiteral("身份证号中的出生日期%1晚于今天。").arg(birth.toString(QStringLiteral("yyyy-MM-dd")))};
  if (size == 18) {
    const QChar expected = IdentityCheckCharacter(number);
    if (number.at(17).toUpper() != expected)
      return {{}, QStringLiteral("身份证号校验位不正确：第18位应为“%1”，现为“%2”。").arg(expected).arg(number.at(17))};
  }
  // Counted from 0, so 16 and 14 are the 17th and 15th characters; neither can be the X, which is
  // accepted at index 17 alone.
  const int sexDigit = number.at(size == 18 ? 16 : 14).unicode() - '0';
  return {{birth, sexDigit % 2 ? QStringLiteral("男") : QStringLiteral("女")}, {}};
}

}  // namespace

// Needs at least 17 characters, all digits, and checks neither. The weighted sum modulo 11 indexes
// the string: a sum of 167 leaves 2 and gives X.
QChar IdentityCheckCharacter(QStringView digits) {
  static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (digits.at(i).unicode() - '0') * weights[i];
  return QLatin1Char("10X98765432"[sum % 11]);
}

QString IdentityProblem(const QString& number, const QDate& today) { return Read(number, today).problem; }

std::optional<IdentityFacts> ReadIdentity(const QString& number, const QDate& today) {
  Reading r = Read(number, today);
  if (!r.problem.isEmpty()) return std::nullopt;
  return r.facts;
}

QString IdentitySexProblem(const QString& number, const QString& sex, const QDate& today) {
  const std::optional<IdentityFacts> facts = ReadIdentity(number, today);
  if (!facts || sex.isEmpty() || facts->sex == sex) return {};
  return QStringLiteral("身份证号表明性别为%1，与性别“%2”不符。").arg(facts->sex, sex);
}

int AgeOn(const QDate& birth, const QDate& today) {
  int age = today.year() - birth.year();
  // Someone born on 29 February turns a year older on 1 March in a common year: born 2000-02-29,
  // the age on 2023-02-28 is 22.
  if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) --age;
  return age;
}

QString StoredNumber(const QString& text) {
  // Most numbers are plain already: printable ASCII with no blank at either end.
  const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
  if (plain) return text;
  QString out;
  out.reserve(text.size());
  // Trimming comes last, so a blank that stood behind a zero-width character at either end goes
  // too. Blanks inside the text stay.
  for (QChar c : text) {
    const char16_t u = c.unicode();
    // Zero-width characters and the byte-order mark are nothing to see, wherever they are.
    if (u == 0x200B || u == 0x200C || u == 0x200D || u == 0x2060 || u == 0xFEFF) continue;
    // Full-width ASCII (digits and letters typed with a Chinese input method) as its half-width twin.
    if (u >= 0xFF01 && u <= 0xFF5E) out += QChar(char16_t(u - 0xFEE0));
    else out += c;
  }
  // Blanks of every kind: ASCII, the no-break space, the ideographic space.
  return out.trimmed();
}

QString NumberKey(const QString& text) { return StoredNumber(text).toUpper(); }

std::optional<quint64> PackedDigits(QByteArrayView text, bool lastMayBeX) {
  // Eighteen characters stay below 2 × 11^18, about 1.1 × 10^19, which fits 64 bits; a nineteenth
  // could overflow.
  if (text.size() > 18) return std::nullopt;
  quint64 n = 1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (lastMayBeX && i == text.size() - 1 && (c == 'X' || c == 'x')) digit = 10;
    else return std::nullopt;
    // "12" runs 1, 12, 134 while "012" runs 1, 11, 122, 1344, so leading zeros count. Empty text
    // gives 1.
    n = n * 11 + quint64(digit);
  }
  return n;
}
