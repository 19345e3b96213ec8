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
  // Persons find their household by this number: blanks around it would lose them.
  bool trimmed = false;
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
    t.trimmed = name == QStringLiteral("户号");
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
class DuplicateFinder {
 public:
  enum Verdict { New, InRegister, InSheet };

  DuplicateFinder(Database& db, const QString& table, ImportMapping mapping)
      : persons_(mapping == ImportMapping::Persons), column_(persons_ ? QStringLiteral("身份证号") : QStringLiteral("户号")) {
    sheetColumn_ = int(db.columns(table).indexOf(column_)) + 1;
    const auto q = db.prepare(QStringLiteral("SELECT %1 FROM %2").arg(quoted(column_), quoted(table)));
    q->bind({});
    while (q->next()) {
      const QString k = key(QString::fromUtf8(q->text(0)));
      if (!k.isEmpty()) registered_.insert(k);
    }
  }
  int sheetColumn() const { return sheetColumn_; }
  Verdict check(const QString& cell) {
    const QString k = key(cell);
    if (k.isEmpty()) return New;
    if (registered_.contains(k)) return InRegister;
    if (seen_.contains(k)) return InSheet;
    seen_.insert(k);
    return New;
  }
  // Counts the verdict; false for a duplicate.
  bool count(const QString& cell, SheetDuplicates& found) {
    switch (check(cell)) {
      case InRegister: ++found.inRegister; return false;
      case InSheet: ++found.inSheet; return false;
      case New: break;
    }
    return true;
  }

 private:
  QString key(const QString& cell) const { return persons_ ? IdentityKey(cell) : cell.trimmed().toLower(); }

  bool persons_;
  QString column_;
  int sheetColumn_ = 0;
  QSet<QString> registered_, seen_;
};

// A plain decimal number with a fractional part: the only cells whose digits the event import cuts.
bool holdsDecimalNumber(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[+-]?\\d*\\.\\d+$"));
  return number.match(text.trimmed()).hasMatch();
}

QVariant valueFor(const Target& t, const QString& cell, ImportMapping mapping) {
  QString text = t.trimmed ? cell.trimmed() : cell;
  if (mapping == ImportMapping::Events && holdsDecimalNumber(text)) text = GetPriorStr(text, QStringLiteral("."));
  switch (t.kind) {
    case Target::Number: return NumberFromText(text, t.column);
    case Target::Date: return DateFromText(text, t.column);
    case Target::Text: break;
  }
  if (t.maxLength > 0 && CharacterCount(text) > t.maxLength)
    throw Error(QStringLiteral("“%1”超过了%2个字符（%3）。").arg(text).arg(t.maxLength).arg(t.column));
  // An empty cell is empty text, as the windows store an empty box, never NULL.
  return text.isNull() ? QStringLiteral("") : text;
}

}  // namespace

SheetDuplicates CountSheetDuplicates(Database& db, const QString& file, const QString& table, const QStringList& expected,
                                     ImportMapping mapping) {
  SheetDuplicates found;
  if (mapping == ImportMapping::Events) return found;
  DuplicateFinder finder(db, table, mapping);
  const QString wanted = expected.join(QString());
  bool headerRead = false;
  ReadSheetRows(file, [&](int row, const QStringList& cells) {
    if (!headerRead) {
      headerRead = true;
      return row == 1 && cells.join(QString()) == wanted;
    }
    finder.count(cells.value(finder.sheetColumn() - 1), found);
    return true;
  }, TextColumnsOf(targetsFor(db, table, mapping)));
  return found;
}

QString DuplicatesText(ImportMapping mapping, const SheetDuplicates& found, DuplicateRows answer) {
  if (found.total() == 0) return {};
  const QString what = mapping == ImportMapping::Persons ? QStringLiteral("身份证号") : QStringLiteral("户号");
  return QStringLiteral("%1已在系统中的%2行、在表中重复的%3行%4。")
      .arg(what)
      .arg(found.inRegister)
      .arg(found.inSheet)
      .arg(answer == DuplicateRows::Skip ? QStringLiteral("已跳过，没有导入") : QStringLiteral("照样导入了"));
}

