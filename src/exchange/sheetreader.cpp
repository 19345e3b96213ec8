/*
 * Opens a workbook by its content and turns raw spreadsheet values into text. ReadSheetRows checks
 * the path, looks at the first bytes and passes the sink on to the .xlsx or .xls reader. ReadSheet
 * uses the same route with a sink that stores each row in a Sheet. The sheetrows helpers choose
 * how a number is shown, convert serials and throw the errors; an empty string from serialDate or
 * serialTime means the serial is invalid.
 */
#include "exchange/sheetreader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "data/convert.h"
#include "data/error.h"
#include "exchange/sheetrows.h"

QString Sheet::cell(int row, int column) const {
  if (row < 1 || row > rows_.size()) return QString();
  // value() gives an empty string for a column outside the stored row, so short rows need no
  // padding.
  return rows_.at(row - 1).value(column - 1);
}

void Sheet::setRow(int row, const QStringList& cells) {
  // Rows that were skipped become empty lists, keeping the index at row - 1; row must be at least
  // 1.
  if (rows_.size() < row) rows_.resize(row);
  rows_[row - 1] = cells;
  columns_ = qMax(columns_, int(cells.size()));
}

Sheet ReadSheet(const QString& path) {
  Sheet sheet;
  ReadSheetRows(path, [&](int row, const QStringList& cells) {
    sheet.setRow(row, cells);
    return true;
  });
  return sheet;
}

namespace sheetrows {

QString fileName(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void damaged(const QString& path, const QString& why) {
  throw Error(QStringLiteral("无法读取Excel文件“%1”：文件已损坏或超出限制（%2）。").arg(fileName(path), why));
}

[[noreturn]] void badCell(const QString& path, int row, int column, const QString& why) {
  throw Error(QStringLiteral("无法读取Excel文件“%1”第%2行第%3列的单元格：%4。").arg(fileName(path), QString::number(row), QString::number(column), why));
}

Shown shownAs(int id, const QString& code) {
  // Tested before the date ranges, because 18 to 21 also lie within 14 to 22; id 22 falls through
  // to Date.
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return Shown::Time;
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return Shown::Date;
  if (code.isEmpty()) return Shown::Number;
  QString plain = code;
  // Literal text goes first, so its letters are not taken for date parts: 0.0"h" becomes 0.0, a
  // Number.
  plain.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]|_.|\\*.")));
  if (plain.contains(QLatin1Char('@')) || !plain.contains(QRegularExpression(QStringLiteral("[dDyYmMhHsS]")))) return Shown::Number;
  // Without a day or a year, "m" stands for minutes.
  if (!plain.contains(QRegularExpression(QStringLiteral("[dDyY]"))) && plain.contains(QRegularExpression(QStringLiteral("[hHsS]"))))
    return Shown::Time;
  return Shown::Date;
}

QString serialDate(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return QString();
  const qint64 days = qint64(std::floor(serial));
  QDate d;
  if (date1904) d = QDate(1904, 1, 1).addDays(days);
  else if (days < 1 || days == 60) return QString();
  else if (days < 60) d = QDate(1899, 12, 31).addDays(days);  // the year 1900 as Excel counts it
  else d = QDate(1899, 12, 30).addDays(days);
  // The 1904 base lies later, so a serial under the limit can still pass the year 9999.
  if (!d.isValid() || d.year() > 9999) return QString();
  return StoredDate(d);
}

QString serialTime(double serial) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return QString();
  // Rounded to whole seconds before splitting, so a carry reaches the hours: 0.999999 gives 86400,
  // shown as 24:00, and 1.25 gives 30:00.
  const qint64 seconds = std::llround(serial * 86400);
  const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  return s == 0 ? QStringLiteral("%1:%2").arg(h).arg(m, 2, 10, QLatin1Char('0'))
                : QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

}  // namespace sheetrows

using namespace sheetrows;

void ReadSheetRows(const QString& path, const SheetRowSink& sink, const QSet<int>& textColumns) {
  // Only a regular file: a pipe or device would block the reader or never end.
  const QFileInfo info(path);
  if (!info.exists()) throw Error(QStringLiteral("无法打开文件“%1”：文件不存在。").arg(fileName(path)));
  if (!info.isFile()) throw Error(QStringLiteral("无法打开文件“%1”：不是普通文件。").arg(fileName(path)));
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("无法打开文件“%1”：%2").arg(fileName(path), f.errorString()));
  // A shorter or empty file yields fewer bytes, matches neither signature and ends in the last
  // error.
  const QByteArray head = f.read(8);
  f.close();
  if (head.startsWith(QByteArray("PK\x03\x04", 4))) return readXlsx(path, sink, textColumns);
  if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return readXls(path, sink, textColumns);
  throw Error(QStringLiteral("文件“%1”不是Excel工作簿（.xls 或 .xlsx），无法导入。").arg(fileName(path)));
}
