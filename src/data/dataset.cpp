#include "data/dataset.h"

#include <algorithm>

#include <QCollator>
#include <QFont>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/error.h"
#include "data/convert.h"
#include "data/database.h"

DataSet::DataSet(Database& db, QObject* parent) : QAbstractTableModel(parent), db_(db) {}

void DataSet::setSql(const QString& sql, const QVariantList& params) {
  sql_ = sql;
  params_ = params;
}

void DataSet::setTable(const QString& table) {
  setSql(QStringLiteral("SELECT rowid AS %1, * FROM %2").arg(kRowKey, quoted(table)));
}

void DataSet::open() {
  if (open_) return;
  QSqlQuery q = db_.run(sql_, params_);
  const QSqlRecord rec = q.record();
  QStringList fields;
  for (int i = 0; i < rec.count(); ++i) fields.append(rec.fieldName(i));
  const bool keyed = !fields.isEmpty() && fields.first() == kRowKey;
  const int skip = keyed ? 1 : 0;
  QList<QVariantList> rows;
  QList<qint64> keys;
  const int n = rec.count();
  while (q.next()) {
    if (keyed) keys.append(q.value(0).toLongLong());
    QVariantList row;
    row.reserve(n - skip);
    for (int i = skip; i < n; ++i) row.append(q.value(i));
    rows.append(std::move(row));
  }
  const bool sameColumns = fields.mid(skip) == fields_;
  beginResetModel();
  keyed_ = keyed;
  fields_ = fields.mid(skip);
  rows_ = std::move(rows);
  keys_ = std::move(keys);
  order_.resize(rows_.size());
  for (int i = 0; i < order_.size(); ++i) order_[i] = i;
  sort_.clear();
  if (!sameColumns) titles_ = QList<TitleStyle>(fields_.size());
  open_ = true;
  endResetModel();
  first();
}

void DataSet::close() {
  if (!open_) return;
  beginResetModel();
  open_ = false;
  rows_.clear();
  keys_.clear();
  order_.clear();
  sort_.clear();
  endResetModel();
  setCurrent(-1);
}

QVariant DataSet::value(int row, int field) const {
  if (row < 0 || row >= order_.size() || field < 0 || field >= fields_.size()) return QVariant();
  return rows_.at(order_.at(row)).at(field);
}

qint64 DataSet::key(int row) const {
  if (!keyed_ || row < 0 || row >= order_.size()) return -1;
  return keys_.at(order_.at(row));
}

void DataSet::setCurrent(int row) {
  if (row >= order_.size()) row = int(order_.size()) - 1;
  if (row < -1) row = -1;
  if (row == current_) return;
  current_ = row;
  Q_EMIT currentChanged(row);
}

QString DataSet::currentText(const QString& field) const { return DisplayText(current(field)); }

void DataSet::setSort(const QString& text) {
  const int blank = text.lastIndexOf(QLatin1Char(' '));
  const int field = fieldIndex(text.left(blank));
  if (!open_ || field < 0) throw Error(QStringLiteral("无法按“%1”排序。").arg(text));
  const bool descending = text.mid(blank + 1).compare(QStringLiteral("DESC"), Qt::CaseInsensitive) == 0;
  const int currentRecord = current_ < 0 ? -1 : order_.at(current_);

  // Empty values first, numbers by value, text in Chinese dictionary order; ties keep their order.
  QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  collator.setNumericMode(false);
  QList<QCollatorSortKey> textKeys;
  textKeys.reserve(rows_.size());
  for (const QVariantList& r : rows_) textKeys.append(collator.sortKey(r.at(field).toString()));
  auto rank = [&](int i) {
    const QVariant& v = rows_.at(i).at(field);
    return v.isNull() ? 0 : (v.typeId() == QMetaType::QString ? 2 : 1);
  };
  auto less = [&](int a, int b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 1) return rows_.at(a).at(field).toDouble() < rows_.at(b).at(field).toDouble();
    if (ra == 2) return textKeys.at(a).compare(textKeys.at(b)) < 0;
    return false;
  };
  Q_EMIT layoutAboutToBeChanged();
  for (int i = 0; i < order_.size(); ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return descending ? less(b, a) : less(a, b); });
  sort_ = text;
  Q_EMIT layoutChanged();
  if (currentRecord >= 0) {
    current_ = -1;
    setCurrent(int(order_.indexOf(currentRecord)));
  }
}

void DataSet::setTitleStyle(int column, const QColor& color, bool bold) {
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

int DataSet::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(order_.size()); }

int DataSet::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(fields_.size()); }

QVariant DataSet::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
  return DisplayText(value(index.row(), index.column()));
}

QVariant DataSet::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= fields_.size()) return QVariant();
  const TitleStyle& t = titles_.at(section);
  switch (role) {
    case Qt::DisplayRole:
      return t.text.isEmpty() ? fields_.at(section) : t.text;
    case Qt::ForegroundRole:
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
