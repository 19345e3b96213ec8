/*
 * Serves a table's or a select's rows to a grid through Qt's table model. A set call only notes
 * what to read, and open() does the reading: the keys of a table, or the whole rows of a select or
 * a row source. Display positions go through order_, so a sort leaves the rows read where they
 * are. A table's values come into cache_ by key when a cell is first asked for, which is why const
 * methods may run statements and throw. New settings show only after a close and open, or a
 * requery, since open() does nothing on an open data set.
 */
#include "data/dataset.h"

#include <QFont>

#include "data/convert.h"
#include "data/database.h"
#include "data/error.h"

namespace {

// Also the most placeholders readRows puts into one statement, as both its callers ask for one
// block at a time.
constexpr int kBlock = 200;  // rows read at a time
constexpr int kKept = 50 * kBlock;  // rows read kept at most

}  // namespace

DataSet::DataSet(Database& db, QObject* parent) : QAbstractTableModel(parent), db_(db) {}

// The conditions are turned into SQL and parameters here, so later changes to the caller's object
// have no effect. Clearing sql_ and source_ leaves table_ as the one sign of a table data set.
void DataSet::setTable(const QString& table, const Conditions& conditions, const TableOrder& order) {
  table_ = table;
  condition_ = conditions.expression(db_);
  orderBy_ = order.column.isEmpty() ? QString() : quoted(order.column) + (order.descending ? QStringLiteral(" DESC") : QString());
  params_ = conditions.params();
  sql_.clear();
  source_ = nullptr;
}

void DataSet::setSql(const QString& sql, const QVariantList& params) {
  sql_ = sql;
  params_ = params;
  table_.clear();
  condition_.clear();
  orderBy_.clear();
  source_ = nullptr;
}

void DataSet::setRows(const QStringList& fields, const RowSource& source) {
  // Comes first because setSql also clears source_; set before it, the new source would be lost.
  setSql(QString());
  sourceFields_ = fields;
  source_ = source;
}

QString DataSet::whereClause() const {
  return condition_.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition_;
}

QString DataSet::selection() const {
  // Record order unless told otherwise: without it the engine may walk a covering index and give its
  // order instead.
  return whereClause() + QStringLiteral(" ORDER BY ") + (orderBy_.isEmpty() ? db_.rowKey(table_) : orderBy_);
}

// All reading goes into locals before the model reset begins, so a statement that throws leaves
// the data set closed and its members as they were.
void DataSet::open() {
  if (open_) return;
  QStringList fields;
  QList<bool> texts;
  QList<qint64> keys;
  QList<QVariantList> rows;
  if (!table_.isEmpty()) {
    for (const Database::Column& c : db_.catalogue(table_)) {
      fields.append(c.name);
      texts.append(c.kind == Database::ColumnKind::Text);
    }
    // A table that is not in the database (another PC dropped it) has no columns: it opens empty.
    if (!fields.isEmpty()) {
      // A hundred thousand keys: read through the engine's own interface, as Qt's costs ten times more,
      // and in bulk (on a server copied out) unless values are bound, which a copy cannot take.
      const QString sql = QStringLiteral("SELECT %1 FROM %2%3").arg(db_.rowKey(table_), quoted(table_), selection());
      const auto q = params_.isEmpty() ? db_.prepareBulkRead(sql) : db_.prepare(sql);
      q->bind(params_);
      while (q->next()) keys.append(q->integer(0));
    }
  } else if (source_) {
    fields = sourceFields_;
    rows = source_(db_);
  } else {
    const auto q = db_.prepare(sql_);
    q->bind(params_);
    const int n = q->columnCount();
    for (int i = 0; i < n; ++i) fields.append(q->columnName(i));
    while (q->next()) {
      QVariantList row;
      row.reserve(n);
      for (int i = 0; i < n; ++i) row.append(q->value(i));
      rows.append(std::move(row));
    }
  }
  beginResetModel();
  // With the same fields as before, the title texts and styles outlive a requery; other fields get
  // blank ones, one for each column.
  if (fields != fields_) titles_ = QList<TitleStyle>(fields.size());
  fields_ = fields;
  texts_ = texts;
  keys_ = std::move(keys);
  rows_ = std::move(rows);
  order_.resize(recordCount());
  for (int i = 0; i < order_.size(); ++i) order_[i] = i;
  cache_.clear();
  ranked_ = {};
  sort_.clear();
  open_ = true;
  unreadable_ = false;
  endResetModel();
  current_ = -1;
  first();
}

