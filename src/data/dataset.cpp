#include "data/dataset.h"

#include <algorithm>
#include <cctype>

#include <QCollator>
#include <QFont>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/error.h"
#include "data/convert.h"
#include "data/database.h"

namespace {

constexpr int kBlock = 200;  // rows read at a time

}  // namespace

QList<DataSet::Rank> DataSet::rankValues(const QList<QVariant>& values) {
  // Text is ranked once per distinct value.
  QHash<QString, int> distinct;
  distinct.reserve(values.size());
  QStringList texts;
  QList<Rank> ranks(values.size());
  for (int i = 0; i < values.size(); ++i) {
    const QVariant& v = values.at(i);
    Rank& r = ranks[i];
    r = {0, 0.0, 0};
    if (v.isNull()) continue;
    if (v.typeId() == QMetaType::QString) {
      r.kind = 2;
      const QString s = v.toString();
      auto it = distinct.constFind(s);
      if (it == distinct.constEnd()) {
        it = distinct.insert(s, int(texts.size()));
        texts.append(s);
      }
      r.text = *it;
    } else {
      r.kind = 1;
      r.number = v.toDouble();
    }
  }
  if (texts.isEmpty()) return ranks;
  QList<int> byText(texts.size());
  for (int i = 0; i < byText.size(); ++i) byText[i] = i;
  const bool plain = std::all_of(texts.begin(), texts.end(), [](const QString& t) {
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
  });
  if (plain) {
    // Digits and Latin letters only (numbers of all kinds): the dictionary order is digits, then
    // letters regardless of case, lower case first among equals; no collation is needed for that.
    QList<QByteArray> keys;
    keys.reserve(texts.size());
    for (const QString& t : texts) {
      // The text folded to lower case, then the text with its case swapped to break ties.
      QByteArray key(2 * t.size() + 1, '\0');
      for (int i = 0; i < t.size(); ++i) {
        const char c = char(t.at(i).unicode());
        const bool letter = std::isalpha(static_cast<unsigned char>(c));
        key[i] = letter ? char(std::tolower(static_cast<unsigned char>(c))) : c;
        key[t.size() + 1 + i] = letter ? char(c ^ 0x20) : c;
      }
      keys.append(key);
    }
    std::sort(byText.begin(), byText.end(), [&](int x, int y) { return keys.at(x) < keys.at(y); });
  } else {
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    QList<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString& t : texts) keys.append(collator.sortKey(t));
    std::sort(byText.begin(), byText.end(), [&](int x, int y) { return keys.at(x).compare(keys.at(y)) < 0; });
  }
  QList<int> place(texts.size());
  for (int r = 0; r < byText.size(); ++r) place[byText.at(r)] = r;
  for (Rank& r : ranks)
    if (r.kind == 2) r.text = place.at(r.text);
  return ranks;
}

QList<int> DataSet::orderOf(const QList<Rank>& ranks, bool descending) {
  auto less = [](const Rank& a, const Rank& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.kind == 1) return a.number < b.number;
    return a.kind == 2 && a.text < b.text;
  };
  QList<int> order(ranks.size());
  for (int i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return descending ? less(ranks.at(b), ranks.at(a)) : less(ranks.at(a), ranks.at(b));
  });
  return order;
}

DataSet::DataSet(Database& db, QObject* parent) : QAbstractTableModel(parent), db_(db) {}

void DataSet::setTable(const QString& table, const QString& condition, const QVariantList& params, const QString& order) {
  table_ = table;
  condition_ = condition;
  orderBy_ = order;
  params_ = params;
  sql_.clear();
}

void DataSet::setSql(const QString& sql, const QVariantList& params) {
  sql_ = sql;
  params_ = params;
  table_.clear();
  condition_.clear();
  orderBy_.clear();
}

QString DataSet::whereClause() const {
  return condition_.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition_;
}

QString DataSet::selection() const {
  // Record order unless told otherwise: without it the engine may walk a covering index and give its
  // order instead.
  return whereClause() + QStringLiteral(" ORDER BY ") + (orderBy_.isEmpty() ? QStringLiteral("rowid") : orderBy_);
}

void DataSet::open() {
  if (open_) return;
  QStringList fields;
  QList<qint64> keys;
  QList<QVariantList> rows;
  if (!table_.isEmpty()) {
    fields = db_.columns(table_);
    QSqlQuery q = db_.run(QStringLiteral("SELECT rowid FROM %1%2").arg(quoted(table_), selection()), params_);
    while (q.next()) keys.append(q.value(0).toLongLong());
  } else {
    QSqlQuery q = db_.run(sql_, params_);
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) fields.append(rec.fieldName(i));
    const int n = rec.count();
    while (q.next()) {
      QVariantList row;
      row.reserve(n);
      for (int i = 0; i < n; ++i) row.append(q.value(i));
      rows.append(std::move(row));
    }
  }
  beginResetModel();
  if (fields != fields_) titles_ = QList<TitleStyle>(fields.size());
  fields_ = fields;
  keys_ = std::move(keys);
  rows_ = std::move(rows);
  order_.resize(recordCount());
  for (int i = 0; i < order_.size(); ++i) order_[i] = i;
  cache_.clear();
  ranks_.clear();
  sort_.clear();
  open_ = true;
  endResetModel();
  current_ = -1;
  first();
}

