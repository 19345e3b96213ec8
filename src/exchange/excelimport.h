#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "widgets/context.h"

class DataSet;
class Database;
class QWidget;

// How the columns of a sheet feed a table. Persons: sheet column 3 (人号) is not read, the engine
// numbers the person, and 更新时间 (column 26) is today. Households: every column. Events: column 1
// (编号) is not read, and a number keeps at most two digits after its decimal point.
enum class ImportMapping { Persons, Households, Events };

ImportMapping MappingOf(const QString& table);

// The text up to and including the first `key`, followed by at most two more characters; the whole
// text when `key` does not occur.
QString GetPriorStr(const QString& text, const QString& key);

// Rows of a person or household sheet that would double the register: their identity number (persons)
// or 户号 (households) is in the register already, or in an earlier row of the sheet. Rows without one
// are not counted. Numbers compare without the blanks around them and regardless of the case of letters
// (an identity number's x as X).
struct SheetDuplicates {
  int inRegister = 0;
  int inSheet = 0;
  int count() const { return inRegister + inSheet; }
};
// What an import does with those rows: stores them, leaves them out, or stores nothing when there are
// any, only counting them, so that the clerk can be asked.
enum class DuplicateRows { Import, Skip, Ask };

// Appends the rows 2 to the last row of the file's first worksheet to the table, in one transaction.
// Returns false, with nothing written, when the header row does not spell the expected columns.
// A cell that its column cannot take ends the run with an Error naming the sheet row and column; the
// rows before it are stored, nothing of that row is. Rows whose cells are all empty are skipped.
// The duplicates of a person or household sheet, as the register holds them within the import's
// transaction, are counted into `found` (when given or to skip or ask) and treated as `duplicates`
// says; with DuplicateRows::Ask and any found, nothing is stored and `imported` is 0. An event
// table's sheet has none.
bool ImportSheet(Database& db, const QString& file, const QString& table, const QStringList& expected,
                 ImportMapping mapping, const QDate& today, int* imported = nullptr,
                 DuplicateRows duplicates = DuplicateRows::Import, SheetDuplicates* found = nullptr);

// What the question, the closing message and the admin tool say of the duplicates: how many there are
// (Ask), or what became of them; empty when there were none.
QString DuplicatesText(ImportMapping mapping, const SheetDuplicates& found, DuplicateRows answer);

// The import as the windows run it: the open-file dialog, the busy cursor, the question what to do
// with the duplicates of a person or household sheet (import all, skip them, cancel), and the messages.
// The window's data set is read again afterwards, also when a failing row ended the run.
void ImportExcel(QWidget* parent, const AppContext& ctx, const QString& table, const QStringList& expected,
                 ImportMapping mapping, DataSet* shown = nullptr);

inline const QString kHeaderMismatch = QStringLiteral("要导入的表和系统中的数据库表项不一致，无法导入！");
inline const QString kImportDone = QStringLiteral("导入完成！");
