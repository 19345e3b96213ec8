/*
 * Lets one row of a DataSet be edited at a time: its values sit in a buffer that data() shows over
 * the stored ones until post() writes them or cancel() drops them. The state tells whether the
 * buffer belongs to a stored row or to a new one shown after the last record. Moving to another
 * row posts first, and a failed post keeps the move from happening.
 */
#include "data/editabledataset.h"

#include <QTimer>

#include "data/convert.h"
#include "data/database.h"
#include "data/error.h"

EditableDataSet::EditableDataSet(Database& db, QObject* parent) : DataSet(db, parent) {}

void EditableDataSet::setState(State state) {
  if (state_ == state) return;
  state_ = state;
  Q_EMIT stateChanged(state);
}

void EditableDataSet::edit() {
  if (state_ != State::Browse || recNo() < 0 || !isOpen()) return;
  editRow_ = recNo();
  buffer_.clear();
  for (int f = 0; f < fieldNames().size(); ++f) buffer_.append(value(editRow_, f));
  setState(State::Edit);
}

// A pending row is posted first, and if that throws, no new row is begun. The row number is read
// afterwards because posting can change the record count.
void EditableDataSet::insert() {
  if (!isOpen()) return;
  if (state_ != State::Browse) post();
  const int row = recordCount();
  beginInsertRows(QModelIndex(), row, row);
  editRow_ = row;
  buffer_ = QVariantList(fieldNames().size());
  // rowCount() counts the extra row by this state, so it changes between the begin and end calls,
  // and the signal waits until the model is consistent.
  state_ = State::Insert;
  endInsertRows();
  Q_EMIT stateChanged(state_);
  DataSet::setCurrent(row);
}

// Runs before anything is written, so a throw leaves the buffer and the state as they were. A
// limit of zero or less means no limit.
void EditableDataSet::check() const {
  if (maxLength_ <= 0) return;
  for (int f = 0; f < buffer_.size(); ++f) {
    const QString text = buffer_.at(f).toString();
    if (CharacterCount(text) > maxLength_)
      throw Error(QStringLiteral("“%1”最多只能填%2个字符，现在有%3个；这一行没有保存，请改短或取消修改。")
                      .arg(fieldNames().at(f), QString::number(maxLength_), QString::number(CharacterCount(text))));
  }
}

void EditableDataSet::post() {
  if (state_ == State::Browse) return;
  check();
  QVariantMap values;
  for (int f = 0; f < fieldNames().size(); ++f)
    if (!readOnly_.contains(fieldNames().at(f))) values.insert(fieldNames().at(f), buffer_.at(f).toString());
  qint64 key = -1;
  if (state_ == State::Edit) {
    key = this->key(editRow_);
    // The values as they were read go along with the new ones, so that a row changed meanwhile can
    // be told apart.
    if (!database().updateRow(table(), key, values, valuesOf(editRow_))) {
      // Another program changed or deleted the row meanwhile: nothing was written, and the grid shows
      // what is there.
      aboutToDiscard();
      requeryInPlace();
      throw Error(kChangedMeanwhile);
    }
  } else {
    key = database().insertRow(table(), values);
  }
  // The buffer and the extra row must go before the rows are read again, or data() would lay old
  // text over them.
  aboutToDiscard();
  requery();
  DataSet::setCurrent(rowOf(key) >= 0 ? rowOf(key) : qMin(editRow_, recordCount() - 1));
}

void EditableDataSet::cancel() {
  if (state_ == State::Insert) {
    dropInsertRow();
    DataSet::setCurrent(recordCount() - 1);
  } else if (state_ == State::Edit) {
    // The state changes before the signal so that views asking again get the stored values.
    setState(State::Browse);
    Q_EMIT dataChanged(index(editRow_, 0), index(editRow_, columnCount() - 1));
  }
  editRow_ = -1;
  buffer_.clear();
}

// A new row has nothing stored, so removing it is a cancel. An edit in progress is dropped, not
// posted.
void EditableDataSet::remove() {
  if (state_ == State::Insert) {
    cancel();
    return;
  }
  const qint64 key = currentKey();
  if (key < 0) return;
  setState(State::Browse);
  const bool deleted = database().deleteRow(table(), key, valuesOf(recNo()));
  requeryInPlace();
  if (!deleted) throw Error(kChangedMeanwhile);
}

void EditableDataSet::aboutToDiscard() {
  // An edit that was not posted goes with the rows it belonged to.
  if (state_ == State::Insert) dropInsertRow();
  setState(State::Browse);
  editRow_ = -1;
  buffer_.clear();
}

void EditableDataSet::dropInsertRow() {
  // The grid moves its current row off the row taken away: that move is no leaving to be posted.
  dropping_ = true;
  beginRemoveRows(QModelIndex(), editRow_, editRow_);
  state_ = State::Browse;
  endRemoveRows();
  dropping_ = false;
  Q_EMIT stateChanged(state_);
}

void EditableDataSet::setCurrent(int row) {
  if (state_ != State::Browse && row != editRow_ && !dropping_) {
    try {
      post();
    } catch (const Error& e) {
      // The grid goes back to the row in editing once the click that left it is over.
      QTimer::singleShot(0, this, [this] {
        // After a length error the row is still being edited and gets the focus back; after a
        // conflict post() has already returned to Browse, so nothing is sent.
        if (state_ != State::Browse) Q_EMIT currentChanged(editRow_);
      });
      Q_EMIT postFailed(e.text());
      return;
    }
  }
  DataSet::setCurrent(row);
}

int EditableDataSet::rowCount(const QModelIndex& parent) const {
  return DataSet::rowCount(parent) + (!parent.isValid() && state_ == State::Insert ? 1 : 0);
}

QVariant EditableDataSet::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
  if (state_ != State::Browse && index.row() == editRow_) return DisplayText(buffer_.value(index.column()));
  return DataSet::data(index, Qt::DisplayRole);
}

Qt::ItemFlags EditableDataSet::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = DataSet::flags(index);
  if (index.isValid() && isOpen() && !readOnly_.contains(fieldNames().value(index.column()))) f |= Qt::ItemIsEditable;
  return f;
}

bool EditableDataSet::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  if (state_ == State::Browse) {
    if (index.row() != recNo()) DataSet::setCurrent(index.row());
    // Closing an editor without changing the text must not start an edit.
    if (DisplayText(this->value(index.row(), index.column())) == value.toString()) return false;
    edit();
  }
  // While one row is being edited, writes to other rows are refused, since the buffer holds a
  // single row.
  if (index.row() != editRow_) return false;
  buffer_[index.column()] = value.toString();
  Q_EMIT dataChanged(index, index);
  return true;
}
