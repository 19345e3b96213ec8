// The in-memory sort of a data set: the ranks of a column's values (empty first, then numbers by value,
// then text in Chinese dictionary order) and the order of the rows by them. A table data set's column is
// read through the engine's own interface, from an index when there is one, a large one in two halves on
// two connections at once, its texts given their collation keys in parallel.
#include "data/dataset.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "data/collation.h"
#include "data/database.h"
#include "data/error.h"

QList<DataSet::Rank> DataSet::rankValues(const QList<QVariant>& values) {
  // Text is ranked once per distinct value.
  QHash<QString, int> distinct;
  distinct.reserve(values.size());
  QStringList texts;
  QList<Rank> ranks(values.size());
  for (int i = 0; i < values.size(); ++i) {
    const QVariant& v = values.at(i);
    Rank& r = ranks[i];
    r = {0, 0, 0.0};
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
  placeTexts(ranks, texts);
  return ranks;
}

void DataSet::placeTexts(QList<Rank>& ranks, const QStringList& texts) {
  if (texts.isEmpty()) return;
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
    // The collation keys are made on every core, each part of the texts with a collator of its own,
    // one after the other in the part's own buffer. Each part is then sorted by its keys on its core,
    // and the sorted parts merged.
    const int parts = texts.size() < 2000 ? 1 : qBound(1, int(std::thread::hardware_concurrency()), 8);
    auto bound = [&](int part) { return texts.size() * part / parts; };
    std::vector<std::vector<char>> made(parts);
    std::vector<std::string_view> keys(texts.size());
    // Texts the order holds equal (canonical forms of one text) keep their given order, as the engines keep it.
    auto byKey = [&](int x, int y) { return keys[x] != keys[y] ? keys[x] < keys[y] : x < y; };
    // Opened here: a failure to open is thrown on this thread.
    std::vector<ChineseCollatorPtr> collators;
    for (int p = 0; p < parts; ++p) collators.push_back(ChineseCollator());
    auto make = [&](int part) {
      const auto& collator = collators[std::size_t(part)];
      std::vector<char>& buffer = made[part];
      std::vector<std::pair<std::size_t, int>> spans;  // where each key starts, and its length
      buffer.resize(16 * std::size_t(bound(part + 1) - bound(part)) + 64);
      std::size_t used = 0;
      for (qsizetype i = bound(part); i < bound(part + 1); ++i) {
        const QString& t = texts.at(i);
        auto write = [&] {
          return ucol_getSortKey(collator.get(), reinterpret_cast<const UChar*>(t.utf16()), int32_t(t.size()),
                                 reinterpret_cast<uint8_t*>(buffer.data() + used), int32_t(buffer.size() - used));
        };
        int length = write();
        if (used + std::size_t(length) > buffer.size()) {
          buffer.resize(2 * buffer.size() + std::size_t(length));
          length = write();
        }
        // The key ends in a zero byte, its only one: compared without it.
        spans.emplace_back(used, length - 1);
        used += std::size_t(length);
      }
      for (qsizetype i = bound(part); i < bound(part + 1); ++i) {
        const auto& [start, length] = spans[std::size_t(i - bound(part))];
        keys[std::size_t(i)] = std::string_view(buffer.data() + start, std::size_t(length));
      }
      std::sort(byText.begin() + bound(part), byText.begin() + bound(part + 1), byKey);
    };
    {
      // Joined on leaving the block, also when making the keys throws.
      std::vector<std::jthread> threads;
      for (int p = 1; p < parts; ++p) threads.emplace_back(make, p);
      make(0);
    }
    for (int p = 1; p < parts; ++p) std::inplace_merge(byText.begin(), byText.begin() + bound(p), byText.begin() + bound(p + 1), byKey);
  }
  QList<int> place(texts.size());
  for (int r = 0; r < byText.size(); ++r) place[byText.at(r)] = r;
  for (Rank& r : ranks)
    if (r.kind == 2) r.text = place.at(r.text);
}

