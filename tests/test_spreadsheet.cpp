#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cfloat>
#include <cstring>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "data/convert.h"
#include "data/error.h"
#include "exchange/sheetreader.h"
#include "exchange/xlswriter.h"
#include "exchange/zipfile.h"
#include "testsupport.h"

namespace {

// A workbook that holds the cases that matter: Chinese text, an 18-digit number in a text column and
// a number in a text column, an empty value, tabs and line breaks, a text long enough to be continued
// across records, and enough distinct strings to need several continuation records.
struct Sample {
  QStringList header = {"身份证号", "金额", "备注", "空"};
  QList<QVariantList> rows;
  Sample() {
    rows.append({QStringLiteral("632122199210022034"), 12.5, QStringLiteral("a\tb\nc"), QVariant()});
    rows.append({QVariant(12.0), 3.0, QString(7000, QChar(0x4E00)), QStringLiteral("x")});
    for (int i = 0; i < 3000; ++i) rows.append({QStringLiteral("号%1").arg(i), double(i) / 4, QStringLiteral("行%1").arg(i), QVariant()});
  }
  // What every reader must find, as text.
  QString expected(int row, int column) const {  // 1-based, row 1 the header
    if (row == 1) return header.at(column - 1);
    const QVariant v = rows.at(row - 2).at(column - 1);
    if (v.isNull()) return QString();
    if (column == 1 && v.typeId() == QMetaType::Double) return GeneralNumber(v.toDouble());
    return v.typeId() == QMetaType::Double ? GeneralNumber(v.toDouble()) : v.toString();
  }
};

// Hand-made BIFF8 workbooks: records, the globals with one worksheet, and the OLE2 container.
QByteArray record(quint16 type, const QByteArray& body) {
  QByteArray b;
  b.append(char(type & 0xFF)).append(char(type >> 8)).append(char(body.size() & 0xFF)).append(char(body.size() >> 8));
  return b + body;
}
QByteArray le16(quint16 v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); }
QByteArray le32(quint32 v) { return le16(quint16(v & 0xFFFF)) + le16(quint16(v >> 16)); }
QByteArray leDouble(double d) {
  quint64 bits;
  std::memcpy(&bits, &d, sizeof bits);
  return le32(quint32(bits)) + le32(quint32(bits >> 32));
}
QByteArray bofRecord(quint16 kind) { return record(0x0809, le16(0x0600) + le16(kind) + QByteArray(12, '\0')); }
// An XF record with the format; XF 0 is general, XF 1 a date (format 14).
QByteArray xfRecord(quint16 format) { return record(0x00E0, le16(0) + le16(format) + QByteArray(16, '\0')); }
QByteArray cellHead(quint16 row, quint16 col, quint16 xf) { return le16(row) + le16(col) + le16(xf); }

// The workbook stream: globals (two XFs, the SST records given, one BOUNDSHEET), then the sheet's cells.
// `sheetAt` moves the sheet's offset by that many bytes (to put it outside the stream).
QByteArray workbook(const QList<QByteArray>& sstRecords, const QByteArray& cells, qint64 sheetAt = 0) {
  QByteArray globals = bofRecord(0x0005) + xfRecord(0) + xfRecord(14);
  for (const QByteArray& r : sstRecords) globals += r;
  const QByteArray name = QByteArray("\x06\x00", 2) + "Sheet1";
  const int boundsheetSize = 4 + 6 + int(name.size());
  const qint64 sheetOffset = globals.size() + boundsheetSize + 4 + sheetAt;
  globals += record(0x0085, le32(quint32(sheetOffset)) + QByteArray(2, '\0') + name);
  globals += record(0x000A, {});
  return globals + bofRecord(0x0010) + cells + record(0x000A, {});
}

void writeOle(const QString& path, const QByteArray& stream, const char* name = "Workbook") {
  gsf_init();
  GsfOutput* file = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
  GsfOutfile* ole = gsf_outfile_msole_new(file);
  GsfOutput* child = gsf_outfile_new_child(ole, name, FALSE);
  gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8*>(stream.constData()));
  gsf_output_close(child);
  g_object_unref(child);
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  g_object_unref(file);
}

