#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "widgets/context.h"

class DataSet;
class QWidget;

// The columns (0-based, among `fields`) that an export of `table` writes as text, so that long digit
// strings keep every digit: identity, phone and bank-card numbers of persons; identity and certificate
// numbers of households; every column of an event table.
QSet<int> ExportTextColumns(const QString& table, const QStringList& fields);

// Writes every field of the data set, in its current order, as an .xls workbook at `path`, and gives
// the same rows as tab-separated text: the field names, then one line per row, each value followed by
// a tab, each line ended by CR LF. The rows are read a block at a time and none is held beyond it.
QString ExportDataSet(const QString& path, DataSet& data, const QSet<int>& textColumns);

// Saves every field of the data set, in its current order, as an .xls workbook that the user names,
// and leaves the same rows on the clipboard as tab-separated text.
void ToExcel(QWidget* parent, const AppContext& ctx, const QString& suggested, DataSet& data, const QSet<int>& textColumns);
