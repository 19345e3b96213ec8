#pragma once

#include <functional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

// Writes an Excel 97-2003 workbook (BIFF8 in an OLE2 compound file) with one worksheet: the header
// row, then one row per record. In the text columns (0-based) every value is a text cell and the
// column carries the text format "@"; elsewhere numbers are number cells and the rest text. A null
// value leaves its cell empty. The file is replaced only once the whole workbook is written.
// Throws Error, and writes nothing, when the rows do not fit one sheet, a text does not fit its cell or
// the file cannot be written.
//
// The rows come from a source that hands each row to `each` in order, so that a caller need not hold
// them all; `rowCount` is how many it hands over.
using XlsRowSource = std::function<void(const std::function<void(const QVariantList&)>& each)>;
void WriteXls(const QString& path, const QStringList& header, qsizetype rowCount, const XlsRowSource& rows,
              const QSet<int>& textColumns);
void WriteXls(const QString& path, const QStringList& header, const QList<QVariantList>& rows,
              const QSet<int>& textColumns);

// The most data rows below the header that one .xls worksheet holds.
constexpr int kXlsMaxDataRows = 65535;
// The longest text one cell holds.
constexpr int kXlsMaxCellText = 32767;
