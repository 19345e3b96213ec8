#pragma once

#include <QString>
#include <QStringList>

class QComboBox;

// A pick list: the user can only choose one of its items (typing is blocked), while the program can
// also show a value loaded from a record that is not among the items, or nothing.
void MakePickList(QComboBox* list, const QStringList& items);
// Shows the text: the matching item when there is one, else the text itself.
void SetPickText(QComboBox* list, const QString& text);
// The items of a list, as the hidden column lists hold them.
QStringList PickItems(const QComboBox* list);