void DataSet::close() {
  if (!open_) return;
  resetTitleStyles();
  discard();
}

// Discarding clears sort_, so a copy is taken first. The field name is what stands before the last
// blank, so a name with blanks in it works; if the field is gone after reopening, the sort is
// dropped. setSort keeps the cursor on its record, hence the second first() to reach the top of
// the sorted rows.
void DataSet::requery() {
  const QString sort = sort_;
  discard();
  open();
  if (!sort.isEmpty() && fieldIndex(sort.left(sort.lastIndexOf(QLatin1Char(' ')))) >= 0) {
    setSort(sort);
    first();
  }
}

void DataSet::discard() {
  if (!open_) return;
  // Must run while the data set is still open, so that an override can still read the rows and the
  // cursor.
  aboutToDiscard();
  beginResetModel();
  open_ = false;
  keys_.clear();
  rows_.clear();
  order_.clear();
  cache_.clear();
  ranked_ = {};
  sort_.clear();
  endResetModel();
  // Comes after the reset, when rowCount() is already 0, so listeners to currentChanged find no
  // rows. fields_ and titles_ stay for open() to compare.
  setCurrent(-1);
}

void DataSet::requeryInPlace() {
  const int row = current_;
  requery();
  // With the cursor on 9 and 8 rows left, it goes to 7; with none left, to -1.
  setCurrent(qMin(row, recordCount() - 1));
}

int DataSet::recordCount() const { return int(table_.isEmpty() ? rows_.size() : keys_.size()); }

QVariantList DataSet::uncachedKeys(int start, int end) const {
  QVariantList wanted;
  for (int r = start; r < end; ++r)
    if (!cache_.contains(keys_.at(order_.at(r)))) wanted.append(keys_.at(order_.at(r)));
  return wanted;
}

// The key is selected as column 0, so the fields start at column 1. Rows may come back in any
// order, hence the hash. Each key asked for gets an entry, which rowValues relies on when it looks
// again after a fetch.
QHash<qint64, QVariantList> DataSet::readRows(const QVariantList& keys) const {
  QHash<qint64, QVariantList> out;
  if (keys.isEmpty()) return out;
  const QString marks = QStringList(keys.size(), QStringLiteral("?")).join(QLatin1Char(','));
  QStringList fields;
  for (const QString& f : fields_) fields.append(quoted(f));
  const auto q = db_.prepare(
      QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)").arg(db_.rowKey(table_), fields.join(QLatin1Char(',')), quoted(table_), marks));
  q->bind(keys);
  const int n = int(fields_.size());
  while (q->next()) {
    QVariantList values;
    values.reserve(n);
    for (int i = 1; i <= n; ++i) values.append(q->value(i));
    out.insert(q->integer(0), std::move(values));
  }
  // A row that another program deleted meanwhile shows empty.
  for (const QVariant& k : keys)
    if (!out.contains(k.toLongLong())) out.insert(k.toLongLong(), QVariantList(n));
  return out;
}

void DataSet::fetchAround(int row) const {
  // Row 437 gives 437 - 37 = 400, so displayed rows 400 to 599 are read, less those already in the
  // cache.
  const int start = row - row % kBlock;
  // The rows read stay for the pages shown again, up to kKept: scrolled through a large register
  // (its rows take about 1 KB each) the cache would otherwise come to hold all of it.
  if (cache_.size() >= kKept) cache_.clear();
  cache_.insert(readRows(uncachedKeys(start, qMin(recordCount(), start + kBlock))));
}

void DataSet::forEachRow(const std::function<void(const QVariantList&)>& each) const {
  if (!open_) return;
  if (table_.isEmpty()) {
    for (int row = 0; row < recordCount(); ++row) each(rows_.at(order_.at(row)));
    return;
  }
  for (int start = 0; start < recordCount(); start += kBlock) {
    const int end = qMin(recordCount(), start + kBlock);
    // Read past the cache, which is used but not filled, so a run over a whole register does not
    // push out the rows the grid shows.
    const QHash<qint64, QVariantList> block = readRows(uncachedKeys(start, end));
    for (int r = start; r < end; ++r) {
      const qint64 key = keys_.at(order_.at(r));
      auto cached = cache_.constFind(key);
      each(cached != cache_.constEnd() ? *cached : block.value(key));
    }
  }
}

