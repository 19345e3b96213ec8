/*
 * Builds one tool button for each Button value and turns its click into a cursor move or an edit
 * call on the bound data set. The enum value is the index into the name, glyph and hint tables and
 * into buttons_, so all of them must keep the same order. updateButtons works out afresh which
 * buttons are enabled, on the data set's signals and after a click has been carried out.
 */
#include "widgets/dbnavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "data/editabledataset.h"

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
  static const char* const names[] = {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel"};
  static const char* const glyphs[] = {"|◀", "◀", "▶", "▶|", "+", "−", "▲", "✔", "✘"};
  static const char* const hints[] = {"第一条记录", "上一条记录", "下一条记录", "最后一条记录", "插入记录",
                                      "删除记录",   "修改记录",   "提交修改",   "取消修改"};
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Cancel must stay the last enum value, or the buttons after it would not be made.
  for (int i = 0; i <= Cancel; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(names[i]));
    b->setText(QString::fromUtf8(glyphs[i]));
    b->setToolTip(QString::fromUtf8(hints[i]));
    b->setAccessibleName(QString::fromUtf8(hints[i]));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Taking the focus ends a cell edit in the grid before the button acts.
    b->setFocusPolicy(Qt::StrongFocus);
    // Buttons stay hidden until setDataSet shows the requested ones.
    b->hide();
    layout->addWidget(b);
    buttons_.append(b);
    connect(b, &QToolButton::clicked, this, [this, i] { clicked(Button(i)); });
  }
  updateButtons();
}

void DBNavigator::setDataSet(DataSet* dataSet, const QList<Button>& shown) {
  dataSet_ = dataSet;
  // The cast gives null for a data set that cannot be edited, which keeps the five edit buttons
  // disabled.
  editable_ = qobject_cast<EditableDataSet*>(dataSet);
  for (int i = 0; i < buttons_.size(); ++i) buttons_.at(i)->setVisible(shown.contains(Button(i)));
  connect(dataSet, &DataSet::currentChanged, this, &DBNavigator::updateButtons);
  connect(dataSet, &QAbstractItemModel::modelReset, this, &DBNavigator::updateButtons);
  if (editable_) connect(editable_, &EditableDataSet::stateChanged, this, &DBNavigator::updateButtons);
  updateButtons();
}

void DBNavigator::updateButtons() {
  const bool open = dataSet_ && dataSet_->isOpen();
  // A row of -1 stands for no record and disables the moves as well as Delete and Edit. With 5
  // records, row 0 disables First and Prior, and row 4 disables Next and Last.
  const int row = open ? dataSet_->recNo() : -1;
  const int count = open ? dataSet_->rowCount() : 0;
  const bool editing = editable_ && editable_->state() != EditableDataSet::State::Browse;
  buttons_.at(First)->setEnabled(row > 0);
  buttons_.at(Prior)->setEnabled(row > 0);
  buttons_.at(Next)->setEnabled(row >= 0 && row < count - 1);
  buttons_.at(Last)->setEnabled(row >= 0 && row < count - 1);
  buttons_.at(Insert)->setEnabled(open && editable_);
  buttons_.at(Delete)->setEnabled(open && editable_ && row >= 0);
  buttons_.at(Edit)->setEnabled(open && editable_ && row >= 0 && !editing);
  buttons_.at(Post)->setEnabled(editing);
  buttons_.at(Cancel)->setEnabled(editing);
}

void DBNavigator::clicked(Button which) {
  if (!dataSet_ || !dataSet_->isOpen()) return;
  const int row = dataSet_->recNo();
  switch (which) {
    case First: dataSet_->first(); break;
    case Prior: dataSet_->setCurrent(qMax(0, row - 1)); break;
    case Next: dataSet_->setCurrent(row + 1); break;
    case Last: dataSet_->setCurrent(dataSet_->rowCount() - 1); break;
    case Insert: if (editable_) editable_->insert(); break;
    case Delete:
      // The question comes last in the test, so the user is not asked when there is no row to
      // delete. With no question set, the row is removed at once.
      if (editable_ && row >= 0 && (!askDelete_ || askDelete_())) editable_->remove();
      break;
    case Edit: if (editable_) editable_->edit(); break;
    case Post: if (editable_) editable_->post(); break;
    case Cancel: if (editable_) editable_->cancel(); break;
  }
  updateButtons();
}