bool ImportSheet(Database& db, const QString& file, const QString& table, const QStringList& expected,
                 ImportMapping mapping, const QDate& today, int* imported, DuplicateRows duplicates, SheetDuplicates* skipped) {
  if (imported) *imported = 0;
  if (skipped) *skipped = {};
  const QList<Target> targets = targetsFor(db, table, mapping);
  QStringList columns;
  for (const Target& t : targets) columns.append(t.column);
  if (mapping == ImportMapping::Persons) columns.append(QStringLiteral("更新时间"));
  const QString updated = StoredDate(today);
  const QString wanted = expected.join(QString());

  Transaction tx(db);
  // Skipping duplicates checks before it stores: the register's numbers are read, and no other PC
  // adds to the table, within this transaction.
  std::optional<DuplicateFinder> finder;
  SheetDuplicates found;
  if (duplicates == DuplicateRows::Skip && mapping != ImportMapping::Events) {
    db.lockForCheck(table);
    finder.emplace(db, table, mapping);
  }
  IndexesDeferred indexes(db, table);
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
      if (finder && !finder->count(cell(finder->sheetColumn()), found)) return true;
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
    } catch (const Error&) {
      indexed = false;
    }
    const int kept = indexed && tx.keep() ? count : 0;
    if (imported) *imported = kept;
    throw Error(e.text() + QLatin1Char('\n') +
                (kept > 0 ? QStringLiteral("已导入前%1行，其余没有导入。").arg(kept) : QStringLiteral("没有导入任何数据。")));
  }
  if (!matches) return false;
  indexes.restore();
  tx.commit();
  if (imported) *imported = insert.stored();
  if (skipped) *skipped = found;
  return true;
}

void ImportExcel(QWidget* parent, const AppContext& ctx, const QString& table, const QStringList& expected,
                 ImportMapping mapping, DataSet* shown) {
  const QString file = ctx.dialogs->openFileName(parent, QStringLiteral("打开"), QStringLiteral("所有文件 (*)"));
  if (file.isEmpty()) return;
  SheetDuplicates found;
  DuplicateRows answer = DuplicateRows::Import;
  {
    BusyCursor busy;
    found = CountSheetDuplicates(*ctx.db, file, table, expected, mapping);
  }
  if (found.total() > 0) {
    // Asked before anything is stored, outside any transaction.
    const QString what = mapping == ImportMapping::Persons ? QStringLiteral("身份证号") : QStringLiteral("户号");
    const int choice = ctx.dialogs->choose(
        parent, QStringLiteral("发现重复"),
        QStringLiteral("要导入的表中，%1已在系统中的有%2行，在表中重复出现的有%3行（第一次出现的那一行不算）。\n\n"
                       "全部导入：照样导入这些行；\n跳过这些行：只导入其余各行；\n取消：什么也不导入。")
            .arg(what)
            .arg(found.inRegister)
            .arg(found.inSheet),
        {QStringLiteral("全部导入"), QStringLiteral("跳过这些行"), QStringLiteral("取消")});
    if (choice != 0 && choice != 1) return;
    answer = choice == 1 ? DuplicateRows::Skip : DuplicateRows::Import;
  }
  bool matches = false;
  int imported = 0;
  SheetDuplicates skipped;
  try {
    BusyCursor busy;
    matches = ImportSheet(*ctx.db, file, table, expected, mapping, ctx.clock->today(), &imported, answer, &skipped);
  } catch (const Error&) {
    if (shown) shown->requery();  // the rows before a failing one are stored
    throw;
  }
  if (shown) shown->requery();
  if (!matches) {
    ctx.dialogs->message(parent, kHeaderMismatch);
    return;
  }
  // Skipped as the register stood when the import ran; imported as counted before.
  const QString said = DuplicatesText(mapping, answer == DuplicateRows::Skip ? skipped : found, answer);
  ctx.dialogs->message(parent, said.isEmpty() ? kImportDone : kImportDone + QStringLiteral("\n共导入%1行；").arg(imported) + said);
}