// The row must be in range; value() checks that. The reference points into cache_ or rows_ and
// holds only until the next fetch or discard, so callers copy what they need.
const QVariantList& DataSet::rowValues(int row) const {
  const int record = order_.at(row);
  if (table_.isEmpty()) return rows_.at(record);
  auto it = cache_.constFind(keys_.at(record));
  if (it == cache_.constEnd()) {
    fetchAround(row);
    it = cache_.constFind(keys_.at(record));
  }
  return *it;
}

QVariant DataSet::value(int row, int field) const {
  if (!open_ || row < 0 || row >= recordCount() || field < 0 || field >= fields_.size()) return QVariant();
  return rowValues(row).at(field);
}

qint64 DataSet::key(int row) const {
  if (table_.isEmpty() || row < 0 || row >= keys_.size()) return -1;
  // With keys 10, 20, 30 and order_ 2, 0, 1, display row 0 has key 30; rowOf goes the other way,
  // from 30 to place 2 to row 0.
  return keys_.at(order_.at(row));
}

// Searches both lists from the start, so its cost grows with the number of rows. A select data set
// has no keys and gives -1.
int DataSet::rowOf(qint64 key) const {
  const qsizetype record = keys_.indexOf(key);
  return record < 0 ? -1 : int(order_.indexOf(int(record)));
}

// A row past the end becomes the last one, or -1 when there are none. The signal is sent only when
// the position changes, not when another record comes to stand at it.
void DataSet::setCurrent(int row) {
  if (row >= rowCount()) row = rowCount() - 1;
  if (row < -1) row = -1;
  if (row == current_) return;
  current_ = row;
  Q_EMIT currentChanged(row);
}

QString DataSet::currentText(const QString& field) const { return DisplayText(current(field)); }

QVariantMap DataSet::valuesOf(int row) const {
  QVariantMap out;
  if (row < 0 || row >= recordCount()) return out;
  // Where a select gives two fields the same name, the later one's value stays in the map.
  for (int f = 0; f < fields_.size(); ++f) out.insert(fields_.at(f), value(row, f));
  return out;
}

void DataSet::setTitleStyle(int column, const QColor& color, bool bold) {
  // titles_ gets its size in open(), so a style or title set before the first open is ignored.
  if (column < 0 || column >= titles_.size()) return;
  titles_[column].color = color;
  titles_[column].bold = bold;
  Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void DataSet::resetTitleStyles() {
  for (TitleStyle& t : titles_) {
    t.color = QColor();
    t.bold = false;
  }
  if (!titles_.isEmpty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(titles_.size()) - 1);
}

void DataSet::setTitle(int column, const QString& text) {
  if (column < 0 || column >= titles_.size()) return;
  titles_[column].text = text;
  Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

// The model is flat: a valid parent is a cell, which has no children.
int DataSet::rowCount(const QModelIndex& parent) const { return parent.isValid() || !open_ ? 0 : recordCount(); }

int DataSet::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(fields_.size()); }

QVariant DataSet::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
  try {
    return DisplayText(value(index.row(), index.column()));
  } catch (const Error&) {
    // The rows can no longer be read (the table dropped, the file gone): said once, then the data set
    // closes and the grid shows no rows, instead of failing again at every repaint.
    if (unreadable_) return QVariant();
    unreadable_ = true;
    // Queued, because the view is in the middle of asking for a cell and the model must not be
    // reset under it. Until the close runs, unreadable_ makes further failures return empty; the
    // next open() clears it.
    QMetaObject::invokeMethod(const_cast<DataSet*>(this), [this] { const_cast<DataSet*>(this)->close(); }, Qt::QueuedConnection);
    throw;
  }
}

QVariant DataSet::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= fields_.size()) return QVariant();
  const TitleStyle& t = titles_.at(section);
  switch (role) {
    case Qt::DisplayRole:
      return t.text.isEmpty() ? fields_.at(section) : t.text;
    case Qt::ForegroundRole:
      // An invalid QVariant leaves the colour, and below it the font, to the view's own default.
      return t.color.isValid() ? QVariant(t.color) : QVariant();
    case Qt::FontRole: {
      if (!t.bold) return QVariant();
      QFont f;
      f.setBold(true);
      return f;
    }
    default:
      return QVariant();
  }
}
