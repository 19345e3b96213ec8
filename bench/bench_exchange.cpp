// Export and import of the person register as a clerk does them, at township size.
//
// Export: the persons (26 columns) the way the person query exports them: the rows of the data set,
// the workbook and the clipboard text. Import: our own export, and the same persons as other
// programs write a sheet, with real date cells and shared strings (.xls by python3-xlwt, .xlsx by
// python3-openpyxl, written in the preparation), each into a fresh copy of the database. Beside the
// .xls import stands, measured in the same run, the time Python's xlrd takes to parse the same file.
//
// Beside the export stands xlwt writing the same cells, beside the .xlsx import openpyxl reading the
// same file, and beside the whole `qorvale-admin import` process (into an empty register) the whole
// python3 run of xlrd, each pair's ratio taken run by run.
//
// Usage: bench_exchange [PERSONS (10000)] [RUNS (5)]. Prints min, median and max of each step and the
// process's peak memory (run with 60000 to see the peak of a large sheet).
#include <algorithm>
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "benchdata.h"
#include "data/database.h"
#include "data/dataset.h"
#include "exchange/excelimport.h"
#include "exchange/toexcel.h"
#include "exchange/xlswriter.h"

namespace {

struct Figures {
  QList<double> ms;
  double median() const {
    QList<double> s = ms;
    std::sort(s.begin(), s.end());
    return s.at(s.size() / 2);
  }
  void print(const char* what) const {
    std::printf("%-44s median %7.1f ms  (min %.1f, max %.1f)\n", what, median(), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()));
  }
};

double timed(const std::function<void()>& step) {
  QElapsedTimer t;
  t.start();
  step();
  return double(t.nsecsElapsed()) / 1e6;
}

QString runPython(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), args);
  p.waitForFinished(600000);
  if (p.exitCode() != 0) {
    std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    std::exit(2);
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int persons = argc > 1 ? atoi(argv[1]) : 10000;
  const int runs = argc > 2 ? atoi(argv[2]) : 5;
  const QString here = QStringLiteral(QORVALE_BENCH_DIR);
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("base.dw"));
  MakeRegister(base, persons / 3 + 1, persons);
  const QString ours = dir.filePath(QStringLiteral("rDC.xls"));
  const QString xlwt = dir.filePath(QStringLiteral("xlwt.xls"));
  const QString openpyxl = dir.filePath(QStringLiteral("openpyxl.xlsx"));
  runPython({here + QStringLiteral("/make_dated_sheets.py"), base, xlwt, openpyxl});

  Figures exportMs, xlwtWrite, ourImport, xlsImport, xlsxImport, xlrdParse, openpyxlParse, adminProcess, xlrdProcess, ratio,
      processRatio;
  // An empty register for the whole-process import: the command line tool as a clerk's script runs it.
  const QString empty = dir.filePath(QStringLiteral("empty.dw"));
  QFile::copy(base, empty);
  {
    Database db(empty);
    db.exec(QStringLiteral("DELETE FROM 人表"));
  }
  double importPeak = 0;
  // Our own export, written in the preparation by the admin tool in a process of its own, so that the
  // peak memory of the imports, which come first, can be told from that of the export.
  {
    QProcess admin;
    admin.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin"),
                {QStringLiteral("export"), base, QStringLiteral("人表"), ours});
    if (!admin.waitForFinished(600000) || admin.exitCode() != 0) {
      std::fprintf(stderr, "the admin tool could not export\n");
      return 2;
    }
  }
  auto writeExport = [&](Figures& into) {
    {
      Database db(base);
      const double ms = timed([&] {
        DataSet ds(db);
        ds.setTable(QStringLiteral("人表"));
        ds.open();
        ExportDataSet(ours, ds, ExportTextColumns(QStringLiteral("人表"), ds.fieldNames()));
      });
      into.ms.append(ms);
    }
  };
  for (int run = 0; run < runs; ++run) {
    auto importInto = [&](const QString& file, Figures& into) {
      const QString copy = dir.filePath(QStringLiteral("copy.dw"));
      QFile::remove(copy);
      QFile::copy(base, copy);
      Database db(copy);
      const QStringList columns = db.columns(QStringLiteral("人表"));
      int imported = 0;
      into.ms.append(timed([&] {
        ImportSheet(db, file, QStringLiteral("人表"), columns, ImportMapping::Persons, QDate(2026, 12, 15), &imported);
      }));
      if (imported != persons) {
        std::fprintf(stderr, "imported %d of %d persons from %s\n", imported, persons, qPrintable(file));
        std::exit(1);
      }
    };
    importInto(ours, ourImport);
    importInto(xlwt, xlsImport);
    importInto(openpyxl, xlsxImport);
    QElapsedTimer whole;
    whole.start();
    xlrdParse.ms.append(runPython({here + QStringLiteral("/xlrd_parse.py"), xlwt}).toDouble() * 1000);
    xlrdProcess.ms.append(double(whole.nsecsElapsed()) / 1e6);
    openpyxlParse.ms.append(runPython({here + QStringLiteral("/xlsx_parse.py"), openpyxl}).toDouble() * 1000);
    xlwtWrite.ms.append(runPython({here + QStringLiteral("/xlwt_write.py"), base, dir.filePath(QStringLiteral("xlwt-out.xls"))}).toDouble() * 1000);
    {
      const QString target = dir.filePath(QStringLiteral("admin.dw"));
      QFile::remove(target);
      QFile::copy(empty, target);
      QProcess admin;
      whole.restart();
      admin.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin"),
                  {QStringLiteral("import"), target, QStringLiteral("人表"), xlwt});
      if (!admin.waitForFinished(600000) || admin.exitCode() != 0) {
        std::fprintf(stderr, "the admin tool could not import\n");
        return 2;
      }
      adminProcess.ms.append(double(whole.nsecsElapsed()) / 1e6);
    }
    ratio.ms.append(xlsImport.ms.last() / xlrdParse.ms.last());
    processRatio.ms.append(adminProcess.ms.last() / xlrdProcess.ms.last());
    if (run == 0) importPeak = PeakMegabytes();
    writeExport(exportMs);
  }
  std::printf("%d persons, %d runs\n", persons, runs);
  exportMs.print("export (data set, workbook, clipboard text)");
  xlwtWrite.print("  reference: xlwt writes the same cells");
  ourImport.print("import of our own export (.xls)");
  xlsImport.print("import, real date cells (.xls by xlwt)");
  xlrdParse.print("  reference: xlrd parses the same file");
  adminProcess.print("qorvale-admin import, as a whole process");
  xlrdProcess.print("  reference: xlrd parses it, a whole python3 run");
  for (const auto& [what, r] : {std::pair<const char*, Figures*>{"  import / xlrd parse", &ratio}, {"  admin process / xlrd whole run", &processRatio}})
    std::printf("%-44s median %7.2f      (min %.2f, max %.2f)\n", what, r->median(), *std::min_element(r->ms.begin(), r->ms.end()),
                *std::max_element(r->ms.begin(), r->ms.end()));
  xlsxImport.print("import, real date cells (.xlsx by openpyxl)");
  openpyxlParse.print("  reference: openpyxl reads the same file");
  std::printf("peak memory: imports %.0f MB, with the export %.0f MB\n", importPeak, PeakMegabytes());
  return 0;
}
