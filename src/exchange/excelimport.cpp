#include "exchange/excelimport.h"

#include <algorithm>
#include <optional>

#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>

#include "data/clock.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/history.h"
#include "data/identity.h"
#include "exchange/sheetreader.h"
#include "widgets/busycursor.h"
#include "widgets/dialogs.h"

ImportMapping MappingOf(const QString& table) {
  if (table == QStringLiteral("人表")) return ImportMapping::Persons;
  if (table == QStringLiteral("户表")) return ImportMapping::Households;
  return ImportMapping::Events;
}

QString GetPriorStr(const QString& text, const QString& key) {
  const int at = int(text.indexOf(key));
  return at < 0 ? text : text.left(at + key.size() + 2);
}

namespace {

// What one table column takes from the sheet.
struct Target {
  QString column;
  int sheetColumn = 0;  // 1-based
  enum Kind { Text, Number, Date } kind = Text;
  int maxLength = 0;  // 0: no limit
  // 户号 and 身份证号: stored by the one rule of numbers (see StoredNumber), by which duplicates are told.
  bool number = false;
};

QList<Target> targetsFor(Database& db, const QString& table, ImportMapping mapping) {
  QList<Target> out;
  const QList<Database::Column> info = db.catalogue(table);
  for (int i = 0; i < info.size(); ++i) {
    const QString& name = info.at(i).name;
    const int sheetColumn = i + 1;
    if (mapping == ImportMapping::Persons && (name == QStringLiteral("人号") || name == QStringLiteral("更新时间"))) continue;
    if (mapping == ImportMapping::Events && sheetColumn == 1) continue;
    Target t{name, sheetColumn};
    if (info.at(i).kind == Database::ColumnKind::Number || info.at(i).kind == Database::ColumnKind::Key) t.kind = Target::Number;
    else if (info.at(i).kind == Database::ColumnKind::Date) t.kind = Target::Date;
    if (mapping == ImportMapping::Events) t.maxLength = kEventTextLength;
    t.number = mapping != ImportMapping::Events && (name == QStringLiteral("户号") || name == QStringLiteral("身份证号"));
    out.append(t);
  }
  return out;
}

QSet<int> TextColumnsOf(const QList<Target>& targets) {
  QSet<int> out;
  for (const Target& t : targets)
    if (t.kind == Target::Text) out.insert(t.sheetColumn);
  return out;
}

// Tells the rows of a person or household sheet whose number is the register's or an earlier row's.
// Numbers are compared by their key (see NumberKey), as they are stored and as the register check
// compares them. A number of up to 18 digits (an identity number's last may be X) is
// kept packed into one integer, which a register of a hundred thousand holds without an allocation
// each; any other as its UTF-8 bytes.
class DuplicateFinder {
 public:
  DuplicateFinder(Database& db, const QString& table, ImportMapping mapping) : persons_(mapping == ImportMapping::Persons) {
    const QString column = persons_ ? QStringLiteral("身份证号") : QStringLiteral("户号");
    sheetColumn_ = int(db.columns(table).indexOf(column)) + 1;
    const auto q = db.prepare(QStringLiteral("SELECT %1 FROM %2").arg(quoted(column), quoted(table)));
    q->bind({});
    while (q->next()) add(StoredNumber(QString::fromUtf8(q->text(0))).toUtf8(), registered_, registeredTexts_);
  }
  int sheetColumn() const { return sheetColumn_; }
  // Counts the row's number; false for a duplicate.
  bool count(const QString& cell, SheetDuplicates& found) {
    const QString stored = StoredNumber(cell);
    if (stored.isEmpty()) return true;
    const QByteArray bytes = stored.toUtf8();
    const QByteArrayView t(bytes);
    // Not yet among the register's, nor an earlier row's.
    const std::optional<quint64> n = number(t);
    if (n ? registered_.contains(*n) : registeredTexts_.contains(text(t))) {
      ++found.inRegister;
      return false;
    }
    if (!add(t, seen_, seenTexts_)) {
      ++found.inSheet;
      return false;
    }
    return true;
  }

 private:
  std::optional<quint64> number(QByteArrayView t) const { return PackedDigits(t, persons_); }
  // Any other number by its key, as the register check compares it.
  QByteArray text(QByteArrayView t) const { return NumberKey(QString::fromUtf8(t)).toUtf8(); }
  // Adds the stored form of a number to the sets; false when it was there.
  bool add(QByteArrayView t, QSet<quint64>& numbers, QSet<QByteArray>& texts) const {
    if (t.isEmpty()) return true;
    if (const std::optional<quint64> n = number(t)) {
      const qsizetype before = numbers.size();
      numbers.insert(*n);
      return numbers.size() > before;
    }
    const qsizetype before = texts.size();
    texts.insert(text(t));
    return texts.size() > before;
  }