QList<int> DataSet::orderOf(const QList<Rank>& ranks, bool descending) {
  QList<int> order(ranks.size());
  if (std::none_of(ranks.begin(), ranks.end(), [](const Rank& r) { return r.kind == 1; })) {
    // Empty values and texts only: a counting sort by place, which keeps equal values in their order.
    int places = 0;
    for (const Rank& r : ranks)
      if (r.kind == 2) places = qMax(places, r.text + 1);
    QList<int> start(places + 2, 0);
    auto bucket = [&](const Rank& r) { return r.kind == 0 ? (descending ? places : 0) : (descending ? places - 1 - r.text : r.text + 1); };
    for (const Rank& r : ranks) ++start[bucket(r) + 1];
    for (int b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (int i = 0; i < ranks.size(); ++i) order[start[bucket(ranks.at(i))]++] = i;
    return order;
  }
  auto less = [](const Rank& a, const Rank& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.kind == 1) return a.number < b.number;
    return a.kind == 2 && a.text < b.text;
  };
  for (int i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return descending ? less(ranks.at(b), ranks.at(a)) : less(ranks.at(a), ranks.at(b));
  });
  return order;
}

void DataSet::setSort(const QString& text) {
  const int blank = int(text.lastIndexOf(QLatin1Char(' ')));
  const int field = fieldIndex(text.left(blank));
  if (!open_ || field < 0) throw Error(QStringLiteral("无法按“%1”排序。").arg(text));
  const bool descending = text.mid(blank + 1).compare(QStringLiteral("DESC"), Qt::CaseInsensitive) == 0;

  // The ranks of the column's values, in the engine's order; kept for a second click on the column.
  // Those of the column sorted before are let go first: at 16 bytes a row, a register of 300,000
  // persons would otherwise hold another 5 MB for each column clicked.
  if (ranked_.field != field) {
    ranked_ = {};
    ranked_ = {field, table_.isEmpty() ? rankValues(columnOfRows(field)) : readRanks(field)};
  }
  const QList<int> order = orderOf(ranked_.ranks, descending);

  Q_EMIT layoutAboutToBeChanged();
  const int currentRecord = current_ < 0 ? -1 : order_.at(current_);
  order_ = order;
  sort_ = text;
  Q_EMIT layoutChanged();
  current_ = -1;
  setCurrent(currentRecord < 0 ? -1 : int(order_.indexOf(currentRecord)));
}

QList<QVariant> DataSet::columnOfRows(int field) const {
  QList<QVariant> values;
  values.reserve(rows_.size());
  for (const QVariantList& r : rows_) values.append(r.at(field));
  return values;
}

namespace {

// A column's texts as read, one after the other in `bytes`, with the rows they belong to; and its
// numbers. While a column holds few distinct texts (a group, a sex, a grade) each text's number among
// them is kept as it is read; a column of many is sorted by the texts' bytes instead. A piece for each
// row, made small: every page of memory a sort takes anew costs the system time to give.
struct ColumnPart {
  static constexpr int kFew = 256;
  struct Piece {
    int position;
    int id;  // among `few`, while the column has few texts
    quint32 offset, size;
    quint64 head = 0;  // the eight bytes after what all texts share, once sorted by bytes
  };
  // Refuses more bytes than a piece can point into.
  void makeRoom(qsizetype more) const {
    if (bytes.size() + more > qsizetype(std::numeric_limits<quint32>::max())) throw Error(QStringLiteral("这一列的文字太多，无法排序。"));
  }
  QByteArray bytes;
  std::vector<Piece> pieces;
  std::vector<std::pair<int, double>> numbers;
  QHash<QByteArray, int> few;
  bool many = false;
  // Whether the texts hold digits and Latin letters only, and letters of which case.
  bool plain = true, lower = false, upper = false;