// A minimal .xlsx with the sheet's XML (the part inside <sheetData>) and shared strings; style 1 is a
// date, style 2 a time of day (h:mm), style 3 a time with seconds of the file's own format.
QList<std::pair<QString, QByteArray>> xlsxParts(const QByteArray& sheetData, const QByteArray& shared) {
  return {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
          {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels", "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
          {"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"hh:mm:ss\"/></numFmts>"
                            "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"20\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
          {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst>" + shared + "</sst>"},
          {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}};
}

// The error text of reading a file; empty when it was read.
QString readError(const QString& path) {
  try {
    ReadSheet(path);
  } catch (const Error& e) {
    return e.text();
  }
  return QString();
}

QStringList cells(const Sheet& s, int row) {
  QStringList out;
  for (int c = 1; c <= s.columns(); ++c) out.append(s.cell(row, c));
  return out;
}

}  // namespace

class TestSpreadsheet : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;
  QString fixtures;  // spreadsheets written by other programs, made once

 private Q_SLOTS:
  void initTestCase() {
    fixtures = tmp.filePath(QStringLiteral("fixtures"));
    QDir().mkpath(fixtures);
    int code = -1;
    RunProgram(Python(), {FixtureDir() + QStringLiteral("/make_sheets.py"), fixtures}, &code);
    QCOMPARE(code, 0);
  }

  // Python's xlrd, a reader that is not ours, finds every value in its own cell with the right type
  // and the text format on the text column.
  void writtenWorkbookAsXlrdReadsIt() {
    const Sample s;
    const QString path = tmp.filePath(QStringLiteral("sample.xls"));
    WriteXls(path, s.header, s.rows, {0});
    int code = -1;
    const QString json = RunProgram(Python(), {FixtureDir() + QStringLiteral("/dump_xls.py"), path}, &code);
    QCOMPARE(code, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.toUtf8()).array();
    QCOMPARE(rows.size(), s.rows.size() + 1);
    QCOMPARE(rows.at(0).toArray().size(), 4);
    auto cell = [&](int r, int c) { return rows.at(r).toArray().at(c).toArray(); };
    QCOMPARE(cell(0, 0).at(1).toString(), QStringLiteral("身份证号"));
    QCOMPARE(cell(1, 0).at(0).toInt(), 1);  // text
    QCOMPARE(cell(1, 0).at(1).toString(), QStringLiteral("632122199210022034"));
    QCOMPARE(cell(1, 0).at(2).toString(), QStringLiteral("@"));
    QCOMPARE(cell(2, 0).at(0).toInt(), 1);  // a number in the text column is text
    QCOMPARE(cell(2, 0).at(1).toString(), QStringLiteral("12"));
    QCOMPARE(cell(1, 1).at(0).toInt(), 2);  // number
    QCOMPARE(cell(1, 1).at(1).toDouble(), 12.5);
    QCOMPARE(cell(1, 2).at(1).toString(), QStringLiteral("a\tb\nc"));
    QCOMPARE(cell(1, 3).at(0).toInt(), 0);  // empty
    QCOMPARE(cell(2, 2).at(1).toString(), QString(7000, QChar(0x4E00)));
    QCOMPARE(cell(3002, 0).at(1).toString(), QStringLiteral("号2999"));
    QCOMPARE(cell(3002, 2).at(1).toString(), QStringLiteral("行2999"));
    QCOMPARE(cell(3002, 1).at(1).toDouble(), 2999.0 / 4);
  }

  void writtenWorkbookAsWeReadIt() {
    const Sample s;
    const QString path = tmp.filePath(QStringLiteral("own.xls"));
    WriteXls(path, s.header, s.rows, {0});
    const Sheet sheet = ReadSheet(path);
    QCOMPARE(sheet.lastRow(), s.rows.size() + 1);
    QCOMPARE(sheet.columns(), 4);
    for (int r : {1, 2, 3, 4, 1500, 3002})
      for (int c = 1; c <= 4; ++c) QCOMPARE(sheet.cell(r, c), s.expected(r, c));
  }

  void libreOfficeReadsIt() {
    const QString path = tmp.filePath(QStringLiteral("lo.xls"));
    WriteXls(path, {"身份证号", "姓名", "地亩数"},
             {{QStringLiteral("632122199210022034"), QStringLiteral("张三"), 2.5}, {QVariant(), QStringLiteral("李四"), QVariant()}}, {0});
    const QString csv = LibreOfficeConvert(path, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), tmp.path());
    QVERIFY(!csv.isEmpty());
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0).trimmed(), QStringLiteral("身份证号,姓名,地亩数"));
    QCOMPARE(lines.value(1).trimmed(), QStringLiteral("632122199210022034,张三,2.5"));
    QCOMPARE(lines.value(2).trimmed(), QStringLiteral(",李四,"));
  }

  // The largest sheet is written whole; one row more is refused before anything is written.
  void rowLimit() {
    QList<QVariantList> rows(kXlsMaxDataRows, QVariantList{1.0});
    const QString path = tmp.filePath(QStringLiteral("full.xls"));
    WriteXls(path, {"n"}, rows, {});
    QCOMPARE(ReadSheet(path).lastRow(), kXlsMaxDataRows + 1);
    rows.append(QVariantList{2.0});
    const QString over = tmp.filePath(QStringLiteral("over.xls"));
    try {
      WriteXls(over, {"n"}, rows, {});
      QFAIL("written");
    } catch (const Error& e) {
      QVERIFY(e.text().contains(QStringLiteral("65536")));
    }
    QVERIFY(!QFile::exists(over));
  }

  // A cell text of the format's longest length is written; one character more refuses the whole file.
  void cellTextLimit() {
    const QString path = tmp.filePath(QStringLiteral("long.xls"));
    WriteXls(path, {"a", "备注"}, {{1.0, QString(kXlsMaxCellText, QLatin1Char('x'))}}, {});
    QVERIFY(QFile::exists(path));
    const QString over = tmp.filePath(QStringLiteral("longer.xls"));
    try {
      WriteXls(over, {"a", "备注"}, {{1.0, "y"}, {2.0, QString(kXlsMaxCellText + 1, QLatin1Char('x'))}}, {});
      QFAIL("written");
    } catch (const Error& e) {
      QCOMPARE(e.text(), QStringLiteral("第2条记录的“备注”有32768个字符，超过了.xls单元格最多能容纳的32767个字符，无法导出！"));
    }
    QVERIFY(!QFile::exists(over));
  }

  void handmadeXlsx() {
    const Sheet s = ReadSheet(fixtures + QStringLiteral("/handmade.xlsx"));
    QCOMPARE(s.columns(), 5);
    QCOMPARE(s.lastRow(), 6);
    QCOMPARE(cells(s, 1), QStringList({"姓名", "备注", "金额 ", "日期", ""}));
    QCOMPARE(cells(s, 2), QStringList({"张三", "富文本", "3.14159", "2020-01-01", ""}));
    QCOMPARE(cells(s, 3), QStringList({"0012", "0012", "12", "2020-01-01", ""}));
    QCOMPARE(cells(s, 4), QStringList(5));
    QCOMPARE(cells(s, 5), QStringList({"", "", "", "", "TRUE"}));
    QCOMPARE(cells(s, 6), QStringList({"无引用", "-0.5", "", "", ""}));
  }

  // Files of other writers, and LibreOffice's own saves of them; the second sheet is the active one
  // in each, and the first is read all the same.
  void otherWriters_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("convertTo");
    QTest::newRow("openpyxl") << "openpyxl.xlsx" << "";
    QTest::newRow("xlwt") << "xlwt.xls" << "";
    QTest::newRow("LibreOffice xls") << "openpyxl.xlsx" << "xls:MS Excel 97";
    QTest::newRow("LibreOffice xlsx") << "xlwt.xls" << "xlsx:Calc MS Excel 2007 XML";
  }
  void otherWriters() {
    QFETCH(QString, file);
    QFETCH(QString, convertTo);
    QString path = fixtures + QLatin1Char('/') + file;
    if (!convertTo.isEmpty()) {
      QTemporaryDir out;
      path = LibreOfficeConvert(path, convertTo, out.path());
      QVERIFY(!path.isEmpty());
      const QString kept = tmp.filePath(QFileInfo(path).fileName());
      QFile::remove(kept);
      QVERIFY(QFile::copy(path, kept));
      path = kept;
    }
    const Sheet s = ReadSheet(path);
    QCOMPARE(s.lastRow(), 4);
    QCOMPARE(cells(s, 1), QStringList({"姓名", "身份证号", "金额", "日期"}));
    QCOMPARE(cells(s, 2), QStringList({"张三", "632122199210022034", "12.5", "2019-09-09"}));
    QCOMPARE(cells(s, 3), QStringList({"李四", "0012", "3", "2020-02-29"}));
    QCOMPARE(cells(s, 4), QStringList({"王五", "", "1234567.125", ""}));
  }

  void damagedFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("says");
    QTest::newRow("text") << QByteArray("姓名,身份证号\n张三,1\n") << "不是Excel工作簿";
    QTest::newRow("empty") << QByteArray() << "不是Excel工作簿";
    QTest::newRow("OLE header only") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 'x') << "已损坏";
    QTest::newRow("zip of nothing") << QByteArray("PK\x03\x04", 4) + QByteArray(100, '\0') << "";
  }
  void damagedFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    const QString path = tmp.filePath(QStringLiteral("bad.xls"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    try {
      ReadSheet(path);
      QFAIL("read");
    } catch (const Error& e) {
      QVERIFY2(e.text().contains(says) && e.text().contains(QStringLiteral("bad.xls")), qPrintable(e.text()));
    }
  }

  void truncatedXlsx() {
    QFile in(fixtures + QStringLiteral("/openpyxl.xlsx"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString path = tmp.filePath(QStringLiteral("cut.xlsx"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(in.readAll().left(1500));
    out.close();
    QVERIFY_THROWS_EXCEPTION(Error, ReadSheet(path));
  }

  // The shared strings split across CONTINUE records inside a character run, with the width changing
  // from 8 to 16 bits and back, and a string whose header starts a CONTINUE record.
  void sharedStringsAcrossContinueRecords() {
    // Six characters, 8-bit, split after "abc"; the rest goes on 16 bits wide.
    const QByteArray sst = le32(3) + le32(3) + le16(6) + QByteArray(1, '\0') + "abc";
    const QByteArray cont1 = QByteArray(1, '\x01') + le16('d') + le16(0x6237) + le16('f');
    // "户主": its header starts the record, its characters split after 户; then "x", 8-bit.
    const QByteArray cont2 = le16(2) + QByteArray(1, '\x01') + le16(0x6237);
    const QByteArray cont3 = QByteArray(1, '\x01') + le16(0x4E3B) + le16(1) + QByteArray(1, '\0') + "x";
    QByteArray cells;
    for (int i = 0; i < 3; ++i) cells += record(0x00FD, cellHead(quint16(i + 1), 0, 0) + le32(quint32(i)));
    const QString path = tmp.filePath(QStringLiteral("continued.xls"));
    writeOle(path, workbook({record(0x00FC, sst), record(0x003C, cont1), record(0x003C, cont2), record(0x003C, cont3)}, cells));
    const Sheet s = ReadSheet(path);
    QCOMPARE(s.cell(2, 1), QStringLiteral("abcd户f"));
    QCOMPARE(s.cell(3, 1), QStringLiteral("户主"));
    QCOMPARE(s.cell(4, 1), QStringLiteral("x"));
  }

  // Damaged or hostile .xls files end with an error that says so, never with a crash, a hang or a
  // silent value.
  void damagedXls_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("says");
    const QByteArray oneString = record(0x00FC, le32(1) + le32(1) + le16(1) + QByteArray(1, '\0') + "a");
    const QByteArray text = record(0x00FD, cellHead(0, 0, 0) + le32(0));
    QTest::newRow("SST claims more strings") << workbook({record(0x00FC, le32(5) + le32(5) + le16(1) + QByteArray(1, '\0') + "a")}, text)
                                             << "共享字符串表声明了5个字符串，实际只有1个";
    QTest::newRow("string index beyond the table") << workbook({oneString}, record(0x00FD, cellHead(1, 2, 0) + le32(7)))
                                                   << "第2行第3列的单元格：共享字符串编号7无效";
    QTest::newRow("record past the stream") << workbook({oneString}, text + le16(0x0203) + le16(8000) + QByteArray(10, 'x'))
                                            << "超出了文件末尾";
    QTest::newRow("sheet outside the file") << workbook({oneString}, text, 100000) << "工作表的位置在文件之外";
    QTest::newRow("NUL in a text") << workbook({record(0x00FC, le32(1) + le32(1) + le16(3) + QByteArray(1, '\x01') + le16(0x6237) + le16(0) + le16(0x4E3B))}, text)
                                   << "第1行第1列的单元格：文本中含有空字符";
    QTest::newRow("date NaN") << workbook({}, record(0x0203, cellHead(4, 1, 1) + leDouble(std::nan("")))) << "第5行第2列的单元格：日期值";
    QTest::newRow("date 1e308") << workbook({}, record(0x0203, cellHead(0, 0, 1) + leDouble(1e308))) << "第1行第1列的单元格：日期值";
    QTest::newRow("date 1e10") << workbook({}, record(0x0203, cellHead(0, 0, 1) + leDouble(1e10))) << "日期值";
    QTest::newRow("date after 9999") << workbook({}, record(0x0203, cellHead(0, 0, 1) + leDouble(2958466))) << "日期值";
    QTest::newRow("record longer than allowed") << workbook({oneString}, le16(0x0203) + le16(9000)) << "记录长度9000无效";
  }
  void damagedXls() {
    QFETCH(QByteArray, stream);
    QFETCH(QString, says);
    const QString path = tmp.filePath(QStringLiteral("damaged.xls"));
    writeOle(path, stream);
    const QString error = readError(path);
    QVERIFY2(!error.isEmpty(), "read without an error");
    QVERIFY2(error.contains(says), qPrintable(error));
  }

  // The last valid date and a text cut anywhere: the reader reads what is there or says the file is
  // damaged.
  void truncatedXls() {
    const QString whole = tmp.filePath(QStringLiteral("whole.xls"));
    Sample sample;
    WriteXls(whole, sample.header, sample.rows, {0});
    QFile in(whole);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    for (qsizetype cut : {qsizetype(512), qsizetype(4096), bytes.size() / 3, bytes.size() / 2, bytes.size() - 700}) {
      const QString path = tmp.filePath(QStringLiteral("cut.xls"));
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(bytes.left(cut));
      out.close();
      QVERIFY2(!readError(path).isEmpty(), qPrintable(QString::number(cut)));
    }
    const QString last = tmp.filePath(QStringLiteral("last.xls"));
    writeOle(last, workbook({}, record(0x0203, cellHead(0, 0, 1) + leDouble(2958465.5))));
    QCOMPARE(ReadSheet(last).cell(1, 1), QStringLiteral("9999-12-31"));
  }

  void damagedXlsx_data() {
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<QString>("says");
    QTest::newRow("row 2147483647") << QByteArray("<row r=\"2147483647\"><c r=\"A2147483647\"><v>1</v></c></row>") << "超出限制";
    QTest::newRow("column ZZZZZZ") << QByteArray("<row r=\"1\"><c r=\"ZZZZZZ1\"><v>1</v></c></row>") << "列号超出限制";
    QTest::newRow("string index abc") << QByteArray("<row r=\"3\"><c r=\"B3\" t=\"s\"><v>abc</v></c></row>") << "第3行第2列的单元格：共享字符串编号“abc”无效";
    QTest::newRow("date NaN") << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>NaN</v></c></row>") << "第1行第1列";
    QTest::newRow("date 2958466") << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>2958466</v></c></row>") << "日期值";
    QTest::newRow("rows out of order") << QByteArray("<row r=\"5\"><c><v>1</v></c></row><row r=\"2\"><c><v>1</v></c></row>") << "第2行出现在第5行之后";
    QByteArray many = "<row r=\"1\"";
    for (int i = 0; i < 200000; ++i) many += " a" + QByteArray::number(i) + "=\"1\"";
    QTest::newRow("200000 attributes") << many + "><c><v>1</v></c></row>" << "标记过长";
    QTest::newRow("cut short") << QByteArray("<row r=\"1\"><c><v>1</v>") << "";
  }
  void damagedXlsx() {
    QFETCH(QByteArray, sheetData);
    QFETCH(QString, says);
    const QString path = tmp.filePath(QStringLiteral("damaged.xlsx"));
    auto parts = xlsxParts(sheetData, "<si><t>a</t></si>");
    if (QTest::currentDataTag() == QLatin1String("cut short")) parts.last().second.chop(30);
    WriteZip(path, parts);
    const QString error = readError(path);
    QVERIFY2(!error.isEmpty(), "read without an error");
    QVERIFY2(error.contains(says), qPrintable(error));
  }

  // What other writers put in a sheet: prefixes, entities and character references, CDATA, comments,
  // rich runs with phonetic guides, shared strings and inline strings.
  void sheetSyntax() {
    const QString path = tmp.filePath(QStringLiteral("syntax.xlsx"));
    WriteZip(path, xlsxParts("<!-- made by hand --><x:row r='1'><x:c r='A1' t='s'><x:v>1</x:v></x:c>"
                             "<c r=\"B1\" t=\"inlineStr\"><is><r><t>户</t></r><rPh><t>hu</t></rPh><r><t xml:space=\"preserve\"> 主</t></r></is></c>"
                             "<c r=\"C1\" t=\"str\"><f>A1&amp;B1</f><v><![CDATA[<a&b>]]></v></c>"
                             "<c r=\"D1\" t=\"inlineStr\"><is><t>&lt;&#x4E00;&#20108;&quot;&apos;&gt;</t></is></c><c r=\"E1\"/></x:row>",
                             "<si><t>甲</t></si><si><r><t>乙</t></r><r><t>丙</t></r></si>"));
    const Sheet s = ReadSheet(path);
    QCOMPARE(cells(s, 1), (QStringList{"乙丙", "户 主", "<a&b>", "<一二\"'>"}));
    WriteZip(path, xlsxParts("<row r='1'><c><v>1</v></c></row>", "<si><t>a</t></si>"));
    auto parts = xlsxParts("<row r='1'><c><v>1</v></c></row>", "<si><t>a</t></si>");
    parts.last().second.replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"boom\">]>");
    WriteZip(path, parts);
    QVERIFY(readError(path).contains(QStringLiteral("文档类型")));
    WriteZip(path, xlsxParts("<row r='1'><c><v>&bogus;</v></c></row>", "<si><t>a</t></si>"));
    QVERIFY(readError(path).contains(QStringLiteral("实体引用无效")));
    WriteZip(path, xlsxParts("<row r='1'><c><v>1</v></c></row></row>", "<si><t>a</t></si>"));
    QVERIFY(!readError(path).isEmpty());
  }

  // A large sheet is read a piece at a time: tags that start just before the end of a piece are read
  // whole, wherever the pieces end (two megabytes of small tags put one near every end).
  void tagsAcrossPieces() {
    QByteArray rows;
    for (int r = 1; r <= 30000; ++r)
      rows += QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c><c r=\"B%1\" t=\"inlineStr\"><is><t>户%1</t></is></c></row>")
                  .arg(r)
                  .toUtf8();
    const QString path = tmp.filePath(QStringLiteral("pieces.xlsx"));
    WriteZip(path, xlsxParts(rows, "<si><t>a</t></si>"));
    const QString error = readError(path);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Sheet s = ReadSheet(path);
    QCOMPARE(s.lastRow(), 30000);
    QCOMPARE(cells(s, 29999), (QStringList{"29999", "户29999"}));
  }

  // One cell at the last row and column of a sheet is read without the rows and columns before it; a
  // NUL in a shared string is refused.
  void farCellAndNul() {
    const QString path = tmp.filePath(QStringLiteral("far.xlsx"));
    WriteZip(path, xlsxParts("<row r=\"1048576\"><c r=\"XFD1048576\" t=\"s\"><v>0</v></c></row>", "<si><t>远</t></si>"));
    const Sheet s = ReadSheet(path);
    QCOMPARE(s.cell(1048576, 16384), QStringLiteral("远"));
    WriteZip(path, xlsxParts("<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", "<si><t>户&#0;主</t></si>"));
    QVERIFY(!readError(path).isEmpty());
  }

  // A zip member whose checksum is wrong, or whose sizes lie, is refused; its claims are never trusted.
  void lyingZipMembers() {
    const QString good = tmp.filePath(QStringLiteral("good.xlsx"));
    WriteZip(good, xlsxParts("<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", "<si><t>a</t></si>"));
    QFile f(good);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // The last member is the sheet: patch the checksum and the sizes in its local and central headers.
    const qsizetype local = bytes.lastIndexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = bytes.lastIndexOf(QByteArray("PK\x01\x02", 4));
    QVERIFY(local > 0 && central > local);
    auto patched = [&](const QString& name, int localAt, int centralAt, const QByteArray& value) {
      QByteArray b = bytes;
      b.replace(local + localAt, value.size(), value);
      b.replace(central + centralAt, value.size(), value);
      const QString path = tmp.filePath(name);
      QFile out(path);
      out.open(QIODevice::WriteOnly | QIODevice::Truncate);
      out.write(b);
      return path;
    };
    QVERIFY(!readError(patched("crc.xlsx", 14, 16, le32(0x12345678))).isEmpty());
    // An uncompressed size of nearly 4 GB: read as far as the data goes, no memory asked for the claim.
    const QString big = patched("big.xlsx", 22, 24, le32(0xFFFFFFF0));
    const QString bigError = readError(big);
    QVERIFY2(bigError.isEmpty() || bigError.contains(QStringLiteral("已损坏")), qPrintable(bigError));
    QVERIFY(!readError(patched("small.xlsx", 22, 24, le32(3))).isEmpty());
  }

  // A pipe is no spreadsheet: refused at once instead of waiting for a writer for ever.
  void onlyRegularFiles() {
    const QString fifo = tmp.filePath(QStringLiteral("pipe.xls"));
    QCOMPARE(RunProgram(QStringLiteral("mkfifo"), {fifo}).size(), 0);
    QVERIFY(QFileInfo(fifo).exists());
    QVERIFY(readError(fifo).contains(QStringLiteral("不是普通文件")));
    QVERIFY(readError(tmp.path()).contains(QStringLiteral("不是普通文件")));
  }

  // Inputs that the readers' fuzzing went through: each is read or refused with an error, never a crash.
  void fuzzedInputs() {
    const QDir dir(FixtureDir() + QStringLiteral("/fuzz"));
    const QStringList files = dir.entryList(QDir::Files);
    QVERIFY(files.size() >= 10);
    int refused = 0;
    for (const QString& f : files) refused += !readError(dir.filePath(f)).isEmpty();
    QVERIFY(refused > 0);
  }

  // What a cell holds, read as it was meant, or refused naming the cell where the file cannot say it.
  void xlsxCells_data() {
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<QByteArray>("shared");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QString>("error");
    const QByteArray a = "<si><t>a</t></si>";
    auto inl = [](const QByteArray& cell, const QByteArray& text) {
      return "<c r=\"" + cell + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    QTest::newRow("_xHHHH_ escapes") << "<row r=\"1\">" + inl("A1", "x_x0041_y") + inl("B1", "_x005F_x0041_") + "<c r=\"C1\" t=\"s\"><v>1</v></c></row>"
                                     << a + "<si><t>a_x000D_b</t></si>" << QStringList{"xAy", "_x0041_", "a\rb"} << "";
    QTest::newRow("raw CR LF") << "<row r=\"1\">" + inl("A1", "a\r\nb\rc") + inl("B1", "d&#13;e") + "</row>" << a
                               << QStringList{"a\nb\nc", "d\re"} << "";
    QTest::newRow("empty value") << QByteArray("<row r=\"1\"><c r=\"A1\"><v></v></c><c r=\"B1\" t=\"n\"><v/></c><c r=\"C1\"><v>2</v></c></row>") << a
                                 << QStringList{"", "", "2"} << "";
    QTest::newRow("times") << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"2\"><v>0.5</v></c><c r=\"B1\" s=\"2\"><v>0.3541666666666667</v></c>"
                                         "<c r=\"C1\" s=\"3\"><v>0.0003472222222222222</v></c><c r=\"D1\" s=\"2\"><v>1.25</v></c></row>")
                           << a << QStringList{"12:00", "8:30", "0:00:30", "30:00"} << "";
    QTest::newRow("1900-02-28 and 1900-03-01") << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>59</v></c><c r=\"B1\" s=\"1\"><v>61</v></c></row>")
                                               << a << QStringList{"1900-02-28", "1900-03-01"} << "";
    QTest::newRow("1900-02-29 that never was") << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>60</v></c></row>") << a << QStringList()
                                               << "第1行第1列的单元格：日期值60无效";
    QTest::newRow("serial 0") << QByteArray("<row r=\"2\"><c r=\"B2\" s=\"1\"><v>0</v></c></row>") << a << QStringList() << "第2行第2列的单元格：日期值0无效";
    QTest::newRow("the largest number") << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1.7976931348623157E+308</v></c></row>") << a
                                        << QStringList{PlainNumber(DBL_MAX)} << "";
    QTest::newRow("not UTF-8 inline") << "<row r=\"1\">" + inl("A1", "ok") + inl("B1", "\xE6\x88") + "</row>" << a << QStringList()
                                      << "第1行第2列的单元格：文本不是有效的UTF-8编码";
    QTest::newRow("not UTF-8 shared") << QByteArray("<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"C3\" t=\"s\"><v>1</v></c></row>")
                                      << a + "<si><t>\xFF\xFE</t></si>" << QStringList() << "第3行第3列的单元格：文本不是有效的UTF-8编码";
    QTest::newRow("longer than a cell") << "<row r=\"1\">" + inl("A1", QByteArray(32768, 'x')) + "</row>" << a << QStringList()
                                        << "第1行第1列的单元格：文本超过32767个字符";
    QTest::newRow("longer in runs") << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + QByteArray("<r><t>").append(QByteArray(20000, 'y')).append("</t></r>").repeated(2) + "</is></c></row>"
                                    << a << QStringList() << "文本超过32767个字符";
    QTest::newRow("megabytes without a tag") << "<row r=\"1\">" + inl("A1", QByteArray(9 << 20, 'z')) + "</row>" << a << QStringList()
                                             << "第1行第1列的单元格：文本超过32767个字符";
  }
  void xlsxCells() {
    QFETCH(QByteArray, sheetData);
    QFETCH(QByteArray, shared);
    QFETCH(QStringList, row);
    QFETCH(QString, error);
    const QString path = tmp.filePath(QStringLiteral("cells.xlsx"));
    WriteZip(path, xlsxParts(sheetData, shared));
    const QString said = readError(path);
    if (!error.isEmpty()) {
      QVERIFY2(said.contains(error), qPrintable(said));
      return;
    }
    QVERIFY2(said.isEmpty(), qPrintable(said));
    QCOMPARE(cells(ReadSheet(path), 1), row);
  }

  // A number of more than 15 digits in a column of text lost its last digits in the file: refused,
  // naming the cell; elsewhere it is a number.
  void longNumbersInTextColumns() {
    const QString xls = tmp.filePath(QStringLiteral("id.xls")), xlsx = tmp.filePath(QStringLiteral("id.xlsx"));
    WriteXls(xls, {"姓名", "身份证号"}, {{"张三", 630102199001011234.0}}, {});
    WriteZip(xlsx, xlsxParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"B2\"><v>630102199001011234</v></c></row>", "<si><t>a</t></si>"));
    for (const QString& path : {xls, xlsx}) {
      QStringList seen;
      auto keep = [&](int, const QStringList& cells) {
        seen.append(cells.value(1));
        return true;
      };
      ReadSheetRows(path, keep, {1});
      QCOMPARE(seen.last(), QStringLiteral("630102199001011000"));
      try {
        ReadSheetRows(path, keep, {2});
        QFAIL("read");
      } catch (const Error& e) {
        QVERIFY2(e.text().contains(QStringLiteral("第2行第2列的单元格：数字630102199001011000超过15位")), qPrintable(e.text()));
      }
    }
  }

  // The first worksheet is read, also when a chart sheet comes first; a part in UTF-16 is refused saying so.
  void xlsxParts_() {
    const QString path = tmp.filePath(QStringLiteral("chart.xlsx"));
    auto parts = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", "<si><t>a</t></si>");
    parts[1].second = "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets><sheet name=\"图\" sheetId=\"2\" r:id=\"rId2\"/>"
                      "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    parts[2].second = "<?xml version=\"1.0\"?><Relationships>"
                      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                      "</Relationships>";
    parts.append(std::pair<QString, QByteArray>("xl/chartsheets/sheet1.xml", "<?xml version=\"1.0\"?><chartsheet/>"));
    WriteZip(path, parts);
    QCOMPARE(ReadSheet(path).cell(1, 1), QStringLiteral("7"));

    auto wide = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", "<si><t>a</t></si>");
    const QString xml = QString::fromUtf8(wide.last().second).replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    wide.last().second = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
    WriteZip(path, wide);
    QVERIFY2(readError(path).contains(QStringLiteral("UTF-16")), qPrintable(readError(path)));
  }

  // Hostile parts end early with a reason, in little memory: shared strings beyond any sheet's need,
  // a workbook nested thousands deep.
  void hostileParts() {
    const QString path = tmp.filePath(QStringLiteral("hostile.xlsx"));
    // A comment that does not compress keeps the part within the zip reader's ratio.
    QByteArray noise(300 << 10, Qt::Uninitialized);
    for (char& c : noise) c = char('a' + QRandomGenerator::global()->bounded(26));
    WriteZip(path, xlsxParts("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", "<!--" + noise + "-->" + QByteArray("<si/>").repeated(4000001)));
    QVERIFY2(readError(path).contains(QStringLiteral("共享字符串超过4000000个")), qPrintable(readError(path)));
    auto parts = xlsxParts("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>", "<si><t>a</t></si>");
    parts[1].second.replace("<sheets>", QByteArray("<a>").repeated(5000) + "<sheets>");
    parts[1].second.replace("</workbook>", QByteArray("</a>").repeated(5000) + "</workbook>");
    WriteZip(path, parts);
    QVERIFY2(readError(path).contains(QStringLiteral("嵌套过深")), qPrintable(readError(path)));
  }

  // What the .xls reader refuses to guess: a workbook with a password, a formula whose text result is
  // missing, half of a character.
  void xlsRefusals_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("says");
    const QByteArray globals = bofRecord(0x0005) + record(0x002F, QByteArray(54, '\x01'));
    QTest::newRow("password") << globals + record(0x000A, {}) << "Workbook" << "设有密码保护";
    QTest::newRow("encrypted package") << QByteArray(4096, '\x02') << "EncryptedPackage" << "设有密码保护";
    QByteArray formula = cellHead(1, 0, 0) + QByteArray(1, '\0') + QByteArray(5, '\0') + le16(0xFFFF) + le16(0) + le32(0) + le16(0);
    QTest::newRow("formula text missing") << workbook({}, record(0x0006, formula)) << "Workbook" << "第2行第1列的单元格：公式的文本结果缺失";
    QTest::newRow("half a character") << workbook({}, record(0x0204, cellHead(0, 1, 0) + le16(2) + QByteArray(1, '\x01') + le16(0x4E00) + le16(0xD800)))
                                      << "Workbook" << "第1行第2列的单元格：文本中含有无效的字符";
  }
  void xlsRefusals() {
    QFETCH(QByteArray, stream);
    QFETCH(QString, name);
    QFETCH(QString, says);
    const QString path = tmp.filePath(QStringLiteral("refused.xls"));
    QFile::remove(path);
    writeOle(path, stream, name.toLatin1().constData());
    const QString error = readError(path);
    QVERIFY2(error.contains(says), qPrintable(error));
  }

  // The largest number goes out and comes back as itself.
  void largestNumberRoundTrip() {
    const QString path = tmp.filePath(QStringLiteral("max.xls"));
    WriteXls(path, {"金额"}, {{DBL_MAX}, {-DBL_MAX}}, {});
    const Sheet s = ReadSheet(path);
    QCOMPARE(NumberFromText(s.cell(2, 1), "金额").toDouble(), DBL_MAX);
    QCOMPARE(NumberFromText(s.cell(3, 1), "金额").toDouble(), -DBL_MAX);
  }

  void generalNumbers() {
    QCOMPARE(GeneralNumber(12.0), QStringLiteral("12"));
    QCOMPARE(GeneralNumber(-3.0), QStringLiteral("-3"));
    QCOMPARE(GeneralNumber(0.1 + 0.2), QStringLiteral("0.3"));
    QCOMPARE(GeneralNumber(1234567.125), QStringLiteral("1234567.125"));
    // Fifteen significant digits, as a spreadsheet shows them, in plain form.
    QCOMPARE(GeneralNumber(632122199210022034.0), QStringLiteral("632122199210022000"));
    QCOMPARE(GeneralNumber(630102199001011000.0), QStringLiteral("630102199001011000"));
    QCOMPARE(GeneralNumber(0.00001), QStringLiteral("0.00001"));
    QCOMPARE(GeneralNumber(1e15), QStringLiteral("1000000000000000"));
    QCOMPARE(GeneralNumber(999999999999999.0), QStringLiteral("999999999999999"));
    QCOMPARE(GeneralNumber(-0.0), QStringLiteral("0"));
    QCOMPARE(GeneralNumber(-123456789.0), QStringLiteral("-123456789"));
  }
};

QORVALE_TEST_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"