  bool persons_;
  int sheetColumn_ = 0;
  QSet<quint64> registered_, seen_;
  QSet<QByteArray> registeredTexts_, seenTexts_;
};

// A plain decimal number with a fractional part: the only cells whose digits the event import cuts.
bool holdsDecimalNumber(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[+-]?\\d*\\.\\d+$"));
  return number.match(text.trimmed()).hasMatch();
}

QVariant valueFor(const Target& t, const QString& cell, ImportMapping mapping) {
  QString text = t.number ? StoredNumber(cell) : cell;
  if (mapping == ImportMapping::Events && holdsDecimalNumber(text)) text = GetPriorStr(text, QStringLiteral("."));
  switch (t.kind) {
    case Target::Number: return NumberFromText(text, t.column);
    case Target::Date: return DateFromText(text, t.column);
    case Target::Text: break;
  }
  if (t.maxLength > 0 && CharacterCount(text) > t.maxLength)
    throw Error(QStringLiteral("“%1”超过了%2个字符（%3）。").arg(text, QString::number(t.maxLength), t.column));
  // An empty cell is empty text, as the windows store an empty box, never NULL.
  return text.isNull() ? QStringLiteral("") : text;
}

}  // namespace

QString DuplicatesText(ImportMapping mapping, const SheetDuplicates& found, DuplicateRows answer) {
  if (found.count() == 0) return {};
  const QString what = mapping == ImportMapping::Persons ? QStringLiteral("身份证号") : QStringLiteral("户号");
  if (answer == DuplicateRows::Ask)
    return QStringLiteral("要导入的表中，%1已在系统中的有%2行，在表中重复出现的有%3行（第一次出现的那一行不算）。")
        .arg(what)
        .arg(found.inRegister)
        .arg(found.inSheet);
  return QStringLiteral("%1已在系统中的%2行、在表中重复的%3行%4。")
      .arg(what)
      .arg(found.inRegister)
      .arg(found.inSheet)
      .arg(answer == DuplicateRows::Skip ? QStringLiteral("已跳过，没有导入") : QStringLiteral("照样导入了"));
}

