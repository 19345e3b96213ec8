// The register's check of itself at township size (100,000 persons and 30,000 households unless
// --persons N --households N say otherwise; identity numbers as a village has them, a few hundred of
// them spoiled): the whole check, and the check window
// shown with its grid and counts, on 15 December, beside the engine handing over the same rows of both
// registers through the same connection. Then the import of a sheet of 10,000 persons who are not in
// the register yet: the import as it ran without the duplicate check beside the window's import, which
// counts the duplicates as it stores (the register's numbers read within its transaction), and beside
// the import that skips them. On the SQLite file, and with "--server SOCKET_FOLDER" on a village of
// that PostgreSQL server too, side by side. Every step runs five times; median, minimum
// and maximum beside the reference.
#include <cstdio>

#include <QApplication>
#include <QTemporaryDir>

#include "app/forms.h"
#include "archives/sjjc.h"
#include "benchdata.h"
#include "data/checks.h"
#include "data/clock.h"
#include "data/conditions.h"
#include "data/database.h"
#include "data/dataset.h"
#include "exchange/excelimport.h"
#include "exchange/toexcel.h"
#include "exchange/xlswriter.h"
#include "widgets/desktop.h"

namespace {

const QDate kToday(2026, 12, 15);

// Every step on one engine's register.
void Measure(BenchRegister& reg, SideBySide& figures) {
  const int runs = 5;
  const QDate today = kToday;
  figures.engine(reg.name);
  Database& db = *reg.db;
  // Faults as typing lets them in: a wrong last character on every 300th person, a number entered
  // twice on every 500th.
  db.exec(QStringLiteral("UPDATE 人表 SET 身份证号 = substr(身份证号, 1, 17) || '0' WHERE 人号 % 300 = 0 AND substr(身份证号, 18, 1) <> '0'"));
  db.exec(QStringLiteral("UPDATE 人表 SET 身份证号 = (SELECT p.身份证号 FROM 人表 p WHERE p.人号 = 人表.人号 - 1) WHERE 人号 % 500 = 0"));
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  clock.set(today);
  Forms forms(AppContext{reg.folder, &db, &dialogs, &desktop, &clock});
  const QString persons = QStringLiteral("SELECT 人号, 社号, 户号, 姓名, 身份证号, 与户主关系, 在校情况 FROM 人表");
  const QString households = QStringLiteral("SELECT 社号, 户号, 姓名, 身份证号 FROM 户表");
  auto bothSelects = [&] { return BareSelect(db, persons) + BareSelect(db, households); };

  QList<double> times, refs;
  int findings = 0;
  for (int r = 0; r < runs; ++r) {
    times.append(ms([&] { findings = int(CheckRegister(db, today).size()); }));
    refs.append(bothSelects());
  }
  std::printf("%s: %d findings\n", qPrintable(reg.name), findings);
  figures.add(QStringLiteral("the whole check"), times, refs);
  times.clear();
  refs.clear();
  for (int r = 0; r < runs; ++r) {
    forms.sjjcf->close();
    times.append(ms([&] { forms.sjjcf->Show(); }));
    refs.append(bothSelects());
  }
  figures.add(QStringLiteral("show the check window"), times, refs);

  // A sheet of 10,000 persons who are not in the register yet: the first 10,000 persons with numbers of
  // another county (a number that came out twice is left out).
  const QString sheet = reg.folder + QStringLiteral("/persons.xls");
  const QStringList columns = db.columns(QStringLiteral("人表"));
  {
    QList<QVariantList> rows = db.rows(QStringLiteral("SELECT * FROM 人表 WHERE 人号 <= 10000 ORDER BY 人号"));
    const int at = int(columns.indexOf(QStringLiteral("身份证号")));
    QSet<QString> seen;
    QList<QVariantList> fresh;
    for (QVariantList& r : rows) {
      const QString number = QStringLiteral("999999") + r.at(at).toString().mid(6);
      if (seen.contains(number)) continue;
      seen.insert(number);
      r[at] = number;
      fresh.append(r);
    }
    WriteXls(sheet, columns, fresh, ExportTextColumns(QStringLiteral("人表"), columns));
    std::printf("%s: the sheet holds %lld new persons\n", qPrintable(reg.name), static_cast<long long>(fresh.size()));
  }
  const qint64 last = db.value(QStringLiteral("SELECT max(人号) FROM 人表")).toLongLong();
  auto import = [&](DuplicateRows answer, SheetDuplicates* found) {
    ImportSheet(db, sheet, QStringLiteral("人表"), columns, ImportMapping::Persons, today, nullptr, answer, found);
  };
  auto undo = [&] { db.exec(QStringLiteral("DELETE FROM 人表 WHERE 人号 > ?"), {last}); };
  QList<double> plain, asking, skipping;
  SheetDuplicates found;
  for (int r = 0; r < runs; ++r) {
    plain.append(ms([&] { import(DuplicateRows::Import, nullptr); }));
    undo();
    asking.append(ms([&] { import(DuplicateRows::Ask, &found); }));
    if (found.count() != 0) std::printf("duplicates found: %d\n", found.count());
    undo();
    skipping.append(ms([&] { import(DuplicateRows::Skip, &found); }));
    undo();
  }
  figures.add(QStringLiteral("import counting duplicates (ref.: none)"), asking, plain);
  figures.add(QStringLiteral("import skipping duplicates (ref.: none)"), skipping, plain);
}

}  // namespace

int main(int argc, char** argv) {
  const RegisterSize size = RegisterSizeFrom(argc, argv);
  return RunOnEngines(argc, argv, [size](Database& db) { FillRegister(db, size.households, size.persons); }, Measure);
}
