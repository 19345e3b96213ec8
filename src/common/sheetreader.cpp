#include "common/sheetreader.h"

#include <cmath>

#include <freexl.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "common/error.h"
#include "common/zipfile.h"
#include "data/convert.h"

QString Sheet::cell(int row, int column) const {
  if (row < 1 || row > rows_.size()) return QString();
  const QList<QString>& r = rows_.at(row - 1);
  return column >= 1 && column <= r.size() ? r.at(column - 1) : QString();
}

void Sheet::set(int row, int column, const QString& text) {
  if (text.isEmpty() || row < 1 || column < 1) return;
  if (rows_.size() < row) rows_.resize(row);
  QList<QString>& r = rows_[row - 1];
  if (r.size() < column) r.resize(column);
  r[column - 1] = text;
  columns_ = qMax(columns_, column);
}

// A spreadsheet shows at most 15 significant digits; the text is that value in plain decimal form.
QString GeneralNumber(double value) {
  if (!std::isfinite(value)) return QString::number(value);
  return PlainNumber(QString::number(value, 'g', 15).toDouble());
}

namespace {

QString fileName(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void damaged(const QString& path, const QString& why = QString()) {
  throw Error(QStringLiteral("无法读取Excel文件“%1”：文件已损坏或不是Excel工作簿%2。")
                  .arg(fileName(path), why.isEmpty() ? QString() : QStringLiteral("（%1）").arg(why)));
}

// ---- .xls through FreeXL ----

Sheet readXls(const QString& path) {
  const void* handle = nullptr;
  const int opened = freexl_open(QFile::encodeName(path).constData(), &handle);
  struct Closer {
    const void* h;
    ~Closer() {
      if (h) freexl_close(h);
    }
  } closer{handle};
  if (opened != FREEXL_OK || !handle) damaged(path, QStringLiteral("代码 %1").arg(opened));
  unsigned int sheets = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
    damaged(path, QStringLiteral("没有工作表"));
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
      freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
    damaged(path);
  Sheet sheet;
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue v;
      if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) damaged(path);
      QString text;
      switch (v.type) {
        case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
        case FREEXL_CELL_DOUBLE: text = GeneralNumber(v.value.double_value); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME: text = QString::fromUtf8(v.value.text_value); break;
        case FREEXL_CELL_DATETIME: {
          text = QString::fromUtf8(v.value.text_value);
          if (text.endsWith(QStringLiteral(" 00:00:00"))) text.chop(9);
          break;
        }
        default: break;
      }
      sheet.set(int(r) + 1, int(c) + 1, text);
    }
  }
  return sheet;
}

// ---- .xlsx through libzip and Qt's XML reader ----

// The text of an element with its rich-text runs, leaving out phonetic guides.
QString runText(QXmlStreamReader& xml) {
  const QString end = xml.name().toString();
  QString text;
  int phonetic = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (xml.name() == QLatin1String("rPh")) ++phonetic;
      else if (xml.name() == QLatin1String("t") && phonetic == 0) text += xml.readElementText();
    } else if (xml.isEndElement()) {
      if (xml.name() == QLatin1String("rPh")) --phonetic;
      else if (xml.name() == end) break;
    }
  }
  return text;
}

bool isDateFormat(int id, const QString& code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) return true;
  if (code.isEmpty()) return false;
  QString plain = code;
  plain.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]|_.|\\*.")));
  return plain.contains(QRegularExpression(QStringLiteral("[dDyYmMhHsS]"))) && !plain.contains(QLatin1Char('@'));
}

QString serialDate(double serial, bool date1904) {
  const qint64 days = qint64(std::floor(serial));
  QDate d;
  if (date1904) d = QDate(1904, 1, 1).addDays(days);
  else if (days < 60) d = QDate(1899, 12, 31).addDays(days);  // the year 1900 as Excel counts it
  else d = QDate(1899, 12, 30).addDays(days);
  return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// "BC12" -> column 55; 0 when there is no reference.
int columnOf(const QString& ref) {
  int col = 0;
  for (QChar ch : ref) {
    if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) col = col * 26 + (ch.unicode() - 'A' + 1);
    else break;
  }
  return col;
}

QString resolve(const QString& base, const QString& target) {
  if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
  return QDir::cleanPath(base + QLatin1Char('/') + target);
}