bool ImportSheet(Database& db, const QString& file, const QString& table, const QStringList& expected,
                 ImportMapping mapping, const QDate& today, int* imported, DuplicateRows duplicates, SheetDuplicates* counted) {
  if (imported) *imported = 0;
  if (counted) *counted = {};
  const QList<Target> targets = targetsFor(db, table, mapping);
  QStringList columns;
  for (const Target& t : targets) columns.append(t.column);
  if (mapping == ImportMapping::Persons) columns.append(QStringLiteral("更新时间"));
  const QString updated = StoredDate(today);
  const QString wanted = expected.join(QString());

  Transaction tx(db);
  // Duplicates are told within this transaction: the register's numbers are read, and no other PC
  // adds to the table, before the first row is stored.
  std::optional<DuplicateFinder> finder;
  SheetDuplicates found;
  if ((counted || duplicates != DuplicateRows::Import) && mapping != ImportMapping::Events) {
    db.lockForCheck(table);
    finder.emplace(db, table, mapping);
  }
  IndexesDeferred indexes(db, table);
  // The rows imported are one entry of the history.
  const HistoryNote note(db, QStringLiteral("导入"));
  BulkAdded added(db, table);
  // The rows go in bulk; the engine may store some of them later than they are added, so the sheet row
  // of every row added is kept to name a row that fails.
  BulkInsert insert(db, table, columns);
  QList<int> sheetRows;
  auto failed = [&](const Error& e) {
    return Error(QStringLiteral("第%1行的数据无法导入：%2").arg(sheetRows.value(insert.stored())).arg(e.text()));
  };
  bool headerRead = false, matches = false;
  int headerColumns = 0;
  QVariantList values;
  values.reserve(columns.size());
  try {
    ReadSheetRows(file, [&](int row, const QStringList& cells) {
      static const QString none;
      auto cell = [&](int sheetColumn) -> const QString& { return sheetColumn <= cells.size() ? cells.at(sheetColumn - 1) : none; };
      if (!headerRead) {
        // The header is the first row of the sheet; a sheet whose first row is empty has none.
        headerRead = true;
        matches = row == 1 && cells.join(QString()) == wanted;
        headerColumns = int(cells.size());
        return matches;
      }
      for (int c = headerColumns; c < cells.size(); ++c)
        if (!cells.at(c).isEmpty())
          throw Error(QStringLiteral("第%1行第%2列在表头之外，有值“%3”，无法导入。").arg(row).arg(c + 1).arg(cells.at(c)));
      // A row whose only values lie in columns the import ignores is an empty row too.
      if (std::all_of(targets.begin(), targets.end(), [&](const Target& t) { return cell(t.sheetColumn).isEmpty(); }))
        return true;
      if (finder && !finder->count(cell(finder->sheetColumn()), found) && duplicates != DuplicateRows::Import) return true;
      // Once a duplicate is found the clerk is to be asked: the rest is only counted.
      if (duplicates == DuplicateRows::Ask && found.count() > 0) return true;
      values.clear();
      for (const Target& t : targets) {
        try {
          values.append(valueFor(t, cell(t.sheetColumn), mapping));
        } catch (const Error& e) {
          throw Error(QStringLiteral("第%1行第%2列（%3）的值无法导入：%4").arg(row).arg(t.sheetColumn).arg(t.column, e.text()));
        }
      }
      if (mapping == ImportMapping::Persons) values.append(updated);
      sheetRows.append(row);
      try {
        insert.add(values);
      } catch (const Error& e) {
        throw failed(e);
      }
      return true;
    }, TextColumnsOf(targets));
    try {
      insert.finish();
    } catch (const Error& e) {
      throw failed(e);
    }
  } catch (const Error& thrown) {
    // The rows before the failing one stay stored, when the engine still holds them and their indexes
    // can be made again. Rows held back are stored first: one of them may be the first to fail.
    Error e = thrown;
    try {
      insert.finish();
    } catch (const Error& earlier) {
      e = failed(earlier);
    }
    const int count = insert.stored();
    bool indexed = true;
    try {
      indexes.restore();
      added.keep();
    } catch (const Error&) {
      indexed = false;
    }
    const int kept = indexed && tx.keep() ? count : 0;
    if (imported) *imported = kept;
    throw Error(e.text() + QLatin1Char('\n') +
                (kept > 0 ? QStringLiteral("已导入前%1行，其余没有导入。").arg(kept) : QStringLiteral("没有导入任何数据。")));
  }
  if (!matches) return false;
  if (counted) *counted = found;
  // Rolled back: the question comes after the transaction.
  if (duplicates == DuplicateRows::Ask && found.count() > 0) return true;
  indexes.restore();
  added.keep();
  tx.commit();
  if (imported) *imported = insert.stored();
  return true;
}

void ImportExcel(QWidget* parent, const AppContext& ctx, const QString& table, const QStringList& expected,
                 ImportMapping mapping, DataSet* shown) {
  const QString file = ctx.dialogs->openFileName(parent, QStringLiteral("打开"), QStringLiteral("所有文件 (*)"));
  if (file.isEmpty()) return;
  // A first run stores nothing when the sheet holds duplicates, and the clerk chooses what becomes of
  // them; the import then runs again with the answer.
  bool matches = false;
  int imported = 0;
  SheetDuplicates found;
  DuplicateRows answer = DuplicateRows::Ask;
  auto run = [&] {
    try {
      BusyCursor busy;
      matches = ImportSheet(*ctx.db, file, table, expected, mapping, ctx.clock->today(), &imported, answer, &found);
    } catch (const Error&) {
      if (shown) shown->requery();  // the rows before a failing one are stored
      throw;
    }
  };
  run();
  if (matches && found.count() > 0) {
    const int choice = ctx.dialogs->choose(parent, QStringLiteral("发现重复"),
                                           DuplicatesText(mapping, found, DuplicateRows::Ask) +
                                               QStringLiteral("\n\n全部导入：照样导入这些行；\n跳过这些行：只导入其余各行；\n取消：什么也不导入。"),
                                           {QStringLiteral("全部导入"), QStringLiteral("跳过这些行"), QStringLiteral("取消")});
    if (choice != 0 && choice != 1) return;
    answer = choice == 1 ? DuplicateRows::Skip : DuplicateRows::Import;
    run();
  }
  if (shown) shown->requery();
  if (!matches) {
    ctx.dialogs->message(parent, kHeaderMismatch);
    return;
  }
  const QString said = DuplicatesText(mapping, found, answer);
  ctx.dialogs->message(parent, said.isEmpty() ? kImportDone : kImportDone + QStringLiteral("\n共导入%1行；").arg(imported) + said);
}
