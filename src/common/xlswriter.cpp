/*
 * Turns a header and rows of variants into an .xls file, building everything in memory before the
 * target is opened. WriteXls checks the limits, workbookStream lays out the BIFF8 records,
 * compoundFile wraps them in an OLE container through libgsf, and QSaveFile puts the result in
 * place. The sheet records are built first although they come last in the stream, because writing
 * cells collects the shared strings that the workbook globals must contain. The sheet's position
 * is then patched into the finished globals. Failures are reported by throwing Error.
 */
#include "common/xlswriter.h"

#include <cstring>

#include <gsf/gsf-infile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-utils.h>

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QSaveFile>

#include "common/error.h"
#include "common/xlsrecords.h"
#include "data/convert.h"

namespace {

// Record builder: little-endian fields, and the whole stream of records.
class Biff {
 public:
  // Writes a four-byte header, type and then body length, before the body. The length field has 16
  // bits, so a body that can grow large has to be split beforehand, as sharedStrings does.
  void record(quint16 type, const QByteArray& body) {
    put16(out_, type);
    put16(out_, quint16(body.size()));
    out_.append(body);
  }
  qsizetype size() const { return out_.size(); }
  QByteArray& bytes() { return out_; }

  static void put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
  }
  static void put32(QByteArray& b, quint32 v) {
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
  }
  // Copies the bit pattern through memcpy and writes the low half first, so 1.0 becomes 00 00 00
  // 00 00 00 F0 3F.
  static void putDouble(QByteArray& b, double d) {
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    put32(b, quint32(bits & 0xFFFFFFFFu));
    put32(b, quint32(bits >> 32));
  }
  // A short Unicode string: one-byte length, flags (1: UTF-16), characters.
  static QByteArray shortString(const QString& s) {
    // The length byte counts characters, not bytes, so the text may have at most 255 of them.
    // "Sheet1" gives 2 + 6 * 2 = 14 bytes.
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
// Positions in the XF list that workbookStream writes: fifteen style XFs take 0 to 14, then come
// the general and the text cell format. Adding or reordering XF records means changing these too.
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

// `strings` holds the distinct texts in index order, while `total` counts every cell that uses
// one. Without strings the result is still one record, holding just the two counts.
SstOut sharedStrings(const QStringList& strings, quint32 total, int bucket) {
  SstOut out;
  QByteArray cur;
  Biff::put32(cur, total);
  Biff::put32(cur, quint32(strings.size()));
  for (int i = 0; i < strings.size(); ++i) {
    const QString& s = strings.at(i);
    // Keeps the three header bytes together with the first character, if there is one, so no
    // record ends right after a string's header.
    if (cur.size() + 3 + (s.isEmpty() ? 0 : 2) > kMaxRecord) {
      out.records.append(cur);
      cur.clear();
    }
    // Has to follow the split check above: only then do the record index and offset point to where
    // the string really begins.
    if (i % bucket == 0) out.bucketStarts.append({int(out.records.size()), int(cur.size())});
    Biff::put16(cur, quint16(s.size()));
    cur.append(char(1));
    for (int c = 0; c < s.size(); ++c) {
      // Tests for both bytes of the UTF-16 unit, so a unit is never divided between two records.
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

QByteArray workbookStream(const QStringList& header, const QList<QVariantList>& rows, const QSet<int>& textColumns) {
  const int columns = int(header.size());

  // The sheet's cells, and the strings they use.
  QStringList strings;
  QHash<QString, quint32> index;
  quint32 totalStrings = 0;
  // Returns the table index of a text, adding it on first use. The total grows on repeats too:
  // "A", "B", "A" gives indexes 0, 1, 0, a total of 3 and two stored strings.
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
  sheet.record(kBof, bof(kWorksheet));
  {
    QByteArray d;
    Biff::put32(d, 0);
    // Row and column ends are exclusive, and the extra one is the header row: 10 data rows fill
    // rows 0 to 10, so 11 is written.
    Biff::put32(d, quint32(rows.size() + 1));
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
    // Widths are in 1/256 of a character, so this is 20 characters.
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
  auto textCell = [&](int r, int c, const QString& s) {
    QByteArray d;
    Biff::put16(d, quint16(r));
    Biff::put16(d, quint16(c));
    Biff::put16(d, textColumns.contains(c) ? kTextXf : kCellXf);
    Biff::put32(d, stringIndex(s));
    sheet.record(kLabelSst, d);
  };
  for (int c = 0; c < columns; ++c) textCell(0, c, header.at(c));
  for (int r = 0; r < rows.size(); ++r) {
    const QVariantList& row = rows.at(r);
    // A row shorter than the header leaves its remaining cells out, and values beyond the header's
    // columns are not written.
    for (int c = 0; c < columns && c < row.size(); ++c) {
      const QVariant& v = row.at(c);
      if (v.isNull()) continue;
      const int type = v.typeId();
      const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                          type == QMetaType::Float || type == QMetaType::UInt || type == QMetaType::ULongLong;
      // Numbers in a text column take the other branch and are stored as strings, so the
      // spreadsheet shows exactly what DisplayText gives.
      if (number && !textColumns.contains(c)) {
        QByteArray d;
        Biff::put16(d, quint16(r + 1));
        Biff::put16(d, quint16(c));
        Biff::put16(d, kCellXf);
        Biff::putDouble(d, v.toDouble());
        sheet.record(kNumber, d);
      } else {
        const QString s = DisplayText(v);
        if (!s.isEmpty()) textCell(r + 1, c, s);
      }
    }
  }
  sheet.record(kEof, {});

  // Workbook globals, then the sheet; the sheet's position is known once the globals are laid out.
  const int bucket = qMax(8, int((strings.size() + 127) / 128));
  const SstOut sst = sharedStrings(strings, totalStrings, bucket);
  Biff globals;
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
  // Remembered so that the sheet position can be patched once the globals are complete.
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
  }
  {
    QByteArray d;
    Biff::put16(d, quint16(bucket));
    for (const auto& [rec, offset] : sst.bucketStarts) {
      // First the position in the whole stream, then the one within the record, both counting the
      // four header bytes. A record starting at 500 with a string at body offset 8 gives 512 and
      // 12. Stream positions work here because the globals open the stream.
      Biff::put32(d, quint32(recordStarts.at(rec) + 4 + offset));
      Biff::put16(d, quint16(4 + offset));
      Biff::put16(d, 0);
    }
    globals.record(kExtsst, d);
  }
  globals.record(kEof, {});
  QByteArray stream = globals.bytes();
  const quint32 sheetAt = quint32(stream.size());
  // Skips the BOUNDSHEET record header and overwrites the first body field in little-endian order:
  // 0x1234 becomes 34 12 00 00. The field keeps its size, so no position recorded earlier shifts.
  for (int i = 0; i < 4; ++i) stream[boundsheetAt + 4 + i] = char((sheetAt >> (8 * i)) & 0xFF);
  stream.append(sheet.bytes());
  // Excel wants a workbook stream of at least 4096 bytes; the padding lies after the last EOF.
  if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
  return stream;
}

QByteArray compoundFile(const QByteArray& workbook) {
  gsf_init();
  GsfOutput* memory = gsf_output_memory_new();
  GsfOutfile* ole = gsf_outfile_msole_new(memory);
  GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
  bool ok = child && gsf_output_write(child, size_t(workbook.size()), reinterpret_cast<const guint8*>(workbook.constData()));
  // The close call stands before `&& ok` so that it runs even after a failed write. The child is
  // closed before its container, whose own close completes the file in memory.
  if (child) ok = gsf_output_close(child) && ok;
  ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
  QByteArray out;
  if (ok) {
    const gsf_off_t size = gsf_output_size(memory);
    // Copies the bytes, since the buffer belongs to the memory output released below.
    out = QByteArray(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))), qsizetype(size));
  }
  if (child) g_object_unref(child);
  g_object_unref(ole);
  g_object_unref(memory);
  // Thrown only after the references are released, so the error path does not leak them.
  if (!ok) throw Error(QStringLiteral("无法生成Excel工作簿。"));
  return out;
}

}  // namespace

void WriteXls(const QString& path, const QStringList& header, const QList<QVariantList>& rows,
              const QSet<int>& textColumns) {
  if (rows.size() > kXlsMaxDataRows)
    throw Error(QStringLiteral("要导出的数据共有%1行，超过了.xls工作表最多能容纳的%2行，无法导出！")
                    .arg(rows.size())
                    .arg(kXlsMaxDataRows));
  if (header.size() > 256)
    throw Error(QStringLiteral("要导出的数据共有%1列，超过了.xls工作表最多能容纳的256列，无法导出！").arg(header.size()));
  // A cell holds at most 32,767 characters; a longer text would be cut by every program that reads it.
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows.at(r).size(); ++c) {
      // Measures the same DisplayText result that workbookStream stores, so the check matches the
      // written text.
      const qsizetype length = DisplayText(rows.at(r).at(c)).size();
      if (length > kXlsMaxCellText)
        throw Error(QStringLiteral("第%1条记录的“%2”有%3个字符，超过了.xls单元格最多能容纳的%4个字符，无法导出！")
                        .arg(r + 1)
                        .arg(header.value(c))
                        .arg(length)
                        .arg(kXlsMaxCellText));
    }
  const QByteArray file = compoundFile(workbookStream(header, rows, textColumns));
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
  // leaves an existing file as it was.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit())
    throw Error(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), out.errorString()));
}
