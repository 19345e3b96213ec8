#include "data/convert.h"

#include <cmath>

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include "common/error.h"

QVariant NumberFromText(const QString& text, const QString& field) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QVariant();
  static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
  bool ok = false;
  const double d = plain.match(t).hasMatch() ? t.toDouble(&ok) : 0.0;
  if (!ok) throw Error(QStringLiteral("“%1”不是有效的数字（%2）。").arg(text, field));
  return d;
}

QVariant DateFromText(const QString& text, const QString& field) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QVariant();
  static const QRegularExpression form(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
  const auto m = form.match(t);
  const QDate day = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
                                 : QDate();
  if (!day.isValid()) throw Error(QStringLiteral("“%1”不是有效的日期（%2）。").arg(text, field));
  return StoredDate(day);
}

QString StoredDate(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString PlainNumber(double value) {
  // Negative zero would show as "-0".
  if (value == 0) return QStringLiteral("0");
  return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString GeneralNumber(double value) {
  if (!std::isfinite(value)) return QString::number(value);
  return PlainNumber(QString::number(value, 'g', 15).toDouble());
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
