#pragma once

#include <functional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The most rows and columns of a worksheet; a file that claims more is refused.
constexpr int kSheetMaxRows = 1048576;
constexpr int kSheetMaxColumns = 16384;

// One row of the first worksheet as it is read: its number (from 1) and the texts of its cells from
// column 1 on, an empty text for an empty cell. The sink returns false to stop reading.
using SheetRowSink = std::function<bool(int row, const QStringList& cells)>;

// Reads the first worksheet of an .xls or .xlsx file (told apart by content) row by row, in sheet
// order, handing every row that holds a value to the sink as soon as it is read; the sheet is never
// held whole. A cell's text is what a spreadsheet shows in its General format: integers without
// ".0", other numbers in their plain decimal form with at most 15 significant digits, dates as
// yyyy-mm-dd, text as it is.
//
// Throws Error naming the file when it is not a regular file, not a workbook, damaged or beyond the
// limits ("文件已损坏或超出限制"), protected by a password, and naming the sheet row and column when a
// cell cannot be read (a date out of range, a bad string index, a NUL character, a lone half of a
// character or text that is not UTF-8, a text over the 32,767 characters a cell holds). Rows handed over
// before stay handed. A number shown as a time of day reads as H:mm or H:mm:ss.
//
// `textColumns` names the columns that hold text: a number of more than 15 digits there (an identity
// number typed as a number) lost its last digits in the file itself, and is refused naming its cell.
void ReadSheetRows(const QString& path, const SheetRowSink& sink, const QSet<int>& textColumns = {});

// The whole first worksheet of a small file, for checks and tests.
class Sheet {
 public:
  // Rows and columns count from 1, as in the spreadsheet.
  QString cell(int row, int column) const;
  // The number of columns of the used range, and the last row that holds a value (0: none).
  int columns() const { return columns_; }
  int lastRow() const { return int(rows_.size()); }

  void setRow(int row, const QStringList& cells);

 private:
  QList<QStringList> rows_;
  int columns_ = 0;
};

Sheet ReadSheet(const QString& path);
