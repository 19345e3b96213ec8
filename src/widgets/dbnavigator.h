#pragma once

#include <functional>

#include <QList>
#include <QWidget>

class DataSet;
class EditableDataSet;
class QToolButton;

// The buttons that move a data set's cursor and, on an editable data set, insert, delete, edit, post
// and cancel. Each button is enabled only when it can act.
class DBNavigator : public QWidget {
  Q_OBJECT

 public:
  enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel };

  explicit DBNavigator(QWidget* parent = nullptr);

  // The data set and the buttons shown, in this order; the edit buttons act only on an editable
  // data set.
  void setDataSet(DataSet* dataSet, const QList<Button>& shown);
  // Asked before a row is deleted; the row stays when it answers false.
  void setDeleteQuestion(std::function<bool()> ask) { askDelete_ = std::move(ask); }
  QToolButton* button(Button which) const { return buttons_.at(which); }

 private:
  void clicked(Button which);
  void updateButtons();

  DataSet* dataSet_ = nullptr;
  EditableDataSet* editable_ = nullptr;
  QList<QToolButton*> buttons_;
  std::function<bool()> askDelete_;
};
