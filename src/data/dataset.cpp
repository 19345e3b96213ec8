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

// The order that sorts `values`: empty values first, then numbers by value, then text in Chinese
// dictionary order; equal values keep their order.
QList<int> sortOrder(const QList<QVariant>& values, bool descending) {
  struct Entry {
    int kind;  // 0 empty, 1 number, 2 text
    double number;
    int textRank;
    int index;
  };
  // Text is ranked once per distinct value, by the collation's sort keys.
  QHash<QString, int> distinct;
  QStringList texts;
  QList<Entry> entries(values.size());
  for (int i = 0; i < values.size(); ++i) {
    const QVariant& v = values.at(i);
    Entry& e = entries[i];
    e.index = i;
    e.number = 0;
    e.textRank = 0;
    if (v.isNull()) {
      e.kind = 0;
    } else if (v.typeId() == QMetaType::QString) {
      e.kind = 2;
      const QString s = v.toString();
      auto it = distinct.constFind(s);
      if (it == distinct.constEnd()) {
        it = distinct.insert(s, int(texts.size()));
        texts.append(s);
      }
      e.textRank = *it;
    } else {
      e.kind = 1;
      e.number = v.toDouble();
    }
  }
  if (!texts.isEmpty()) {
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
        QByteArray swapped = t.toLatin1();
        for (char& c : swapped)
          if (std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
        keys.append(t.toLower().toLatin1() + '\0' + swapped);
      }
      std::sort(byText.begin(), byText.end(), [&](int a, int b) { return keys.at(a) < keys.at(b); });
    } else {
      QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
      QList<QCollatorSortKey> keys;
      keys.reserve(texts.size());
      for (const QString& t : texts) keys.append(collator.sortKey(t));
      std::sort(byText.begin(), byText.end(), [&](int a, int b) { return keys.at(a).compare(keys.at(b)) < 0; });
    }
    QList<int> rank(texts.size());
    for (int r = 0; r < byText.size(); ++r) rank[byText.at(r)] = r;
    for (Entry& e : entries)
      if (e.kind == 2) e.textRank = rank.at(e.textRank);
  }
  auto less = [](const Entry& a, const Entry& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.kind == 1 && a.number != b.number) return a.number < b.number;
    if (a.kind == 2 && a.textRank != b.textRank) return a.textRank < b.textRank;
    return false;
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (descending ? less(b, a) : less(a, b)) return true;
    if (descending ? less(a, b) : less(b, a)) return false;
    return a.index < b.index;
  });
  QList<int> order(entries.size());
  for (int i = 0; i < entries.size(); ++i) order[i] = entries.at(i).index;
  return order;
}

}  // namespace

DataSet::DataSet(Database& db, QObject* parent) : QAbstractTableModel(parent), db_(db) {}

void DataSet::setTable(const QString& table, const QString& condition, const QVariantList& params) {
  table_ = table;
  condition_ = condition;
  params_ = params;
  sql_.clear();
}

void DataSet::setSql(const QString& sql, const QVariantList& params) {
  sql_ = sql;
  params_ = params;
  table_.clear();
  condition_.clear();
}

QString DataSet::whereClause() const {
  return condition_.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition_;
}

void DataSet::open() {
  if (open_) return;
  QStringList fields;
  QList<qint64> keys;
  QList<QVariantList> rows;
  if (!table_.isEmpty()) {
    fields = db_.columns(table_);
    QSqlQuery q = db_.run(QStringLiteral("SELECT rowid FROM %1%2").arg(quoted(table_), whereClause()), params_);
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
  cache_.clear();
  sort_.clear();
  open_ = true;
  endResetModel();
  current_ = -1;
  first();
}

void DataSet::close() {
  if (!open_) return;
  beginResetModel();
  open_ = false;
  keys_.clear();
  rows_.clear();
  cache_.clear();
  sort_.clear();
  endResetModel();
  setCurrent(-1);
}

int DataSet::recordCount() const { return int(table_.isEmpty() ? rows_.size() : keys_.size()); }

void DataSet::fetchAround(int row) const {
  const int start = row - row % kBlock;
  const int end = qMin(recordCount(), start + kBlock);
  QVariantList wanted;
  for (int r = start; r < end; ++r)
    if (!cache_.contains(keys_.at(r))) wanted.append(keys_.at(r));
  if (wanted.isEmpty()) return;
  const QString marks = QStringList(wanted.size(), QStringLiteral("?")).join(QLatin1Char(','));
  QSqlQuery q = db_.run(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid IN (%2)").arg(quoted(table_), marks), wanted);
  const int n = int(fields_.size());
  while (q.next()) {
    QVariantList values;
    values.reserve(n);
    for (int i = 1; i <= n; ++i) values.append(q.value(i));
    cache_.insert(q.value(0).toLongLong(), std::move(values));
  }
  // A row that another program deleted meanwhile shows empty.
  for (const QVariant& k : wanted)
    if (!cache_.contains(k.toLongLong())) cache_.insert(k.toLongLong(), QVariantList(n));
}

const QVariantList& DataSet::rowValues(int row) const {
  if (table_.isEmpty()) return rows_.at(row);
  auto it = cache_.constFind(keys_.at(row));
  if (it == cache_.constEnd()) {
    fetchAround(row);
    it = cache_.constFind(keys_.at(row));
  }
  return *it;
}

QVariant DataSet::value(int row, int field) const {
  if (!open_ || row < 0 || row >= recordCount() || field < 0 || field >= fields_.size()) return QVariant();
  return rowValues(row).at(field);
}

qint64 DataSet::key(int row) const {
  if (table_.isEmpty() || row < 0 || row >= keys_.size()) return -1;
  return keys_.at(row);
}

void DataSet::setCurrent(int row) {
  if (row >= recordCount()) row = recordCount() - 1;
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

  // The values of the one column, for the rows the data set holds.
  QList<QVariant> values;
  values.reserve(recordCount());
  if (table_.isEmpty()) {
    for (const QVariantList& r : rows_) values.append(r.at(field));
  } else {
    QHash<qint64, QVariant> byKey;
    byKey.reserve(keys_.size());
    QSqlQuery q = db_.run(QStringLiteral("SELECT rowid, %1 FROM %2%3").arg(quoted(fields_.at(field)), quoted(table_), whereClause()),
                          params_);
    while (q.next()) byKey.insert(q.value(0).toLongLong(), q.value(1));
    for (qint64 k : keys_) values.append(byKey.value(k));
  }
  const QList<int> order = sortOrder(values, descending);

  Q_EMIT layoutAboutToBeChanged();
  const int currentRecord = current_;
  int movedCurrent = -1;
  if (table_.isEmpty()) {
    QList<QVariantList> sorted;
    sorted.reserve(rows_.size());
    for (int i : order) sorted.append(rows_.at(i));
    rows_ = std::move(sorted);
  } else {
    QList<qint64> sorted;
    sorted.reserve(keys_.size());
    for (int i : order) sorted.append(keys_.at(i));
    keys_ = std::move(sorted);
  }
  for (int i = 0; i < order.size() && currentRecord >= 0; ++i)
    if (order.at(i) == currentRecord) movedCurrent = i;
  sort_ = text;
  Q_EMIT layoutChanged();
  current_ = -1;
  setCurrent(movedCurrent);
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
