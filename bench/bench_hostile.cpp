// Hostile spreadsheets at the sizes that once cost gigabytes and minutes, each read in a process of its
// own, so that each figure is that file's own time and peak memory: a cell holding 315 million
// characters, 50 million empty shared strings, a workbook part nested 8 million deep, a sheet of 8
// million empty rows. Beside them, as the reference measured in the same run, the same process reading
// a real sheet of 10,000 persons (written by python3-openpyxl: shared strings, date cells).
//
// Usage: bench_hostile. The goal: every hostile file ends (with its error) in under 5 s and 200 MB.
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "benchdata.h"
#include "data/error.h"
#include "exchange/sheetreader.h"
#include "exchange/zipfile.h"

namespace {

// Text that deflate shrinks about a hundred times, as the hostile files were: an 8 KB random block
// repeated. The zip reader refuses a member that inflates more than 200 times.
QByteArray compressible(qsizetype size, std::mt19937& rng) {
  QByteArray block(8 << 10, Qt::Uninitialized);
  for (char& c : block) c = char('a' + rng() % 26);
  QByteArray out;
  out.reserve(size);
  while (out.size() < size) out += block;
  out.truncate(size);
  return out;
}

QByteArray noise(qsizetype size, std::mt19937& rng) {
  QByteArray out(size, Qt::Uninitialized);
  for (char& c : out) c = char('a' + rng() % 26);
  return out;
}

void writeXlsx(const QString& path, const QByteArray& workbookInner, const QByteArray& shared, const QByteArray& sheetData) {
  WriteZip(path, {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
                  {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\">" + workbookInner +
                                          "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels", "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" "
                                                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                                                 "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                  {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst>" + shared + "</sst>"},
                  {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}});
}

// The child: reads the file, prints milliseconds, peak MB, rows and the error's first words.
int readOne(const QString& path) {
  QElapsedTimer t;
  t.start();
  int rows = 0;
  QString said;
  try {
    ReadSheetRows(path, [&](int, const QStringList&) {
      ++rows;
      return true;
    });
  } catch (const Error& e) {
    said = e.text();
  }
  // The peak of this process alone: the one that getrusage gives carries over that of the parent.
  double peak = 0;
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:")) peak = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  std::printf("%.1f %.1f %d %s\n", double(t.nsecsElapsed()) / 1e6, peak, rows, said.left(120).toUtf8().constData());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--read") return readOne(QString::fromLocal8Bit(argv[2]));

  QTemporaryDir dir;
  std::mt19937 rng(7);
  struct Case {
    const char* what;
    QString file;
  };
  QList<Case> cases;
  std::printf("writing the files ...\n");
  std::fflush(stdout);
  {
    MakeRegister(dir.filePath("register.dw"), 3000, 10000);
    QProcess p;
    p.start("/usr/bin/python3", {QStringLiteral(QORVALE_BENCH_DIR "/make_dated_sheets.py"), dir.filePath("register.dw"),
                                 dir.filePath("persons.xls"), dir.filePath("persons.xlsx")});
    p.waitForFinished(600000);
    if (p.exitCode() != 0) {
      std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
      return 2;
    }
    cases.append({"reference: 10,000 persons by openpyxl", dir.filePath("persons.xlsx")});
  }
  {
    const QString f = dir.filePath("text.xlsx");
    writeXlsx(f, {}, "<si><t>a</t></si>",
              "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + compressible(315000000, rng) + "</t></is></c></row>");
    cases.append({"one inline text of 315 million characters", f});
  }
  {
    const QString f = dir.filePath("shared.xlsx");
    QByteArray many;
    many.reserve(50000000 * 5);
    for (int i = 0; i < 50000000; ++i) many += "<si/>";
    writeXlsx(f, {}, "<!--" + noise(2 << 20, rng) + "-->" + many, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    cases.append({"50 million empty shared strings", f});
  }
  {
    const QString f = dir.filePath("nested.xlsx");
    writeXlsx(f, "<x>" + noise(1 << 20, rng) + "</x>" + QByteArray("<a>").repeated(8000000) + QByteArray("</a>").repeated(8000000),
              "<si><t>a</t></si>", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    cases.append({"workbook nested 8 million deep", f});
  }
  {
    const QString f = dir.filePath("rows.xlsx");
    QByteArray rows;
    rows.reserve(8000000 * 8);
    for (int i = 0; i < 8000000; ++i) rows += "<row/>";
    writeXlsx(f, {}, "<si><t>a</t></si>", "<!--" + noise(1 << 20, rng) + "-->" + rows);
    cases.append({"8 million empty rows", f});
  }
  for (const Case& c : cases) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {"--read", c.file});
    p.waitForFinished(600000);
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(' ');
    std::printf("%-44s %8s ms  peak %7s MB  rows %s  %s\n", c.what, qPrintable(out.value(0)), qPrintable(out.value(1)),
                qPrintable(out.value(2)), qPrintable(QStringList(out.mid(3)).join(' ')));
  }
  return 0;
}
