#include "data/convert.h"

#include <cmath>

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include "data/error.h"

QVariant NumberFromText(const QString& text, const QString& field) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QVariant();
  static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
  bool ok = false;
  const double d = plain.match(t).hasMatch() ? t.toDouble(&ok) : 0.0;
  if (!ok) throw Error(QStringLiteral("“%1”不是有效的数字（%2）。").arg(text, field));
  return d;
}

namespace {

// The digits of text[from, from + count) as a number; -1 when one of them is not a digit.
int digitsAt(const QString& text, int from, int count) {
  int n = 0;
  for (int i = from; i < from + count; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

}  // namespace

QVariant DateFromText(const QString& text, const QString& field) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QVariant();
  QDate day;
  // yyyy-MM-dd, the stored form and that of every export, is read without the pattern.
  if (t.size() == 10 && t.at(4) == u'-' && t.at(7) == u'-' && digitsAt(t, 0, 4) >= 0 && digitsAt(t, 5, 2) >= 0 &&
      digitsAt(t, 8, 2) >= 0) {
    day = QDate(digitsAt(t, 0, 4), digitsAt(t, 5, 2), digitsAt(t, 8, 2));
  } else {
    static const QRegularExpression form(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    const auto m = form.match(t);
    if (m.hasMatch()) day = QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
  }
  if (!day.isValid()) throw Error(QStringLiteral("“%1”不是有效的日期（%2）。").arg(text, field));
  return StoredDate(day);
}

QString StoredDate(const QDate& day) {
  int y = 0, m = 0, d = 0;
  day.getDate(&y, &m, &d);
  if (!day.isValid() || y < 1 || y > 9999) return day.toString(QStringLiteral("yyyy-MM-dd"));
  // Written digit by digit: the locale's formatter costs more than the rest of an import row.
  const char16_t text[10] = {char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                             char16_t(u'0' + y % 10), u'-', char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'-',
                             char16_t(u'0' + d / 10), char16_t(u'0' + d % 10)};
  return QString(reinterpret_cast<const QChar*>(text), 10);
}

QString PlainNumber(double value) {
  // Negative zero would show as "-0".
  if (value == 0) return QStringLiteral("0");
  return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString GeneralNumber(double value) {
  if (!std::isfinite(value)) return QString::number(value);
  // A whole number below 10^15 keeps all its digits in 15 significant ones.
  if (std::abs(value) < 1e15 && value == std::trunc(value)) return QString::number(qint64(value));
  // Rounding the largest numbers to 15 digits would take them past the largest double.
  const double shown = QString::number(value, 'g', 15).toDouble();
  return PlainNumber(std::isfinite(shown) ? shown : value);
}

QString DisplayText(const QVariant& value) {
  if (value.isNull()) return QString();
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return PlainNumber(value.toDouble());
    default:
      return value.toString();
  }
}

int CharacterCount(const QString& text) {
  int n = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) ++n;
  return n;
}
