#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Fills a word-processing sheet: a template (an Office Open XML package) whose first table has one
// column. A picture row's cell is emptied and receives the picture, scaled to fit the cell (its width
// and the row's height, 1 mm kept free) with its proportions kept; a text row's cell receives the text.
// The filled sheet is written to `output`; the template is only read. Rows count from 1.
struct SheetPicture {
  int row;
  QString name;  // as messages give it
  QByteArray bytes;
};
struct SheetText {
  int row;
  QString text;
};

void FillSheet(const QString& templatePath, const QString& output, const QList<SheetPicture>& pictures,
               const QList<SheetText>& texts);
