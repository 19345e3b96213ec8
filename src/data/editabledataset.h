#pragma once

#include "data/dataset.h"

// A table data set that the grid edits in place, a row at a time, as a data-aware grid does: typing
// into a cell puts the row into editing, "insert" adds an empty row at the end, and "post" writes the
// row with bound values (an empty cell as empty text, as the import stores it). Leaving an edited row for another posts it
// first; a row that cannot be written stays in editing, nothing of it stored, until it is corrected
// or cancelled. Closing or reopening the data set drops an edit that was not posted.
class EditableDataSet : public DataSet {
  Q_OBJECT

 public:
  enum class State { Browse, Edit, Insert };

  explicit EditableDataSet(Database& db, QObject* parent = nullptr);

  // Fields that are never typed into (an auto-number key).
  void setReadOnlyFields(const QStringList& fields) { readOnly_ = fields; }
  // The most characters a value may hold; 0 for no limit.
  void setMaxLength(int length) { maxLength_ = length; }

  State state() const { return state_; }
  // Puts the current row into editing; nothing without a current row.
  void edit();
  // Adds an empty row at the end and makes it current.
  void insert();
  // Writes the row in editing; throws Error naming the value that cannot be stored, and the row
  // stays in editing. After an insert the new row is current.
  void post();
  void cancel();
  // Deletes the current row; throws Error when another program changed or deleted it meanwhile.
  void remove();

  void setCurrent(int row) override;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 Q_SIGNALS:
  void stateChanged(State state);
  // Leaving a row failed because it could not be written: the text of the error.
  void postFailed(const QString& text);

 protected:
  void aboutToDiscard() override;

 private:
  void setState(State state);
  // Takes the row of an insert away, back to browsing.
  void dropInsertRow();
  // Checks the values against the limits; throws Error naming the first that fails.
  void check() const;

  State state_ = State::Browse;
  int editRow_ = -1;
  QVariantList buffer_;
  QStringList readOnly_;
  int maxLength_ = 0;
  bool dropping_ = false;
};
