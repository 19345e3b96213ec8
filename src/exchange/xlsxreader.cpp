// The .xlsx reader: the zip package's workbook, relationships and styles read by Qt's XML reader
// (bounded in size and depth), the shared strings and the first worksheet by the project's own scanner,
// streamed.
#include <QDate>
#include <QDir>
#include <QHash>
#include <QXmlStreamReader>

#include "exchange/sheetrows.h"
#include "exchange/sheetscanner.h"
#include "exchange/zipfile.h"

namespace sheetrows {

namespace {

// The largest parts that are held whole, and the largest sheet that is streamed.
constexpr qint64 kPartLimit = 256ll << 20;
constexpr qint64 kSheetLimit = 4ll << 30;
// The workbook, its relationships and the styles: a real one is far smaller, and far less deep.
constexpr qint64 kSmallPartLimit = 32ll << 20;
constexpr int kMaxDepth = 64;

// Hands a zip member to a QXmlStreamReader piece by piece.
class XmlFeed {
 public:
  XmlFeed(const QString& path, const ZipReader& zip, const QString& member, qint64 limit)
      : path_(path), member_(member), in_(zip, member, limit) {}

  QXmlStreamReader::TokenType next() {
    for (;;) {
      const QXmlStreamReader::TokenType t = xml.readNext();
      // The small parts nest a few levels: a deep nesting only costs memory and time.
      if (t == QXmlStreamReader::StartElement && ++depth_ > kMaxDepth) damaged(path_, QStringLiteral("“%1”的元素嵌套过深").arg(member_));
      if (t == QXmlStreamReader::EndElement) --depth_;
      if (t == QXmlStreamReader::EndDocument) {
        // The member is read to its end, where its checksum is checked.
        while (!ended_) ended_ = in_.next().isEmpty();
      }
      if (t != QXmlStreamReader::Invalid) return t;
      if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || ended_)
        damaged(path_, QStringLiteral("“%1”无法解析：%2").arg(member_, xml.errorString()));
      const QByteArray piece = in_.next();
      if (piece.isEmpty()) {
        ended_ = true;
        continue;
      }
      checkTags(piece);
      xml.addData(piece);
    }
  }
  QXmlStreamReader xml;

 private:
  void checkTags(const QByteArray& piece) {
    for (char c : piece) {
      if (c == '<') {
        inTag_ = true;
        tag_ = 0;
      } else if (c == '>') {
        inTag_ = false;
      } else if (inTag_ && ++tag_ > kMaxTag) {
        damaged(path_, QStringLiteral("“%1”中的标记过长").arg(member_));
      }
    }
  }

  const QString& path_;
  QString member_;
  ZipMemberReader in_;
  bool ended_ = false;
  bool inTag_ = false;
  int tag_ = 0;
  int depth_ = 0;
};

// "BC12" -> column 55; 0 when there is no reference; more than the limit when it is beyond it.
int columnOf(QStringView ref) {
  int col = 0;
  for (QChar ch : ref) {
    if (ch < QLatin1Char('A') || ch > QLatin1Char('Z')) break;
    col = col * 26 + (ch.unicode() - 'A' + 1);
    if (col > kSheetMaxColumns) return kSheetMaxColumns + 1;
  }
  return col;
}

QString resolve(const QString& base, const QString& target) {
  if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
  return QDir::cleanPath(base + QLatin1Char('/') + target);
}

// The texts of the shared strings in one block, each found by where it starts: fifty bytes a string
// less than a list of strings. A string that cannot be read keeps its reason, told when a cell uses it.
class SharedStrings {
 public:
  void append(const SheetScanner::Event& e) {
    if (!e.problem.isEmpty()) problems_.insert(int(starts_.size()), e.problem);
    starts_.append(int(texts_.size()));
    if (e.problem.isEmpty()) texts_ += e.value;
  }
  int size() const { return int(starts_.size()); }
  QString at(int i) const {
    const int end = i + 1 < starts_.size() ? starts_.at(i + 1) : int(texts_.size());
    return texts_.mid(starts_.at(i), end - starts_.at(i));
  }
  QString problem(int i) const { return problems_.value(i); }

 private:
  QString texts_;
  QList<int> starts_;
  QHash<int, QString> problems_;
};

}  // namespace

