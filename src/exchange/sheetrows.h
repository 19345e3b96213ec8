#pragma once

// What the two spreadsheet readers (.xls in xlsreader.cpp, .xlsx in xlsxreader.cpp) share behind
// ReadSheetRows: the errors, how a number format shows a number, the limits of a cell, and the row
// collector that checks each cell and hands each finished row to the sink. Inside exchange/ only.

#include <cmath>

#include <QSet>
#include <QString>
#include <QStringList>

#include "data/convert.h"
#include "exchange/sheetreader.h"

namespace sheetrows {

// A file's name as the user's system writes it.
QString fileName(const QString& path);
// The whole file cannot be read: damaged, or beyond the limits (why).
[[noreturn]] void damaged(const QString& path, const QString& why);
// A cell cannot be read as it stands, named by its row and column (from 1).
[[noreturn]] void badCell(const QString& path, int row, int column, const QString& why);

// How a number format shows a number: as a number, a day, or a time of day (or a duration).
enum class Shown : quint8 { Number, Date, Time };
Shown shownAs(int id, const QString& code);
// The day of a date serial as yyyy-MM-dd (the time of day dropped); empty when the serial is no day
// between the system's first day and 9999-12-31. In the 1900 system, serial 0 ("1900-01-00") and 60
// (the 1900-02-29 that the system counts, though the year had none) are no day either.
QString serialDate(double serial, bool date1904);
// A time serial (a fraction of a day; whole days count as 24 hours) as H:mm:ss, or H:mm on the minute.
QString serialTime(double serial);

// The most characters a cell holds, in the format itself.
constexpr int kMaxCellText = 32767;
// Shared strings: far more than any sheet this program imports has distinct texts.
constexpr int kMaxSharedStrings = 4000000;


// Collects the cells of the row being read and hands each finished row to the sink, in order.
class RowCollector {
 public:
  RowCollector(const QString& path, const SheetRowSink& sink, const QSet<int>& textColumns)
      : path_(path), sink_(sink), textColumns_(textColumns) {}

  // A number cell as its format shows it. A number of more than 15 digits in a text column lost its
  // last digits when the file was written (an identity number typed as a number): refused, not guessed.
  bool putNumber(int row, int column, double value, Shown shown, bool date1904) {
    QString text;
    if (shown == Shown::Date) {
      text = serialDate(value, date1904);
      if (text.isEmpty()) badCell(path_, row, column, QStringLiteral("日期值%1无效").arg(GeneralNumber(value)));
    } else if (shown == Shown::Time) {
      text = serialTime(value);
      if (text.isEmpty()) badCell(path_, row, column, QStringLiteral("时间值%1无效").arg(GeneralNumber(value)));
    } else {
      if (!std::isfinite(value)) badCell(path_, row, column, QStringLiteral("数值无效"));
      if (std::abs(value) >= 1e15 && textColumns_.contains(column))
        badCell(path_, row, column,
                QStringLiteral("数字%1超过15位，文件中只保存了前15位，后面几位已经丢失；请在Excel中把这一列设为文本格式，重新输入后再导入")
                    .arg(GeneralNumber(value)));
      text = GeneralNumber(value);
    }
    return put(row, column, text);
  }

  // False once the sink asked to stop.
  bool put(int row, int column, const QString& text) {
    if (row < 1 || row > kSheetMaxRows) damaged(path_, QStringLiteral("行号%1超出限制").arg(row));
    if (column < 1 || column > kSheetMaxColumns) damaged(path_, QStringLiteral("第%1行的列号超出限制").arg(row));
    if (row != row_) {
      if (row < row_) damaged(path_, QStringLiteral("第%1行出现在第%2行之后").arg(row).arg(row_));
      if (!flush()) return false;
      row_ = row;
    }
    if (text.isEmpty()) return true;
    if (text.size() > kMaxCellText) badCell(path_, row, column, QStringLiteral("文本超过%1个字符，超出了Excel单元格的上限").arg(kMaxCellText));
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
      const char16_t c = units[i];
      // NUL and the surrogates in one test: most texts hold neither.
      if (c != 0 && char16_t(c - 0xD800) >= 0x800) [[likely]] continue;
      if (c == 0) badCell(path_, row, column, QStringLiteral("文本中含有空字符"));
      // Half of a character that takes two UTF-16 units: it would be stored as "?".
      if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) ++i;
      else badCell(path_, row, column, QStringLiteral("文本中含有无效的字符（不成对的代理项）"));
    }
    // Cells come left to right: most go at the end.
    if (column == cells_.size() + 1) {
      cells_.append(text);
    } else {
      if (cells_.size() < column) cells_.resize(column);
      cells_[column - 1] = text;
    }
    return true;
  }
  bool flush() {
    if (cells_.isEmpty()) return true;
    const bool more = sink_(row_, cells_);
    // Emptied, its room kept for the next row.
    cells_.remove(0, cells_.size());
    stopped_ = !more;
    return more;
  }
  bool stopped() const { return stopped_; }

 private:
  const QString& path_;
  const SheetRowSink& sink_;
  const QSet<int>& textColumns_;
  int row_ = 0;
  QStringList cells_;
  bool stopped_ = false;
};

void readXls(const QString& path, const SheetRowSink& sink, const QSet<int>& textColumns);
void readXlsx(const QString& path, const SheetRowSink& sink, const QSet<int>& textColumns);

}  // namespace sheetrows
