#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "common/error.h"
#include "common/sheetreader.h"
#include "common/xlswriter.h"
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
  }
};

QORVALE_TEST_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"
