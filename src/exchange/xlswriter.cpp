#include "exchange/xlswriter.h"

#include <cstring>

#include <gsf/gsf-infile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-utils.h>

#include <utility>

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QFile>

#include "data/convert.h"
#include "data/error.h"
#include "exchange/xlsrecords.h"

namespace {

// Record builder: little-endian fields, and the whole stream of records.
class Biff {
 public:
  void record(quint16 type, const QByteArray& body) {
    put16(out_, type);
    put16(out_, quint16(body.size()));
    out_.append(body);
  }
  // A cell record written in place: row, column and XF, then the value's bytes.
  void cell(quint16 type, quint16 row, quint16 column, quint16 xf, const char* value, int size) {
    char head[10];
    put16At(head, type);
    put16At(head + 2, quint16(6 + size));
    put16At(head + 4, row);
    put16At(head + 6, column);
    put16At(head + 8, xf);
    out_.append(head, sizeof head);
    out_.append(value, size);
  }
  qsizetype size() const { return out_.size(); }
  QByteArray& bytes() { return out_; }
  static void put16At(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
  }

  static void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
  }
  static void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
  }
  static void putDouble(QByteArray& b, double d) {
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    put32(b, quint32(bits & 0xFFFFFFFFu));
    put32(b, quint32(bits >> 32));
  }
  // A short Unicode string: one-byte length, flags (1: UTF-16), characters.
  static QByteArray shortString(const QString& s) {
    QByteArray b;
    b.append(char(s.size()));
    b.append(char(1));
    for (QChar c : s) put16(b, c.unicode());
    return b;
  }

 private:
  QByteArray out_;
};

using namespace xls;
constexpr quint16 kCellXf = 15, kTextXf = 16;

QByteArray bof(quint16 kind) {
  QByteArray b;
  Biff::put16(b, kBiff8);
  Biff::put16(b, kind);
  Biff::put16(b, 0x0DBB);
  Biff::put16(b, 0x07CC);
  Biff::put32(b, 0);
  Biff::put32(b, 6);
  return b;
}

QByteArray font() {
  QByteArray b;
  Biff::put16(b, 220);     // 11 points
  Biff::put16(b, 0);       // no italic, strike-out
  Biff::put16(b, 0x7FFF);  // automatic colour
  Biff::put16(b, 400);     // normal weight
  Biff::put16(b, 0);
  b.append(char(0));        // no underline
  b.append(char(2));        // family: roman
  b.append(char(0x86));     // GB2312
  b.append(char(0));
  b.append(Biff::shortString(QStringLiteral("宋体")));
  return b;
}

QByteArray xf(quint16 fontIndex, quint16 format, bool style, quint8 used) {
  QByteArray b;
  Biff::put16(b, fontIndex);
  Biff::put16(b, format);
  Biff::put16(b, style ? 0xFFF5 : 0x0001);  // locked; style XFs have no parent
  b.append(char(0x20));                       // bottom aligned
  b.append(char(0));
  b.append(char(0));
  b.append(char(used));
  Biff::put32(b, 0);
  Biff::put32(b, 0);
  Biff::put16(b, 0x20C0);  // automatic pattern colours
  return b;
}

// The shared string table, split into CONTINUE records where it outgrows one record. A string's
// header never splits; its characters may, and the continuation starts with the flags byte again.
// Also gives the EXTSST index: where every bucket's first string starts.
struct SstOut {
  QList<QByteArray> records;  // bodies: the first is the SST, the rest CONTINUE
  QList<std::pair<int, int>> bucketStarts;  // (record index, offset within the body)
};

// Each string is let go once it is encoded, so that the texts are not held twice.
SstOut sharedStrings(QStringList& strings, quint32 total, int bucket) {
  SstOut out;
  QByteArray cur;
  Biff::put32(cur, total);
  Biff::put32(cur, quint32(strings.size()));
  for (int i = 0; i < strings.size(); ++i) {
    const QString s = std::exchange(strings[i], QString());
    if (cur.size() + 3 + (s.isEmpty() ? 0 : 2) > kMaxRecord) {
      out.records.append(cur);
      cur.clear();
    }
    if (i % bucket == 0) out.bucketStarts.append({int(out.records.size()), int(cur.size())});
    Biff::put16(cur, quint16(s.size()));
    cur.append(char(1));
    for (int c = 0; c < s.size(); ++c) {
      if (cur.size() + 2 > kMaxRecord) {
        out.records.append(cur);
        cur.clear();
        cur.append(char(1));
      }
      Biff::put16(cur, s.at(c).unicode());
    }
  }
  out.records.append(cur);
  return out;
}

// The workbook stream in two parts, the globals and the sheet; the sheet follows the globals.
struct WorkbookStream {
  QByteArray globals, sheet;
};

