/*
 * Fills the first table of a word-processing template with pictures and texts and writes the
 * result as a new package. FillSheet parses the main document, its relationships and the content
 * types into DOM trees, edits them in memory and copies the template's other members unchanged.
 * Each picture or text names a table row and replaces the content of that row's first cell. The
 * output is written in the last step, so an Error thrown while filling leaves it untouched.
 */
#include "exchange/sheetfiller.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>

#include "data/error.h"
#include "exchange/zipfile.h"

namespace {

const QString W = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kRels = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kImageRel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");
// An inch is 1440 twips or 914400 EMU, so one twip is 635 EMU.
constexpr int kEmuPerTwip = 635;
constexpr int kCellMargins = 2 * 108;  // twips, left and right
constexpr int kFreeHeight = 57;         // twips: 1 mm

// Looks at direct children only and compares the namespace, so the prefix used in the template
// does not matter. A null parent has no children and gives a null element, which lets calls be
// nested without checks in between.
QDomElement child(const QDomElement& parent, const QString& local) {
  for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    if (e.namespaceURI() == W && e.localName() == local) return e;
  return {};
}

QList<QDomElement> children(const QDomElement& parent, const QString& local) {
  QList<QDomElement> out;
  for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    if (e.namespaceURI() == W && e.localName() == local) out.append(e);
  return out;
}

// Row heights carry their measure in w:val and cell widths in w:w, so the second is read as the
// default of the first. A null element, a missing or non-numeric attribute, zero and negative
// values all give the fallback.
int twips(const QDomElement& e, int fallback) {
  bool ok = false;
  const int v = e.attributeNS(W, QStringLiteral("val"), e.attributeNS(W, QStringLiteral("w"))).toInt(&ok);
  return ok && v > 0 ? v : fallback;
}

// Empties a cell but for its properties, and gives it one paragraph shaped like its first one.
QDomElement emptyParagraph(QDomDocument& doc, QDomElement& cell) {
  const QDomElement first = child(cell, QStringLiteral("p"));
  const QDomElement pPr = first.isNull() ? QDomElement() : child(first, QStringLiteral("pPr"));
  QDomElement p = doc.createElementNS(W, QStringLiteral("w:p"));
  // The properties are cloned because the paragraph they belong to is removed below.
  if (!pPr.isNull()) p.appendChild(pPr.cloneNode(true));
  for (QDomElement e = cell.firstChildElement(); !e.isNull();) {
    // The next sibling is fetched before the removal, since a removed element no longer leads to
    // it.
    QDomElement next = e.nextSiblingElement();
    if (!(e.namespaceURI() == W && e.localName() == QLatin1String("tcPr"))) cell.removeChild(e);
    e = next;
  }
  // Appended last, so the paragraph follows the cell properties, which the format wants first. A
  // cell must also hold at least one paragraph.
  cell.appendChild(p);
  return p;
}

// Builds the run for one inline picture, with the size in EMU. The name and rel go into the markup
// unescaped, so they must hold no XML special characters; the generated ones passed by FillSheet
// do not.
QString drawingXml(int id, const QString& rel, const QString& name, qint64 cx, qint64 cy) {
  return QStringLiteral(
             "<w:r xmlns:w=\"%1\"><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
             "distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"%2\" cy=\"%3\"/><wp:docPr id=\"%4\" name=\"图片 %4\"/>"
             "<wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
             "</wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
             "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
             "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"%4\" name=\"%5\"/>"
             "<pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
             "r:embed=\"%6\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
             "<a:ext cx=\"%2\" cy=\"%3\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
             "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
      .arg(W)
      .arg(cx)
      .arg(cy)
      .arg(id)
      .arg(name, rel);
}

QDomDocument parse(const QByteArray& xml, const QString& what) {
  QDomDocument doc;
  // Namespace processing is switched on; without it localName and namespaceURI would be empty and
  // child would find nothing.
  if (!doc.setContent(xml, true)) throw Error(QStringLiteral("模板已损坏：无法解析“%1”。").arg(what));
  return doc;
}

}  // namespace

// Texts are placed after the pictures, and both empty the cell first, so a later entry for the
// same row replaces an earlier one.
void FillSheet(const QString& templatePath, const QString& output, const QList<SheetPicture>& pictures,
               const QList<SheetText>& texts) {
  if (!QFileInfo(templatePath).isFile())
    throw Error(QStringLiteral("找不到模板文件“%1”。").arg(QDir::toNativeSeparators(templatePath)));
  const ZipReader package(templatePath);
  const QString docPart = QStringLiteral("word/document.xml");
  const QString relsPart = QStringLiteral("word/_rels/document.xml.rels");
  const QString typesPart = QStringLiteral("[Content_Types].xml");
  if (!package.has(docPart) || !package.has(typesPart))
    throw Error(QStringLiteral("模板文件“%1”不是文字处理文档。").arg(QDir::toNativeSeparators(templatePath)));

  QDomDocument doc = parse(package.read(docPart), docPart);
  QDomDocument rels = package.has(relsPart)
                          ? parse(package.read(relsPart), relsPart)
                          : parse(QByteArrayLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"),
                                  relsPart);
  QDomDocument types = parse(package.read(typesPart), typesPart);

  const QDomNodeList tables = doc.elementsByTagNameNS(W, QStringLiteral("tbl"));
  if (tables.isEmpty()) throw Error(QStringLiteral("模板“%1”中没有表格。").arg(QFileInfo(templatePath).fileName()));
  // Only direct rows count, so the rows of a table nested in a cell do not shift the numbering.
  const QList<QDomElement> rows = children(tables.at(0).toElement(), QStringLiteral("tr"));
  // Rows are numbered from 1. The element returned is a handle into the document tree, so changes
  // to it change the document.
  auto cellOf = [&](int row) {
    if (row < 1 || row > rows.size())
      throw Error(QStringLiteral("模板“%1”的第一个表格没有第%2行。").arg(QFileInfo(templatePath).fileName()).arg(row));
    QDomElement cell = child(rows.at(row - 1), QStringLiteral("tc"));
    if (cell.isNull())
      throw Error(QStringLiteral("模板“%1”的第一个表格第%2行没有单元格。").arg(QFileInfo(templatePath).fileName()).arg(row));
    return cell;
  };

  QList<std::pair<QString, QByteArray>> media;
  QSet<QString> extensions;
  int next = 1;
  for (const SheetPicture& p : pictures) {
    // A copy, because the buffer needs a modifiable array and a converted picture replaces these
    // bytes.
    QByteArray bytes = p.bytes;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    // Also keeps a zero width or height out of the divisions below.
    if (size.isEmpty()) throw Error(QStringLiteral("无法读取照片“%1”：不是图片文件。").arg(p.name));
    // JPEG and PNG bytes are stored as they came; the extension later serves as the content type
    // too.
    QString extension = QStringLiteral("jpeg");
    if (format == "png") {
      extension = QStringLiteral("png");
    } else if (format != "jpeg") {
      // Word processors take JPEG and PNG; any other picture goes in as PNG.
      buffer.seek(0);
      const QImage image = reader.read();
      if (image.isNull()) throw Error(QStringLiteral("无法读取照片“%1”。").arg(p.name));
      QByteArray png;
      QBuffer out(&png);
      out.open(QIODevice::WriteOnly);
      image.save(&out, "PNG");
      bytes = png;
      extension = QStringLiteral("png");
    }
    QDomElement cell = cellOf(p.row);
    const QDomElement tcW = child(child(cell, QStringLiteral("tcPr")), QStringLiteral("tcW"));
    const QDomElement trHeight = child(child(rows.at(p.row - 1), QStringLiteral("trPr")), QStringLiteral("trHeight"));
    const double boxW = double(twips(tcW, 9638) - kCellMargins);
    const double boxH = double(twips(trHeight, 3000) - kFreeHeight);
    // The smaller ratio fits both sides and keeps the proportions; small pictures are enlarged.
    // With the fallbacks the box is 9422 by 2943 twips, so a 1600 by 1200 picture is scaled by
    // 2.4525 to 3924 by 2943 twips, about 2491740 by 1868805 EMU.
    const double scale = std::min(boxW / size.width(), boxH / size.height());
    const qint64 cx = qint64(size.width() * scale * kEmuPerTwip), cy = qint64(size.height() * scale * kEmuPerTwip);

    // This id ties the drawing's r:embed to the relationship; the first picture gets rIdQvImage1
    // and, if a JPEG, the file qvimage1.jpeg.
    const QString rel = QStringLiteral("rIdQvImage%1").arg(next);
    const QString name = QStringLiteral("qvimage%1.%2").arg(next).arg(extension);
    QDomElement relation = rels.createElementNS(kRels, QStringLiteral("Relationship"));
    relation.setAttribute(QStringLiteral("Id"), rel);
    relation.setAttribute(QStringLiteral("Type"), kImageRel);
    // Targets are relative to the folder of the main document, so media/ here is word/media/ in
    // the package.
    relation.setAttribute(QStringLiteral("Target"), QStringLiteral("media/") + name);
    rels.documentElement().appendChild(relation);
    media.append({QStringLiteral("word/media/") + name, bytes});
    extensions.insert(extension);

    QDomElement paragraph = emptyParagraph(doc, cell);
    const QDomDocument run = parse(drawingXml(1000 + next, rel, name, cx, cy).toUtf8(), QStringLiteral("图片"));
    // The run was parsed as a document of its own, so a deep copy is imported into this one before
    // it is attached.
    paragraph.appendChild(doc.importNode(run.documentElement(), true));
    ++next;
  }
  for (const SheetText& t : texts) {
    QDomElement cell = cellOf(t.row);
    const QDomElement first = child(cell, QStringLiteral("p"));
    const QDomElement firstRun = first.isNull() ? QDomElement() : child(first, QStringLiteral("r"));
    // Cloned before emptyParagraph removes the run, so the new text keeps the formatting of the
    // cell's first run. Without such a run or properties it stays null and is left out.
    const QDomElement rPr = firstRun.isNull() ? QDomElement() : child(firstRun, QStringLiteral("rPr")).cloneNode(true).toElement();
    QDomElement paragraph = emptyParagraph(doc, cell);
    QDomElement r = doc.createElementNS(W, QStringLiteral("w:r"));
    if (!rPr.isNull()) r.appendChild(rPr);
    QDomElement text = doc.createElementNS(W, QStringLiteral("w:t"));
    // Without this attribute, blanks at the start and end of the text would be dropped.
    text.setAttributeNS(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("xml:space"), QStringLiteral("preserve"));
    text.appendChild(doc.createTextNode(t.text));
    r.appendChild(text);
    paragraph.appendChild(r);
  }

  // Every picture type used has its content type.
  const QString typesNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
  QSet<QString> declared;
  // Extensions are compared in lower case, so a template declaring PNG gets no second entry for
  // png.
  for (QDomElement e = types.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    if (e.localName() == QLatin1String("Default")) declared.insert(e.attribute(QStringLiteral("Extension")).toLower());
  for (const QString& ext : extensions) {
    if (declared.contains(ext)) continue;
    QDomElement d = types.createElementNS(typesNs, QStringLiteral("Default"));
    d.setAttribute(QStringLiteral("Extension"), ext);
    d.setAttribute(QStringLiteral("ContentType"), QStringLiteral("image/") + ext);
    types.documentElement().appendChild(d);
  }

  QList<std::pair<QString, QByteArray>> members;
  for (const QString& name : package.members()) {
    // The indent of -1 adds no whitespace between the elements. Members keep the template's order,
    // with the three edited parts in their old places.
    if (name == docPart) members.append({name, doc.toByteArray(-1)});
    else if (name == relsPart) members.append({name, rels.toByteArray(-1)});
    else if (name == typesPart) members.append({name, types.toByteArray(-1)});
    else members.append({name, package.read(name)});
  }
  // A template without a relationships part has no member for the loop to replace, so the new one
  // is added here.
  if (!package.has(relsPart)) members.append({relsPart, rels.toByteArray(-1)});
  members.append(media);
  WriteZip(output, members);
}
