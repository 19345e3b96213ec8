/*
 * These tests fill Word templates with pictures and text through FillSheet and then open the
 * result as a zip package to see what arrived. Filled does the reading back: it joins the document
 * part with its relationships part and turns the first table into rows of text, picture members
 * and sizes. Two slots go further than the package, one by having LibreOffice print the sheet and
 * one by checking that a refused job leaves no output.
 */
#include <QDomDocument>
#include <QFile>
#include <QImage>

#include "data/error.h"
#include "exchange/sheetfiller.h"
#include "exchange/zipfile.h"
#include "testsupport.h"

namespace {

// Elements are looked up by this namespace, so the prefix a document binds to it does not matter.
const QString W = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

QString makePicture(const QString& path, int width, int height, Qt::GlobalColor color, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  image.save(path, format);
  return path;
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// What a filled sheet holds: per row of its first table, the text and the pictures' parts and sizes.
struct Filled {
  struct Row {
    QString text;
    QStringList pictures;  // package member names
    QList<QSize> extents;  // EMU
  };
  QList<Row> rows;
  explicit Filled(const ZipReader& zip) {
    QDomDocument doc, rels;
    // The true turns on namespace processing; without it localName and the NS lookups below find
    // nothing.
    doc.setContent(zip.read("word/document.xml"), true);
    rels.setContent(zip.read("word/_rels/document.xml.rels"), true);
    // Maps a relationship id to a package member. Targets are relative to word/, so a Target of
    // media/a.png becomes word/media/a.png, the name ZipReader::read takes.
    QHash<QString, QString> targets;
    const QDomNodeList rel = rels.elementsByTagName("Relationship");
    for (int i = 0; i < rel.size(); ++i)
      targets.insert(rel.at(i).toElement().attribute("Id"), "word/" + rel.at(i).toElement().attribute("Target"));
    const QDomElement table = doc.elementsByTagNameNS(W, "tbl").at(0).toElement();
    // Only direct children are walked, so the rows of a table nested in a cell do not count as
    // rows of their own.
    for (QDomElement tr = table.firstChildElement(); !tr.isNull(); tr = tr.nextSiblingElement()) {
      // A table also has children that are no rows, such as its properties and column grid.
      if (tr.localName() != "tr") continue;
      Row row;
      // Word may split one sentence over several text runs, so the pieces are joined before
      // comparing.
      const QDomNodeList texts = tr.elementsByTagNameNS(W, "t");
      for (int i = 0; i < texts.size(); ++i) row.text += texts.at(i).toElement().text();
      const QDomNodeList blips = tr.elementsByTagNameNS("http://schemas.openxmlformats.org/drawingml/2006/main", "blip");
      // An id without a relationship gives an empty name but still counts as a picture; the size
      // of this list alone does not prove that the member exists.
      for (int i = 0; i < blips.size(); ++i)
        row.pictures.append(targets.value(blips.at(i).toElement().attributeNS(
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships", "embed")));
      const QDomNodeList extents = tr.elementsByTagNameNS("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", "extent");
      for (int i = 0; i < extents.size(); ++i)
        row.extents.append(QSize(extents.at(i).toElement().attribute("cx").toInt(), extents.at(i).toElement().attribute("cy").toInt()));
      rows.append(row);
    }
  }
};

}  // namespace

// One temporary directory serves the whole run. Slots that share a file name, such as p.jpg, write
// it anew before use, and no other slot may create x.docx, because faults() requires its absence
// at the end.
class TestSheetFiller : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;
  static QString templ(const char* name) { return QStringLiteral(QORVALE_RESOURCES "/") + QString::fromLatin1(name); }
  // A picture file for a row of the sheet.
  static SheetPicture at(int row, const QString& file) { return {row, file, bytesOf(file)}; }

 private Q_SLOTS:
  // Pictures land in their rows, scaled to their cells; text replaces a row's text; other rows stay.
  void fillsTheRowsOfTheFirstTable() {
    const QString front = makePicture(tmp.filePath("front.jpg"), 856, 540, Qt::red, "JPG");
    const QString back = makePicture(tmp.filePath("back.bmp"), 400, 300, Qt::blue, "BMP");
    const QString out = tmp.filePath("sfz.docx");
    // FillSheet counts rows from 1 and Filled from 0: rows 1, 3 and 6 here are at(0), at(2) and
    // at(5) below.
    FillSheet(templ("sfz.qvd"), out, {at(1, front), at(3, back)}, {{6, QStringLiteral("电话号码：13800000000")}});
    const ZipReader zip(out);
    const Filled sheet(zip);
    QCOMPARE(sheet.rows.size(), 6);
    QCOMPARE(sheet.rows.at(0).pictures.size(), 1);
    QCOMPARE(zip.read(sheet.rows.at(0).pictures.at(0)), bytesOf(front));  // the JPEG as it is
    QVERIFY(sheet.rows.at(0).text.isEmpty());                          // the placeholder is gone
    QCOMPARE(sheet.rows.at(2).pictures.size(), 1);
    QVERIFY(sheet.rows.at(2).pictures.at(0).endsWith(".png"));         // a bitmap goes in as PNG
    QCOMPARE(QImage::fromData(zip.read(sheet.rows.at(2).pictures.at(0))).size(), QSize(400, 300));
    QCOMPARE(sheet.rows.at(1).text, QStringLiteral("身份证正面"));
    QCOMPARE(sheet.rows.at(4).text, QStringLiteral("（银行卡）"));     // a row without a photo stays
    QVERIFY(sheet.rows.at(4).pictures.isEmpty());
    QCOMPARE(sheet.rows.at(5).text, QStringLiteral("电话号码：13800000000"));
    // A card prints at its real size: 85.6 by 54 mm (36,000 EMU a millimetre), within a tenth of a mm.
    const QSize card = sheet.rows.at(0).extents.at(0);
    // 85.6 × 36,000 is 3,081,600 and 54 × 36,000 is 1,944,000; the tolerance of 3,600 is 0.1 mm.
    // The 856 by 540 picture has the card's own proportions, so it can reach both measures at
    // once.
    QVERIFY2(qAbs(card.width() - 85.6 * 36000) < 3600 && qAbs(card.height() - 54 * 36000) < 3600,
             qPrintable(QString("%1 x %2").arg(card.width()).arg(card.height())));
    // Proportions are kept.
    const QSize other = sheet.rows.at(2).extents.at(0);
    QVERIFY(qAbs(double(other.width()) / other.height() - 4.0 / 3.0) < 0.01);
    QVERIFY(QFile::exists(templ("sfz.qvd")));
  }

  // LibreOffice opens the filled sheet and prints both pictures.
  void libreOfficeRendersThePictures() {
    const QString a = makePicture(tmp.filePath("a.jpg"), 600, 800, Qt::green, "JPG");
    const QString b = makePicture(tmp.filePath("b.jpg"), 800, 600, Qt::darkYellow, "JPG");
    const QString out = tmp.filePath("dbz.docx");
    FillSheet(templ("dbz.qvd"), out, {at(1, a), at(3, b)}, {});
    const QString pdf = LibreOfficeConvert(out, "pdf", tmp.path());
    QVERIFY(!pdf.isEmpty());
    // Starts at a failing value, so a run that never reports its exit code does not pass.
    int code = -1;
    const QString list = RunProgram("pdfimages", {"-list", pdf}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(list.split('\n', Qt::SkipEmptyParts).size() - 2, 2);  // two header lines, then one line an image
  }

  void everyTemplateHasItsRows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows");
    QTest::newRow("sfz") << "sfz.qvd" << 6;
    QTest::newRow("dbz") << "dbz.qvd" << 4;
    QTest::newRow("hkb") << "hkb.qvd" << 4;
    QTest::newRow("cjz") << "cjz.qvd" << 4;
    QTest::newRow("szz") << "szz.qvd" << 6;
  }
  void everyTemplateHasItsRows() {
    QFETCH(QString, name);
    QFETCH(int, rows);
    const QString picture = makePicture(tmp.filePath("p.jpg"), 300, 200, Qt::gray, "JPG");
    const QString out = tmp.filePath(name + ".docx");
    QList<SheetPicture> pictures;
    // Pictures go into the odd rows: 1 and 3 of four, or 1, 3 and 5 of six. The last loop looks
    // for them at indexes 0, 2 and 4.
    for (int r = 1; r <= rows; r += 2) pictures.append(at(r, picture));
    FillSheet(templ(qPrintable(name)), out, pictures, {});
    // The braces matter: with parentheses this line would declare a function taking a ZipReader
    // named out.
    const Filled sheet{ZipReader(out)};
    QCOMPARE(sheet.rows.size(), rows);
    for (int r = 0; r < rows; r += 2) QCOMPARE(sheet.rows.at(r).pictures.size(), 1);
  }

  void faults() {
    const QString picture = makePicture(tmp.filePath("p.jpg"), 30, 20, Qt::gray, "JPG");
    const QString out = tmp.filePath("x.docx");
    QVERIFY_THROWS_EXCEPTION(Error, FillSheet(tmp.filePath("none.qvd"), out, {at(1, picture)}, {}));
    try {
      // The hkb template has four rows, so row 7 does not exist; the message must give the number
      // as the caller counted it.
      FillSheet(templ("hkb.qvd"), out, {at(7, picture)}, {});
      QFAIL("filled");
    } catch (const Error& e) {
      QVERIFY(e.text().contains("第7行"));
    }
    QFile text(tmp.filePath("not-a-picture.jpg"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("plain text");
    // Closing flushes the text to disk before at() reads the file again.
    text.close();
    QVERIFY_THROWS_EXCEPTION(Error, FillSheet(templ("hkb.qvd"), out, {at(1, text.fileName())}, {}));
    // None of the three refusals above may leave an output behind, not even a partial one.
    QVERIFY(!QFile::exists(out));
  }
};

QORVALE_TEST_MAIN(TestSheetFiller)
#include "test_sheetfiller.moc"