WorkbookStream workbookStream(const QStringList& header, qsizetype rowCount, const XlsRowSource& rows,
                              const QSet<int>& textColumns) {
  const int columns = int(header.size());

  // The sheet's cells, and the strings they use.
  QStringList strings;
  QHash<QString, quint32> index;
  quint32 totalStrings = 0;
  auto stringIndex = [&](const QString& s) {
    ++totalStrings;
    auto it = index.constFind(s);
    if (it != index.constEnd()) return *it;
    const quint32 i = quint32(strings.size());
    strings.append(s);
    index.insert(s, i);
    return i;
  };
  Biff sheet;
  // Room for about every cell at once (a text cell takes 14 bytes, a number 18): a buffer that doubled
  // as it grew would hold the sheet up to three times over while it moves.
  sheet.bytes().reserve(qsizetype(rowCount + 1) * columns * 16 + 4096);
  sheet.record(kBof, bof(kWorksheet));
  {
    QByteArray d;
    Biff::put32(d, 0);
    Biff::put32(d, quint32(rowCount + 1));
    Biff::put16(d, 0);
    Biff::put16(d, quint16(columns));
    Biff::put16(d, 0);
    sheet.record(kDimensions, d);
  }
  for (int c : textColumns) {
    if (c < 0 || c >= columns) continue;
    QByteArray d;
    Biff::put16(d, quint16(c));
    Biff::put16(d, quint16(c));
    Biff::put16(d, 20 * 256);
    Biff::put16(d, kTextXf);
    Biff::put16(d, 0);
    Biff::put16(d, 0);
    sheet.record(kColinfo, d);
  }
  {
    QByteArray d;
    Biff::put16(d, 0x06B6);  // grid lines, headers, zeros, selected sheet
    Biff::put16(d, 0);
    Biff::put16(d, 0);
    Biff::put16(d, 64);
    Biff::put16(d, 0);
    Biff::put16(d, 0);
    Biff::put16(d, 0);
    Biff::put32(d, 0);
    sheet.record(kWindow2, d);
  }
  QList<bool> isText(columns);
  for (int c = 0; c < columns; ++c) isText[c] = textColumns.contains(c);
  auto textCell = [&](int r, int c, const QString& s) {
    char index[4];
    const quint32 i = stringIndex(s);
    Biff::put16At(index, quint16(i & 0xFFFF));
    Biff::put16At(index + 2, quint16(i >> 16));
    sheet.cell(kLabelSst, quint16(r), quint16(c), isText.at(c) ? kTextXf : kCellXf, index, 4);
  };
  for (int c = 0; c < columns; ++c) textCell(0, c, header.at(c));
  int r = 0;
  rows([&](const QVariantList& row) {
    ++r;
    if (r > rowCount) throw Error(QStringLiteral("要导出的数据在导出时增多了，无法导出！"));
    for (int c = 0; c < columns && c < row.size(); ++c) {
      const QVariant& v = row.at(c);
      if (v.isNull()) continue;
      const int type = v.typeId();
      const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                          type == QMetaType::Float || type == QMetaType::UInt || type == QMetaType::ULongLong;
      if (number && !isText.at(c)) {
        QByteArray d;
        Biff::putDouble(d, v.toDouble());
        sheet.cell(kNumber, quint16(r), quint16(c), kCellXf, d.constData(), 8);
        continue;
      }
      const QString s = DisplayText(v);
      // A cell holds at most 32,767 characters; a longer text would be cut by every program that reads it.
      if (s.size() > kXlsMaxCellText)
        throw Error(QStringLiteral("第%1条记录的“%2”有%3个字符，超过了.xls单元格最多能容纳的%4个字符，无法导出！")
                        .arg(QString::number(r), header.value(c), QString::number(s.size()), QString::number(kXlsMaxCellText)));
      if (!s.isEmpty()) textCell(r, c, s);
    }
  });
  sheet.record(kEof, {});

  // Workbook globals, then the sheet; the sheet's position is known once the globals are laid out.
  const int bucket = qMax(8, int((strings.size() + 127) / 128));
  // The strings live on in the records alone from here.
  index = {};
  SstOut sst = sharedStrings(strings, totalStrings, bucket);
  strings = {};
  qsizetype sstSize = 0;
  for (const QByteArray& r : sst.records) sstSize += 4 + r.size();
  Biff globals;
  globals.bytes().reserve(sstSize + 8192);
  globals.record(kBof, bof(kGlobals));
  {
    QByteArray d;
    Biff::put16(d, 1200);  // UTF-16
    globals.record(kCodepage, d);
  }
  {
    QByteArray d;
    for (quint16 v : {0x0000, 0x0000, 0x4000, 0x2000, 0x0038, 0x0000, 0x0000, 0x0001, 0x0258}) Biff::put16(d, v);
    globals.record(kWindow1, d);
  }
  {
    QByteArray d;
    Biff::put16(d, 0);
    globals.record(kDatemode, d);
    QByteArray p;
    Biff::put16(p, 1);
    globals.record(kPrecision, p);
  }
  for (int i = 0; i < 5; ++i) globals.record(kFont, font());  // indexes 0-3 and 5: 4 is never written
  globals.record(kXf, xf(0, 0, true, 0));
  for (int i = 1; i < 15; ++i) globals.record(kXf, xf(i < 3 ? 1 : (i < 5 ? 2 : 0), 0, true, 0xF4));
  globals.record(kXf, xf(0, 0, false, 0));
  globals.record(kXf, xf(0, 49, false, 0x04));  // 49: the built-in text format "@"
  {
    QByteArray d;
    Biff::put16(d, 0x8000);  // built-in style on XF 0: Normal
    d.append(char(0));
    d.append(char(0xFF));
    globals.record(kStyle, d);
  }
  QByteArray sheetName = Biff::shortString(QStringLiteral("Sheet1"));
  const qsizetype boundsheetAt = globals.size();
  {
    QByteArray d;
    Biff::put32(d, 0);  // filled in below
    Biff::put16(d, 0);  // visible worksheet
    d.append(sheetName);
    globals.record(kBoundsheet, d);
  }
  QList<qsizetype> recordStarts;
  for (int i = 0; i < sst.records.size(); ++i) {
    recordStarts.append(globals.size());
    globals.record(i == 0 ? kSst : kContinue, sst.records.at(i));
    sst.records[i] = QByteArray();
  }
  {
    QByteArray d;
    Biff::put16(d, quint16(bucket));
    for (const auto& [rec, offset] : sst.bucketStarts) {
      Biff::put32(d, quint32(recordStarts.at(rec) + 4 + offset));
      Biff::put16(d, quint16(4 + offset));
      Biff::put16(d, 0);
    }
    globals.record(kExtsst, d);
  }
  globals.record(kEof, {});
  WorkbookStream stream{std::move(globals.bytes()), std::move(sheet.bytes())};
  const quint32 sheetAt = quint32(stream.globals.size());
  for (int i = 0; i < 4; ++i) stream.globals[boundsheetAt + 4 + i] = char((sheetAt >> (8 * i)) & 0xFF);
  // Excel wants a workbook stream of at least 4096 bytes; the padding lies after the last EOF.
  const qsizetype size = stream.globals.size() + stream.sheet.size();
  if (size < 4096) stream.sheet.append(QByteArray(4096 - size, '\0'));
  return stream;
}