void readXlsx(const QString& path, const SheetRowSink& sink, const QSet<int>& textColumns) {
  const ZipReader zip(path);
  if (!zip.has(QStringLiteral("xl/workbook.xml"))) damaged(path, QStringLiteral("缺少工作簿"));

  // The sheets in the workbook's order, and the date system.
  QStringList sheetIds;
  bool date1904 = false;
  {
    XmlFeed in(path, zip, QStringLiteral("xl/workbook.xml"), kSmallPartLimit);
    while (in.next() != QXmlStreamReader::EndDocument) {
      if (!in.xml.isStartElement()) continue;
      if (in.xml.name() == QLatin1String("workbookPr")) {
        const auto v = in.xml.attributes().value(QLatin1String("date1904"));
        date1904 = v == QLatin1String("1") || v == QLatin1String("true");
      } else if (in.xml.name() == QLatin1String("sheet")) {
        for (const QXmlStreamAttribute& a : in.xml.attributes())
          if (a.name() == QLatin1String("id")) sheetIds.append(a.value().toString());
      }
    }
    if (sheetIds.isEmpty()) damaged(path, QStringLiteral("工作簿中没有工作表"));
  }
  // The first of them that is a worksheet: a chart sheet may come before it.
  auto isOtherSheet = [](QStringView type) { return !type.isEmpty() && !type.endsWith(QLatin1String("/worksheet")); };
  QString sheetPath;
  {
    QHash<QString, QString> worksheets;
    XmlFeed in(path, zip, QStringLiteral("xl/_rels/workbook.xml.rels"), kSmallPartLimit);
    while (in.next() != QXmlStreamReader::EndDocument)
      if (in.xml.isStartElement() && in.xml.name() == QLatin1String("Relationship") &&
          !isOtherSheet(in.xml.attributes().value(QLatin1String("Type"))))
        worksheets.insert(in.xml.attributes().value(QLatin1String("Id")).toString(),
                          resolve(QStringLiteral("xl"), in.xml.attributes().value(QLatin1String("Target")).toString()));
    for (const QString& id : sheetIds)
      if (worksheets.contains(id)) {
        sheetPath = worksheets.value(id);
        break;
      }
    if (sheetPath.isEmpty() || !zip.has(sheetPath)) damaged(path, QStringLiteral("找不到第一张工作表"));
  }

  SharedStrings shared;
  if (zip.has(QStringLiteral("xl/sharedStrings.xml"))) {
    SheetScanner in(path, zip, QStringLiteral("xl/sharedStrings.xml"), kPartLimit);
    SheetScanner::Event e;
    while (in.next(e)) {
      if (e.kind != SheetScanner::Event::SharedString) continue;
      if (shared.size() >= kMaxSharedStrings) damaged(path, QStringLiteral("共享字符串超过%1个").arg(kMaxSharedStrings));
      shared.append(e);
    }
  }

  // How each cell style shows a number.
  QList<Shown> shownStyle;
  if (zip.has(QStringLiteral("xl/styles.xml"))) {
    XmlFeed in(path, zip, QStringLiteral("xl/styles.xml"), kSmallPartLimit);
    QHash<int, QString> formats;
    bool inCellXfs = false;
    while (in.next() != QXmlStreamReader::EndDocument) {
      const QXmlStreamReader& xml = in.xml;
      if (xml.isStartElement()) {
        if (xml.name() == QLatin1String("numFmt"))
          formats.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                         xml.attributes().value(QLatin1String("formatCode")).toString());
        else if (xml.name() == QLatin1String("cellXfs")) inCellXfs = true;
        else if (inCellXfs && xml.name() == QLatin1String("xf")) {
          const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
          shownStyle.append(shownAs(id, formats.value(id)));
        }
      } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
        inCellXfs = false;
      }
    }
  }

  RowCollector rows(path, sink, textColumns);
  SheetScanner in(path, zip, sheetPath, kSheetLimit);
  SheetScanner::Event e;
  int row = 0, column = 0;
  while (in.next(e)) {
    if (e.kind == SheetScanner::Event::Row) {
      bool ok = true;
      row = e.r.isEmpty() ? row + 1 : e.r.toInt(&ok);
      if (!ok || row < 1 || row > kSheetMaxRows)
        damaged(path, QStringLiteral("行号“%1”超出限制").arg(e.r.isEmpty() ? QString::number(row) : QString::fromUtf8(e.r)));
      column = 0;
    } else {
      const QString ref = QString::fromLatin1(e.r);
      const int at = columnOf(ref);
      column = at > 0 ? at : column + 1;
      if (column > kSheetMaxColumns) damaged(path, QStringLiteral("单元格“%1”的列号超出限制").arg(ref));
      if (row < 1) row = 1;
      if (!e.problem.isEmpty()) badCell(path, row, column, e.problem);
      const QString type = QString::fromLatin1(e.t);
      const int style = e.s.toInt();
      const QString& value = e.value;
      // No value, or an empty one (<v></v>): an empty cell, whatever its type.
      if (!e.hasValue || value.isEmpty()) continue;
      QString text;
      if (type == QLatin1String("s")) {
        bool ok = false;
        const int i = value.trimmed().toInt(&ok);
        if (!ok || i < 0 || i >= shared.size()) badCell(path, row, column, QStringLiteral("共享字符串编号“%1”无效").arg(value));
        if (const QString problem = shared.problem(i); !problem.isEmpty()) badCell(path, row, column, problem);
        text = shared.at(i);
      } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") || type == QLatin1String("e")) {
        text = value;
      } else if (type == QLatin1String("b")) {
        text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
      } else if (type == QLatin1String("d")) {
        const QDate d = QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) badCell(path, row, column, QStringLiteral("日期“%1”无效").arg(value));
        text = d.toString(QStringLiteral("yyyy-MM-dd"));
      } else {
        bool ok = false;
        const double d = value.trimmed().toDouble(&ok);
        if (!ok) badCell(path, row, column, QStringLiteral("数值“%1”无效").arg(value));
        if (!rows.putNumber(row, column, d, style >= 0 && style < shownStyle.size() ? shownStyle.at(style) : Shown::Number, date1904))
          return;
        continue;
      }
      if (!rows.put(row, column, text)) return;
    }
  }
  rows.flush();
}

}  // namespace sheetrows
