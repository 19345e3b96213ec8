#pragma once

#include <QString>
#include <QVariant>

// The one rule for text that a user types into a number or date field: numbers in plain decimal form,
// dates as yyyy-m-d, yyyy/m/d or yyyy.m.d. Empty text is no value (NULL). Anything else throws an
// Error that names the field and the value.
QVariant NumberFromText(const QString& text, const QString& field);
QVariant DateFromText(const QString& text, const QString& field);
// A date as it is stored: yyyy-MM-dd.
QString StoredDate(const QDate& day);

// A number in its shortest plain decimal form, never an exponent form (100000, 0.0001, 12.5); the text
// reads back as the same value.
QString PlainNumber(double value);
// A number as a spreadsheet's General format shows it: at most 15 significant digits, in plain decimal
// form (3 + 2.5 gives 5.5, 0.1 + 0.2 gives 0.3).
QString GeneralNumber(double value);
// The characters of a text as the engine counts them: code points, so that 𠮷 (two UTF-16 units) is one.
int CharacterCount(const QString& text);
// How grids and exports show a stored value: numbers in their shortest form, text as it is.
QString DisplayText(const QVariant& value);
