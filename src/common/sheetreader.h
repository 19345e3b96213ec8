#pragma once

#include <QList>
#include <QString>

// The first worksheet of an .xls or .xlsx file, each cell as the text that a spreadsheet shows in its
// General format: integers without ".0", other numbers in their shortest form (at most 15 significant
// digits), dates as yyyy-mm-dd, text as it is, empty cells empty.
class Sheet {
 public:
  // Rows and columns count from 1, as in the spreadsheet.
  QString cell(int row, int column) const;
  // The number of columns of the used range, and the last row that holds a value (0: none).
  int columns() const { return columns_; }
  int lastRow() const { return int(rows_.size()); }

  void set(int row, int column, const QString& text);

 private:
  QList<QList<QString>> rows_;
  int columns_ = 0;
};

// Reads the first worksheet of the file, telling .xls from .xlsx by its content. Throws Error with
// a clear text when the file is neither, is damaged or cannot be read.
Sheet ReadSheet(const QString& path);

// A number as a spreadsheet's General format shows it.
QString GeneralNumber(double value);
