#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QVariant>

#include "data/conditions.h"

class Database;

// A table's order by one column; no column: record order.
struct TableOrder {
  QString column;
  bool descending = false;
};

// The rows of a table or of a select, for a grid: the columns and values, a current row (the cursor),
// an in-memory sort by one column, and the title style of each column. The data set never writes:
// changes go through the table's own operations, then it reopens.
//
// A table data set (setTable) knows each row by the engine's key. Opening it reads only the keys
// of the rows that meet its condition; the values of a row are read, a block at a time, when a grid or
// a command first needs them, so that a register of a hundred thousand persons opens at once. A select
// data set (setSql) reads all its rows on open.
class DataSet : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DataSet(Database& db, QObject* parent = nullptr);

  // The rows of a table that meet the conditions (none: all rows), in the order given. A table that is
  // not in the database opens with no fields and no rows.
  void setTable(const QString& table, const Conditions& conditions = {}, const TableOrder& order = {});
  // The rows of any select.
  void setSql(const QString& sql, const QVariantList& params = {});
  // Rows that a procedure of the data side computes (findings no select can give), made again at each
  // open; the data set behaves as a select's.
  using RowSource = std::function<QList<QVariantList>(Database&)>;
  void setRows(const QStringList& fields, const RowSource& source);
  void open();
  // Closing drops the sort and the title styles of the sort.
  void close();
  // Reads the rows again in the chosen sort, with the cursor on the first row.
  void requery();
  // The same, with the cursor on the same position, or on the last row when fewer remain.
  void requeryInPlace();
  bool isOpen() const { return open_; }
  const QString& table() const { return table_; }
  const QString& condition() const { return condition_; }

  const QStringList& fieldNames() const { return fields_; }
  int fieldIndex(const QString& name) const { return int(fields_.indexOf(name)); }
  int recordCount() const;
  QVariant value(int row, int field) const;
  QVariant value(int row, const QString& field) const { return value(row, fieldIndex(field)); }
  // Hands every row's values to `each`, in the displayed order, without keeping them: a data set of a
  // whole register is read a block at a time.
  void forEachRow(const std::function<void(const QVariantList&)>& each) const;
  // The key of a table data set's row; -1 otherwise.
  qint64 key(int row) const;

  // The cursor: -1 when there is no row.
  int recNo() const { return current_; }
  virtual void setCurrent(int row);
  void first() { setCurrent(recordCount() > 0 ? 0 : -1); }
  void last() { setCurrent(recordCount() - 1); }
  QVariant current(const QString& field) const { return current_ < 0 ? QVariant() : value(current_, field); }
  QString currentText(const QString& field) const;
  // Every field of the current row by name, as read: what a change or delete checks is still there.
  QVariantMap currentValues() const { return valuesOf(current_); }
  // Every field of a row by name, as read from the engine; empty when there is no such row.
  QVariantMap valuesOf(int row) const;
  qint64 currentKey() const { return current_ < 0 ? -1 : key(current_); }
  // The displayed position of the row with this key; -1 when it is not shown.
  int rowOf(qint64 key) const;

  // "field ASC" or "field DESC"; empty for the engine's order. Empty values first, numbers by value,
  // text in Chinese dictionary order; equal values keep their order. The cursor stays on its record.
  const QString& sortText() const { return sort_; }
  void setSort(const QString& text);

  // Title text and style of a column, as the grid's header shows it.
  void setTitleStyle(int column, const QColor& color, bool bold);
  void resetTitleStyles();
  void setTitle(int column, const QString& text);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 Q_SIGNALS:
  void currentChanged(int row);

 protected:
  Database& database() const { return db_; }
  // Runs before the rows are forgotten (close, requery).
  virtual void aboutToDiscard() {}

 private:
  // How a value ranks in a sort: empty values first, then numbers by value, then text in Chinese
  // dictionary order.
  struct Rank {
    int kind;  // 0 empty, 1 number, 2 text
    int text;  // the text's place among the column's distinct texts
    double number;
  };
  static QList<Rank> rankValues(const QList<QVariant>& values);
  // Ranks the distinct texts that the text ranks point into: each rank's text becomes its place.
  static void placeTexts(QList<Rank>& ranks, const QStringList& texts);
  // A select data set's column, and a table data set's column read and ranked from the engine.
  QList<QVariant> columnOfRows(int field) const;
  QList<Rank> readRanks(int field) const;
  // The ranks of a column from each row's text place (-1 for none) and the rows that hold numbers.
  static QList<Rank> ranksOf(const std::vector<int>& places, const std::vector<std::pair<int, double>>& numbers);
  // The order of the rows by their ranks; equal values keep the engine's order.
  static QList<int> orderOf(const QList<Rank>& ranks, bool descending);

  struct TitleStyle {
    QString text;
    QColor color;
    bool bold = false;
  };

  // Forgets the rows; the sort and the titles stay as they are.
  void discard();
  const QVariantList& rowValues(int row) const;
  void fetchAround(int row) const;
  // The keys of the displayed rows start..end-1 whose values are not read yet, and the values of rows
  // by key (a row deleted meanwhile as empty values).
  QVariantList uncachedKeys(int start, int end) const;
  QHash<qint64, QVariantList> readRows(const QVariantList& keys) const;
  QString whereClause() const;
  // " WHERE … ORDER BY …" of the table's rows.
  QString selection() const;

  Database& db_;
  QString table_, condition_, orderBy_, sql_;
  QStringList sourceFields_;
  RowSource source_;
  QVariantList params_;
  bool open_ = false;
  // A read for the grid failed since the last open.
  mutable bool unreadable_ = false;
  QStringList fields_;
  // Of a table's fields, which hold text.
  QList<bool> texts_;
  // Table data sets: the keys in the engine's order, and the rows read so far.
  QList<qint64> keys_;
  mutable QHash<qint64, QVariantList> cache_;
  // Select data sets: the rows in the engine's order.
  QList<QVariantList> rows_;
  // Display position -> place in the engine's order.
  QList<int> order_;
  // The sort ranks of the column sorted last since the open (field -1: none), for a second click on it.
  struct Ranked {
    int field = -1;
    QList<Rank> ranks;
  };
  Ranked ranked_;
  int current_ = -1;
  QString sort_;
  QList<TitleStyle> titles_;
};
