#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QVariant>

class Database;

// The rows of one select, held in memory for a grid: the columns and values, a current row (the
// cursor), an in-memory sort by one column, and the title style of each column. Each row keeps the
// engine's rowid when the select gives it first as kRowKey, so that a command can act on exactly that
// record. The data set never writes: changes go through the table's own operations, then reopen.
class DataSet : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DataSet(Database& db, QObject* parent = nullptr);

  // The name under which a select gives the row key first (as "SELECT rowid AS qv_rowid, …"); that
  // column is not shown. (A plain "rowid" would come back under the name of an INTEGER PRIMARY KEY.)
  static inline const QString kRowKey = QStringLiteral("qv_rowid");

  // The select to run on open.
  void setSql(const QString& sql, const QVariantList& params = {});
  // The whole table, with its rowid as key.
  void setTable(const QString& table);
  void open();
  void close();
  // Runs the select again; the sort is dropped, the cursor goes to the first row.
  void requery() { close(); open(); }
  bool isOpen() const { return open_; }

  const QStringList& fieldNames() const { return fields_; }
  int fieldIndex(const QString& name) const { return fields_.indexOf(name); }
  int recordCount() const { return int(order_.size()); }
  QVariant value(int row, int field) const;
  QVariant value(int row, const QString& field) const { return value(row, fieldIndex(field)); }
  qint64 key(int row) const;

  // The cursor: -1 when there is no row.
  int recNo() const { return current_; }
  void setCurrent(int row);
  void first() { setCurrent(order_.isEmpty() ? -1 : 0); }
  void last() { setCurrent(int(order_.size()) - 1); }
  QVariant current(const QString& field) const { return current_ < 0 ? QVariant() : value(current_, field); }
  QString currentText(const QString& field) const;
  qint64 currentKey() const { return current_ < 0 ? -1 : key(current_); }

  // "field ASC" or "field DESC"; empty for the engine's order. The cursor stays on its record.
  const QString& sortText() const { return sort_; }
  void setSort(const QString& text);

  // Title style of a column, as the grid's header shows it.
  void setTitleStyle(int column, const QColor& color, bool bold);
  void resetTitleStyles();
  void setTitle(int column, const QString& text);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 Q_SIGNALS:
  void currentChanged(int row);

 private:
  struct TitleStyle {
    QString text;
    QColor color;
    bool bold = false;
  };

  Database& db_;
  QString sql_;
  QVariantList params_;
  bool open_ = false;
  bool keyed_ = false;
  QStringList fields_;
  QList<QVariantList> rows_;
  QList<qint64> keys_;
  QList<int> order_;  // display position -> index into rows_
  int current_ = -1;
  QString sort_;
  QList<TitleStyle> titles_;
};