  QByteArrayView view(const Piece& p) const { return QByteArrayView(bytes.constData() + p.offset, p.size); }
  auto byBytes() const {
    return [this](const Piece& a, const Piece& b) { return a.head != b.head ? a.head < b.head : view(a) < view(b); };
  }
  void add(int position, QByteArrayView t) {
    int id = -1;
    if (!many) {
      auto it = few.constFind(QByteArray::fromRawData(t.data(), t.size()));
      if (it == few.constEnd() && few.size() < kFew) it = few.insert(t.toByteArray(), int(few.size()));
      if (it == few.constEnd()) many = true;
      else id = *it;
    }
    makeRoom(t.size());
    pieces.push_back({position, id, quint32(bytes.size()), quint32(t.size())});
    bytes.append(t);
    for (char c : t) {
      const bool l = c >= 'a' && c <= 'z', u = c >= 'A' && c <= 'Z';
      plain = plain && (l || u || (c >= '0' && c <= '9'));
      lower = lower || l;
      upper = upper || u;
    }
  }
  // Texts that all begin alike (the identity numbers of one county, telephone numbers) are compared first
  // by the eight bytes after what they share, held in each piece; a large column is sorted on two cores.
  void sortByBytes() {
    if (pieces.empty()) return;
    const char* data = bytes.constData();
    const QByteArrayView first = view(pieces.front());
    qsizetype shared = first.size();
    for (const Piece& p : pieces) {
      qsizetype k = 0;
      while (k < shared && k < p.size && data[p.offset + k] == first[k]) ++k;
      shared = k;
      if (shared == 0) break;
    }
    for (Piece& p : pieces) {
      quint64 head = 0;
      for (qsizetype k = shared; k < shared + 8; ++k) head = head << 8 | (k < p.size ? quint8(data[p.offset + k]) : 0u);
      p.head = head;
    }
    const auto middle = pieces.begin() + qsizetype(pieces.size()) / 2;
    if (pieces.size() < 20000 || std::thread::hardware_concurrency() < 2) {
      std::sort(pieces.begin(), pieces.end(), byBytes());
      return;
    }
    {
      std::jthread other([&] { std::sort(middle, pieces.end(), byBytes()); });
      std::sort(pieces.begin(), middle, byBytes());
    }
    std::inplace_merge(pieces.begin(), middle, pieces.end(), byBytes());
  }
};

}  // namespace

// The rows' places come in the texts' order, not the rows': spread into one int for each row, they stay
// in the processor's cache, where ranks spread alike would not, and the ranks are made from them in the
// rows' order.
QList<DataSet::Rank> DataSet::ranksOf(const std::vector<int>& places, const std::vector<std::pair<int, double>>& numbers) {
  QList<Rank> ranks(qsizetype(places.size()));
  for (std::size_t i = 0; i < places.size(); ++i) ranks[qsizetype(i)] = places[i] < 0 ? Rank{0, 0, 0.0} : Rank{2, places[i], 0.0};
  for (const auto& [position, number] : numbers) ranks[position] = {1, 0, number};
  return ranks;
}

