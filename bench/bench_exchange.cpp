// Export of 10,000 persons (26 columns) the way the person query exports them, and the import of the
// same file into 人表. Prints the time of each step and the peak memory.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "benchdata.h"
#include "common/excelimport.h"
#include "common/toexcel.h"
#include "common/xlswriter.h"
#include "data/database.h"
#include "data/dataset.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int persons = argc > 1 ? atoi(argv[1]) : 10000;
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("mysj.dw"));
  MakeRegister(db, persons / 3 + 1, persons);
  Database database(db);
  const QString file = dir.filePath(QStringLiteral("rDC.xls"));

  QElapsedTimer t;
  t.start();
  DataSet ds(database);
  ds.setTable(QStringLiteral("人表"));
  ds.open();
  QList<QVariantList> rows;
  for (int r = 0; r < ds.recordCount(); ++r) {
    QVariantList row;
    for (int f = 0; f < ds.fieldNames().size(); ++f) row.append(ds.value(r, f));
    rows.append(row);
  }
  WriteXls(file, ds.fieldNames(), rows, ExportTextColumns(QStringLiteral("人表"), ds.fieldNames()));
  const QString text = ExportText(ds.fieldNames(), rows);
  const double exportMs = double(t.nsecsElapsed()) / 1e6;

  t.restart();
  int imported = 0;
  ImportSheet(database, file, QStringLiteral("人表"), database.columns(QStringLiteral("人表")), ImportMapping::Persons,
              QDate(2026, 12, 15), &imported);
  const double importMs = double(t.nsecsElapsed()) / 1e6;
  std::printf("export %d persons: %.0f ms (clipboard text %lld chars)\nimport %d persons: %.0f ms\npeak memory: %.0f MB\n",
              persons, exportMs, static_cast<long long>(text.size()), imported, importMs, PeakMegabytes());
  return imported == persons ? 0 : 1;
}