// The compound file with the workbook stream. libgsf writes it to a temporary file beside the target
// and renames that over the target only when it is whole.
void writeCompoundFile(const QString& path, const WorkbookStream& workbook) {
  gsf_init();
  GError* error = nullptr;
  GsfOutput* file = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
  if (!file) {
    const QString why = error ? QString::fromUtf8(error->message) : QString();
    if (error) g_error_free(error);
    throw Error(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), why));
  }
  GsfOutfile* ole = gsf_outfile_msole_new(file);
  GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
  bool ok = child;
  for (const QByteArray* part : {&workbook.globals, &workbook.sheet})
    ok = ok && gsf_output_write(child, size_t(part->size()), reinterpret_cast<const guint8*>(part->constData()));
  if (child) ok = gsf_output_close(child) && ok;
  ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
  ok = (gsf_output_is_closed(file) || gsf_output_close(file)) && ok;
  const GError* written = gsf_output_error(file);
  QString why = written ? QString::fromUtf8(written->message) : QStringLiteral("写入失败");
  if (written && g_error_matches(written, G_FILE_ERROR, G_FILE_ERROR_NOSPC))
    why = QStringLiteral("磁盘空间不足，请腾出磁盘空间后再试（%1）").arg(why);
  if (child) g_object_unref(child);
  g_object_unref(ole);
  g_object_unref(file);
  if (!ok) throw Error(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), why));
}

}  // namespace

void WriteXls(const QString& path, const QStringList& header, qsizetype rowCount, const XlsRowSource& rows,
              const QSet<int>& textColumns) {
  if (rowCount > kXlsMaxDataRows)
    throw Error(QStringLiteral("要导出的数据共有%1行，超过了.xls工作表最多能容纳的%2行，无法导出！")
                    .arg(rowCount)
                    .arg(kXlsMaxDataRows));
  if (header.size() > 256)
    throw Error(QStringLiteral("要导出的数据共有%1列，超过了.xls工作表最多能容纳的256列，无法导出！").arg(header.size()));
  writeCompoundFile(path, workbookStream(header, rowCount, rows, textColumns));
}

void WriteXls(const QString& path, const QStringList& header, const QList<QVariantList>& rows,
              const QSet<int>& textColumns) {
  WriteXls(path, header, rows.size(), [&](const std::function<void(const QVariantList&)>& each) {
    for (const QVariantList& row : rows) each(row);
  }, textColumns);
}
