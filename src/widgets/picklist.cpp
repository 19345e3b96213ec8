/*
 * Builds pick lists from editable combo boxes with a read-only line edit, which lets the program
 * show a text that is no item.
 */
#include "widgets/picklist.h"

#include <QComboBox>
#include <QLineEdit>

#include "widgets/keyfilters.h"

void MakePickList(QComboBox* list, const QStringList& items) {
  list->setEditable(true);
  list->lineEdit()->setReadOnly(true);
  list->setInsertPolicy(QComboBox::NoInsert);
  list->clear();
  list->addItems(items);
  KeyFilter::attach(list, KeyFilter::Mode::AllBlocked);
  KeyFilter::attach(list->lineEdit(), KeyFilter::Mode::AllBlocked);
  SetPickText(list, QString());
}

void SetPickText(QComboBox* list, const QString& text) {
  const int at = text.isEmpty() ? -1 : list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  list->setCurrentIndex(at);
  // Comes after the index, whose change rewrites the edit text; without a match this line alone
  // shows the value.
  list->setEditText(text);
}

QStringList PickItems(const QComboBox* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out.append(list->itemText(i));
  return out;
}