Sheet readXlsx(const QString& path) {
  ZipReader zip(path);
  if (!zip.has(QStringLiteral("xl/workbook.xml"))) damaged(path, QStringLiteral("缺少工作簿"));

  // The first sheet in the workbook's order, and the date system.
  QString firstId;
  bool date1904 = false;
  {
    QXmlStreamReader xml(zip.read(QStringLiteral("xl/workbook.xml")));
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
      if (!xml.isStartElement()) continue;
      if (xml.name() == QLatin1String("workbookPr")) {
        const QString v = xml.attributes().value(QLatin1String("date1904")).toString();
        date1904 = v == QLatin1String("1") || v == QLatin1String("true");
      } else if (xml.name() == QLatin1String("sheet") && firstId.isEmpty()) {
        for (const QXmlStreamAttribute& a : xml.attributes())
          if (a.name() == QLatin1String("id")) firstId = a.value().toString();
      }
    }
    if (xml.hasError() || firstId.isEmpty()) damaged(path, QStringLiteral("工作簿无法解析"));
  }
  QString sheetPath;
  {
    QXmlStreamReader xml(zip.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid)
      if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
          xml.attributes().value(QLatin1String("Id")) == firstId)
        sheetPath = resolve(QStringLiteral("xl"), xml.attributes().value(QLatin1String("Target")).toString());
    if (xml.hasError() || sheetPath.isEmpty() || !zip.has(sheetPath)) damaged(path, QStringLiteral("找不到第一张工作表"));
  }

  QList<QString> shared;
  if (zip.has(QStringLiteral("xl/sharedStrings.xml"))) {
    QXmlStreamReader xml(zip.read(QStringLiteral("xl/sharedStrings.xml")));
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid)
      if (xml.isStartElement() && xml.name() == QLatin1String("si")) shared.append(runText(xml));
    if (xml.hasError()) damaged(path, QStringLiteral("共享字符串无法解析"));
  }

  // Which cell styles show their number as a date.
  QList<bool> dateStyle;
  if (zip.has(QStringLiteral("xl/styles.xml"))) {
    QXmlStreamReader xml(zip.read(QStringLiteral("xl/styles.xml")));
    QHash<int, QString> formats;
    bool inCellXfs = false;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
      if (xml.isStartElement()) {
        if (xml.name() == QLatin1String("numFmt"))
          formats.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                         xml.attributes().value(QLatin1String("formatCode")).toString());
        else if (xml.name() == QLatin1String("cellXfs")) inCellXfs = true;
        else if (inCellXfs && xml.name() == QLatin1String("xf")) {
          const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
          dateStyle.append(isDateFormat(id, formats.value(id)));
        }
      } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
        inCellXfs = false;
      }
    }
    if (xml.hasError()) damaged(path, QStringLiteral("样式无法解析"));
  }

  Sheet sheet;
  QXmlStreamReader xml(zip.read(sheetPath));
  int row = 0, column = 0;
  while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("row")) {
      const QString r = xml.attributes().value(QLatin1String("r")).toString();
      row = r.isEmpty() ? row + 1 : r.toInt();
      column = 0;
    } else if (xml.name() == QLatin1String("c")) {
      const QXmlStreamAttributes attrs = xml.attributes();
      const int ref = columnOf(attrs.value(QLatin1String("r")).toString());
      column = ref > 0 ? ref : column + 1;
      const QString type = attrs.value(QLatin1String("t")).toString();
      const int style = attrs.value(QLatin1String("s")).toInt();
      QString value;
      bool hasValue = false;
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
          value = xml.readElementText();
          hasValue = true;
        } else if (xml.isStartElement() && xml.name() == QLatin1String("is")) {
          value = runText(xml);
          hasValue = true;
        } else if (xml.isStartElement()) {
          xml.skipCurrentElement();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
          break;
        }
      }
      if (!hasValue) continue;
      QString text;
      if (type == QLatin1String("s")) {
        const int i = value.toInt();
        if (i < 0 || i >= shared.size()) damaged(path, QStringLiteral("共享字符串编号无效"));
        text = shared.at(i);
      } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") || type == QLatin1String("e")) {
        text = value;
      } else if (type == QLatin1String("b")) {
        text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
      } else if (type == QLatin1String("d")) {
        text = value.left(10);
      } else {
        bool ok = false;
        const double d = value.trimmed().toDouble(&ok);
        if (!ok) damaged(path, QStringLiteral("数值“%1”无效").arg(value));
        text = style >= 0 && style < dateStyle.size() && dateStyle.at(style) ? serialDate(d, date1904) : GeneralNumber(d);
      }
      if (row < 1) damaged(path, QStringLiteral("行号无效"));
      sheet.set(row, column, text);
    }
  }
  if (xml.hasError()) damaged(path, QStringLiteral("工作表无法解析"));
  return sheet;
}

}  // namespace

Sheet ReadSheet(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("无法打开文件“%1”：%2").arg(fileName(path), f.errorString()));
  const QByteArray head = f.read(8);
  f.close();
  if (head.startsWith(QByteArray("PK\x03\x04", 4))) return readXlsx(path);
  if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return readXls(path);
  throw Error(QStringLiteral("文件“%1”不是Excel工作簿（.xls 或 .xlsx），无法导入。").arg(fileName(path)));
}