QList<DataSet::Rank> DataSet::readRanks(int field) const {
  const QString column = fields_.at(field);
  // With an index on the column the engine hands the values over from the index, a fraction of the
  // table, with equal values one after the other; otherwise from the table in key order, a large
  // table in two halves read on two cores.
  // A column that the engine keeps in the Chinese order (in an index of its own) is read in that order,
  // unless the data set shows a part of the table: each row's place is then counted as the rows come,
  // with nothing to keep or collate.
  const QString chinese = condition_.isEmpty() && orderBy_.isEmpty() ? db_.chineseOrder(table_, column) : QString();
  const bool indexed = chinese.isEmpty() && orderBy_.isEmpty() && db_.indexLeadsWith(table_, column);
  // Inside a transaction the second connection would not see what it wrote (and on the file waits for
  // it to end): all is read on the connection of the transaction.
  const bool halves = !indexed && orderBy_.isEmpty() && keys_.size() >= 20000 && !db_.inTransaction();

  // Where each key stands among the rows read on open: a row another program added meanwhile is not
  // shown and is left out; a row it deleted stays empty. Keys that lie close together (a table's own
  // numbering) are found by their distance from the first, others through a hash.
  const auto [low, high] = std::minmax_element(keys_.begin(), keys_.end());
  const bool dense = !keys_.isEmpty() && *high - *low < 4 * keys_.size() + 4096;
  std::vector<int> slots;
  QHash<qint64, int> positions;
  if (dense) {
    slots.assign(std::size_t(*high - *low + 1), -1);
    for (int i = 0; i < keys_.size(); ++i) slots[std::size_t(keys_.at(i) - *low)] = i;
  } else {
    positions.reserve(keys_.size());
    for (int i = 0; i < keys_.size(); ++i) positions.insert(keys_.at(i), i);
  }
  auto positionOf = [&](qint64 key) {
    if (!dense) return positions.value(key, -1);
    return key < *low || key > *high ? -1 : slots[std::size_t(key - *low)];
  };
  auto read = [&](Statement& q, ColumnPart& out, qsizetype expected) {
    out.pieces.reserve(std::size_t(expected));
    out.bytes.reserve(expected * 16);
    while (q.next()) {
      const int position = positionOf(q.integer(0));
      if (position < 0) continue;
      if (q.isText(1)) {
        out.add(position, q.text(1));
      } else if (!q.isNull(1)) {
        out.numbers.emplace_back(position, q.number(1));
      }
    }
  };
  const QString select = QStringLiteral("SELECT %1, %2 FROM %3").arg(db_.rowKey(table_), quoted(column), quoted(table_));
  if (!chinese.isEmpty()) {
    // The values come in their order: each text's place is the number of different texts before it.
    std::vector<int> places(std::size_t(keys_.size()), -1);
    std::vector<std::pair<int, double>> numbers;
    const auto q = db_.prepareBulkRead(select + QStringLiteral(" ORDER BY ") + chinese);
    q->bind({});
    QByteArray previous;
    int place = -1;
    while (q->next()) {
      const int position = positionOf(q->integer(0));
      if (position < 0) continue;
      if (q->isText(1)) {
        const QByteArrayView t = q->text(1);
        if (place < 0 || t != previous) {
          ++place;
          previous.resize(t.size());
          std::copy(t.begin(), t.end(), previous.begin());
        }
        places[std::size_t(position)] = place;
      } else if (!q->isNull(1)) {
        numbers.emplace_back(position, q->number(1));
      }
    }
    return ranksOf(places, numbers);
  }
  // A text column of a data set that binds no values is read in bulk (on a server copied out, which
  // gives every value as text and takes no bound values): the rows are not held by the engine first.
  const bool bulk = params_.isEmpty() && texts_.value(field);
  auto statement = [&](const QString& sql, bool alongside) {
    if (bulk) return alongside ? db_.prepareBulkReadAlongside(sql) : db_.prepareBulkRead(sql);
    return alongside ? db_.prepareAlongside(sql) : db_.prepare(sql);
  };
  ColumnPart all;
  if (!halves) {
    const auto q = statement(select + whereClause() + (indexed ? QStringLiteral(" ORDER BY ") + quoted(column) : QString()), false);
    q->bind(params_);
    read(*q, all, keys_.size());
  } else {
    // The halves are bounded by keys written into the statements, which a bulk read needs.
    const qint64 middle = keys_.at(keys_.size() / 2);
    auto range = [&](qint64 from, qint64 to) {
      return select + QStringLiteral(" WHERE %1 BETWEEN %2 AND %3").arg(db_.rowKey(table_)).arg(from).arg(to) +
             (condition_.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(condition_));
    };
    ColumnPart second;
    std::exception_ptr failure;
    const auto alongside = statement(range(middle, keys_.last()), true);
    // Joined on every path: the read below may throw (a locked or vanished file) while it runs.
    std::jthread other([&] {
      try {
        alongside->bind(params_);
        read(*alongside, second, keys_.size() / 2 + 1);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    {
      const auto q = statement(range(keys_.first(), middle - 1), false);
      q->bind(params_);
      // Room for the second half's pieces too, which join these.
      read(*q, all, keys_.size());
    }
    other.join();
    if (failure) std::rethrow_exception(failure);
    all.makeRoom(second.bytes.size());
    const qsizetype shift = all.bytes.size();
    all.bytes.append(second.bytes);
    // The second half's few texts numbered among the first half's.
    QList<int> ids(second.few.size());
    for (auto it = second.few.constBegin(); it != second.few.constEnd() && !all.many; ++it) {
      auto found = all.few.constFind(it.key());
      if (found == all.few.constEnd()) found = all.few.insert(it.key(), int(all.few.size()));
      ids[it.value()] = *found;
    }
    for (ColumnPart::Piece p : second.pieces) all.pieces.push_back({p.position, p.id < 0 ? -1 : ids.value(p.id, -1), quint32(p.offset + shift), p.size});
    all.numbers.insert(all.numbers.end(), second.numbers.begin(), second.numbers.end());
    all.many = all.many || second.many || all.few.size() > ColumnPart::kFew;
    all.plain = all.plain && second.plain;
    all.lower = all.lower || second.lower;
    all.upper = all.upper || second.upper;
  }
  if (!indexed && all.many) all.sortByBytes();

  std::vector<int> places(std::size_t(keys_.size()), -1);
  // Digits and Latin letters of one case only (numbers of all kinds, identity numbers with their X)
  // sort by their bytes, which is how they come here: their distinct texts need not be ranked again.
  const bool byBytes = all.plain && !(all.lower && all.upper);
  QList<QByteArray> fewTexts;
  QList<QByteArrayView> distinct;
  if (!all.many) {
    // Few texts: numbered in byte order, each row given its text's number.
    fewTexts = all.few.keys();
    std::sort(fewTexts.begin(), fewTexts.end());
    QList<int> place(fewTexts.size());
    for (int i = 0; i < fewTexts.size(); ++i) place[all.few.value(fewTexts.at(i))] = i;
    for (const ColumnPart::Piece& p : all.pieces) places[std::size_t(p.position)] = place.at(p.id);
    for (const QByteArray& t : fewTexts) distinct.append(t);
  } else {
    // Equal texts are side by side: as the index gave them, or sorted by their bytes. An index on a
    // column that ignores the case of Latin letters may interleave texts that differ only in case;
    // such runs are sorted by bytes too.
    // The engine folds the case of the ASCII letters alone.
    auto folded = [](QByteArrayView a, QByteArrayView b) {
      if (a.size() != b.size()) return false;
      for (qsizetype k = 0; k < a.size(); ++k) {
        const char x = a[k] >= 'A' && a[k] <= 'Z' ? char(a[k] + 32) : a[k];
        const char y = b[k] >= 'A' && b[k] <= 'Z' ? char(b[k] + 32) : b[k];
        if (x != y) return false;
      }
      return true;
    };
    if (indexed)
      for (std::size_t i = 0; i < all.pieces.size();) {
        std::size_t j = i + 1;
        while (j < all.pieces.size() && folded(all.view(all.pieces[j]), all.view(all.pieces[i]))) ++j;
        if (std::any_of(all.pieces.begin() + i + 1, all.pieces.begin() + j, [&](const ColumnPart::Piece& p) { return all.view(p) != all.view(all.pieces[i]); }))
          std::sort(all.pieces.begin() + i, all.pieces.begin() + j, all.byBytes());
        i = j;
      }
    int place = -1;
    for (std::size_t i = 0; i < all.pieces.size(); ++i) {
      const ColumnPart::Piece& p = all.pieces[i];
      // Neighbours with different heads differ without their texts read.
      if (i == 0 || p.head != all.pieces[i - 1].head || all.view(all.pieces[i - 1]) != all.view(p)) {
        ++place;
        if (!byBytes) distinct.append(all.view(p));
      }
      places[std::size_t(p.position)] = place;
    }
  }
  QList<Rank> ranks = ranksOf(places, all.numbers);
  if (byBytes) return ranks;
  QStringList texts;
  texts.reserve(distinct.size());
  for (QByteArrayView t : distinct) texts.append(QString::fromUtf8(t));
  placeTexts(ranks, texts);
  return ranks;
}