void DataSet::close() {
  if (!open_) return;
  resetTitleStyles();
  discard();
}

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
  aboutToDiscard();
  beginResetModel();
  open_ = false;
  keys_.clear();
  rows_.clear();
  order_.clear();
  cache_.clear();
  ranks_.clear();
  sort_.clear();
  endResetModel();
  setCurrent(-1);
}

void DataSet::requeryInPlace() {
  const int row = current_;
  requery();
  setCurrent(qMin(row, recordCount() - 1));
}

int DataSet::recordCount() const { return int(table_.isEmpty() ? rows_.size() : keys_.size()); }

QVariantList DataSet::uncachedKeys(int start, int end) const {
  QVariantList wanted;
  for (int r = start; r < end; ++r)
    if (!cache_.contains(keys_.at(order_.at(r)))) wanted.append(keys_.at(order_.at(r)));
  return wanted;
}

QHash<qint64, QVariantList> DataSet::readRows(const QVariantList& keys) const {
  QHash<qint64, QVariantList> out;
  if (keys.isEmpty()) return out;
  const QString marks = QStringList(keys.size(), QStringLiteral("?")).join(QLatin1Char(','));
  QSqlQuery q = db_.run(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid IN (%2)").arg(quoted(table_), marks), keys);
  const int n = int(fields_.size());
  while (q.next()) {
    QVariantList values;
    values.reserve(n);
    for (int i = 1; i <= n; ++i) values.append(q.value(i));
    out.insert(q.value(0).toLongLong(), std::move(values));
  }
  // A row that another program deleted meanwhile shows empty.
  for (const QVariant& k : keys)
    if (!out.contains(k.toLongLong())) out.insert(k.toLongLong(), QVariantList(n));
  return out;
}

void DataSet::fetchAround(int row) const {
  const int start = row - row % kBlock;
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
    const QHash<qint64, QVariantList> block = readRows(uncachedKeys(start, end));
    for (int r = start; r < end; ++r) {
      const qint64 key = keys_.at(order_.at(r));
      auto cached = cache_.constFind(key);
      each(cached != cache_.constEnd() ? *cached : block.value(key));
    }
  }
}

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
  return keys_.at(order_.at(row));
}

int DataSet::rowOf(qint64 key) const {
  const qsizetype record = keys_.indexOf(key);
  return record < 0 ? -1 : int(order_.indexOf(int(record)));
}

void DataSet::setCurrent(int row) {
  if (row >= rowCount()) row = rowCount() - 1;
  if (row < -1) row = -1;
  if (row == current_) return;
  current_ = row;
  Q_EMIT currentChanged(row);
}

QString DataSet::currentText(const QString& field) const { return DisplayText(current(field)); }

void DataSet::setSort(const QString& text) {
  const int blank = int(text.lastIndexOf(QLatin1Char(' ')));
  const int field = fieldIndex(text.left(blank));
  if (!open_ || field < 0) throw Error(QStringLiteral("无法按“%1”排序。").arg(text));
  const bool descending = text.mid(blank + 1).compare(QStringLiteral("DESC"), Qt::CaseInsensitive) == 0;

  // The ranks of the column's values, in the engine's order; kept for a second click on the column.
  auto cached = ranks_.constFind(field);
  if (cached == ranks_.constEnd()) {
    QList<QVariant> values;
    values.reserve(recordCount());
    if (table_.isEmpty()) {
      for (const QVariantList& r : rows_) values.append(r.at(field));
    } else {
      // The column comes back in the order of the rows read on open; should another program have
      // changed the table meanwhile, the values are matched by rowid instead.
      QSqlQuery q = db_.run(
          QStringLiteral("SELECT rowid, %1 FROM %2%3").arg(quoted(fields_.at(field)), quoted(table_), selection()),
          params_);
      QHash<qint64, QVariant> byKey;
      bool aligned = true;
      for (int i = 0; q.next(); ++i) {
        const qint64 key = q.value(0).toLongLong();
        if (aligned && i < keys_.size() && keys_.at(i) == key) {
          values.append(q.value(1));
          continue;
        }
        aligned = false;
        byKey.insert(key, q.value(1));
      }
      if (!aligned || values.size() != keys_.size()) {
        for (int i = 0; i < values.size(); ++i) byKey.insert(keys_.at(i), values.at(i));
        values.clear();
        for (qint64 k : keys_) values.append(byKey.value(k));
      }
    }
    cached = ranks_.insert(field, rankValues(values));
  }
  const QList<int> order = orderOf(*cached, descending);

  Q_EMIT layoutAboutToBeChanged();
  const int currentRecord = current_ < 0 ? -1 : order_.at(current_);
  order_ = order;
  sort_ = text;
  Q_EMIT layoutChanged();
  current_ = -1;
  setCurrent(currentRecord < 0 ? -1 : int(order_.indexOf(currentRecord)));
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

int DataSet::rowCount(const QModelIndex& parent) const { return parent.isValid() || !open_ ? 0 : recordCount(); }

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
