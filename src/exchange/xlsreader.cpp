// The .xls reader: the BIFF8 (and BIFF5) records of the workbook stream, read from the OLE2 compound
// file through libgsf, the shared strings across their CONTINUE records, the first worksheet's cells.
#include <cstring>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include "data/error.h"
#include "exchange/sheetrows.h"
#include "exchange/xlsrecords.h"

namespace sheetrows {

namespace {

// Records that may stand between a formula and the text of its result.
constexpr quint16 kSharedFormula = 0x04BC, kArray = 0x0221, kTable = 0x0236;
// The workbook is encrypted.
constexpr quint16 kFilePass = 0x002F;

[[noreturn]] void protectedByPassword(const QString& path) {
  throw Error(QStringLiteral("Excel文件“%1”设有密码保护，无法读取。请在Excel中打开它，取消密码后另存，再导入。").arg(fileName(path)));
}

quint16 u16(const guint8* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 u32(const guint8* p) { return quint32(u16(p)) | (quint32(u16(p + 2)) << 16); }
double f64(const guint8* p) {
  const quint64 bits = quint64(u32(p)) | (quint64(u32(p + 4)) << 32);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

double rkValue(quint32 rk) {
  double d;
  if (rk & 2) {
    d = double(qint32(rk) >> 2);
  } else {
    const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &bits, sizeof d);
  }
  return (rk & 1) ? d / 100 : d;
}

// The record stream of the workbook, read one record at a time from the compound file.
// The stream is read a block at a time into a buffer of its own: one read of the compound file per
// block, not two per record.
class RecordStream {
 public:
  RecordStream(const QString& path, GsfInput* stream) : path_(path), stream_(stream) {}

  bool atEnd() const { return pos_ == buf_.size() && gsf_input_remaining(stream_) == 0; }
  qint64 size() const { return qint64(gsf_input_size(stream_)); }
  void seek(qint64 offset) {
    if (offset < 0 || offset >= size() || gsf_input_seek(stream_, offset, G_SEEK_SET))
      damaged(path_, QStringLiteral("工作表的位置在文件之外"));
    buf_.clear();
    pos_ = 0;
  }
  // The next record; its body stays valid until the next call.
  void next() {
    if (!fill(4)) damaged(path_, QStringLiteral("记录在文件末尾被截断"));
    const guint8* head = bytes();
    type = u16(head);
    length = u16(head + 2);
    if (length > xls::kMaxRecord) damaged(path_, QStringLiteral("记录长度%1无效").arg(length));
    if (!fill(4 + length)) damaged(path_, QStringLiteral("记录超出了文件末尾"));
    body = bytes() + 4;
    pos_ += 4 + length;
  }
  // The next record's type without reading it; 0 at the end.
  quint16 peek() { return fill(4) ? u16(bytes()) : 0; }
  void need(int bytes) const {
    if (length < bytes) damaged(path_, QStringLiteral("记录0x%1太短").arg(type, 4, 16, QLatin1Char('0')));
  }

  quint16 type = 0;
  int length = 0;
  const guint8* body = nullptr;

 private:
  static constexpr qsizetype kBlock = 64 << 10;
  const guint8* bytes() const { return reinterpret_cast<const guint8*>(buf_.constData()) + pos_; }
  // At least `n` unread bytes in the buffer; false when the stream ends before.
  bool fill(qsizetype n) {
    if (buf_.size() - pos_ >= n) return true;
    buf_.remove(0, pos_);
    pos_ = 0;
    const qsizetype have = buf_.size();
    const qsizetype more = qMin<qsizetype>(qMax(kBlock, n - have), qsizetype(gsf_input_remaining(stream_)));
    if (more <= 0) return false;
    buf_.resize(have + more);
    if (!gsf_input_read(stream_, size_t(more), reinterpret_cast<guint8*>(buf_.data()) + have)) {
      buf_.resize(have);
      return false;
    }
    return buf_.size() >= n;
  }

  const QString& path_;
  GsfInput* stream_;
  QByteArray buf_;
  qsizetype pos_ = 0;
};

// Reads across a record and its CONTINUE records: where characters of a string go on in the next
// record, that record starts with the flags byte that says whether they are 8 or 16 bits wide.
class ContinuedReader {
 public:
  ContinuedReader(const QString& path, const QList<QByteArray>& parts) : path_(path), parts_(parts) {}

  bool atEnd() {
    while (part_ < parts_.size() && pos_ >= parts_.at(part_).size()) {
      ++part_;
      pos_ = 0;
    }
    return part_ >= parts_.size();
  }
  quint8 byte() {
    if (atEnd()) damaged(path_, QStringLiteral("共享字符串表不完整"));
    return quint8(parts_.at(part_).at(pos_++));
  }
  quint16 word() {
    const quint8 lo = byte();
    return quint16(lo | (byte() << 8));
  }
  quint32 dword() {
    const quint16 lo = word();
    return quint32(lo) | (quint32(word()) << 16);
  }
  void skip(quint32 n) {
    while (n > 0) {
      if (atEnd()) damaged(path_, QStringLiteral("共享字符串表不完整"));
      const quint32 step = qMin<quint32>(n, quint32(parts_.at(part_).size() - pos_));
      pos_ += int(step);
      n -= step;
    }
  }
  // An XLUnicodeRichExtendedString.
  QString richString() {
    const quint16 count = word();
    const quint8 flags = byte();
    const quint16 runs = (flags & 0x08) ? word() : 0;
    const quint32 ext = (flags & 0x04) ? dword() : 0;
    bool wide = flags & 0x01;
    QString s(count, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    for (int i = 0; i < count;) {
      // A string continued in the next record starts there with a new 8/16-bit flag.
      if (pos_ >= parts_.value(part_).size()) {
        if (atEnd()) damaged(path_, QStringLiteral("共享字符串表不完整"));
        wide = quint8(parts_.at(part_).at(pos_++)) & 0x01;
        out[i++] = wide ? word() : byte();
        continue;
      }
      // The characters that lie in this record, taken at once.
      const QByteArray& part = parts_.at(part_);
      const auto* bytes = reinterpret_cast<const uchar*>(part.constData()) + pos_;
      const int held = wide ? int(part.size() - pos_) / 2 : int(part.size() - pos_);
      if (held == 0) {  // half a character left: a damaged record, read across it as it stands
        out[i++] = word();
        continue;
      }
      const int n = qMin(count - i, held);
      for (int k = 0; k < n; ++k) out[i + k] = wide ? char16_t(bytes[2 * k] | (bytes[2 * k + 1] << 8)) : bytes[k];
      pos_ += wide ? 2 * n : n;
      i += n;
    }
    skip(4u * runs);
    skip(ext);
    return s;
  }

 private:
  const QString& path_;
  const QList<QByteArray>& parts_;
  int part_ = 0;
  int pos_ = 0;
};

struct Globals {
  bool biff8 = true;
  bool date1904 = false;
  QByteArray codepage = "windows-1252";
  QHash<int, QString> formats;
  QList<Shown> shownXf;
  QStringList sst;
  qint64 firstSheet = -1;
};

// A BIFF8 XLUnicodeString (16-bit count) or a BIFF5 byte string in the workbook's code page, inside
// one record from `at`; `at` moves past it.
QString recordString(const Globals& g, RecordStream& rec, int& at, bool shortCount, const QString& path) {
  auto need = [&](int n) {
    if (at + n > rec.length) damaged(path, QStringLiteral("字符串超出了记录"));
  };
  need(shortCount ? 1 : 2);
  const int count = shortCount ? rec.body[at] : u16(rec.body + at);
  at += shortCount ? 1 : 2;
  if (!g.biff8) {
    need(count);
    QStringDecoder decoder(g.codepage.constData());
    const QByteArrayView bytes(rec.body + at, count);
    const QString s = decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
    at += count;
    return s;
  }
  need(1);
  const quint8 flags = rec.body[at++];
  int runs = 0;
  if (flags & 0x08) {
    need(2);
    runs = u16(rec.body + at);
    at += 2;
  }
  // The phonetic block's length: the block itself comes after the characters and is not needed.
  if (flags & 0x04) at += 4;
  const bool wide = flags & 0x01;
  need(count * (wide ? 2 : 1));
  QString s(count, Qt::Uninitialized);
  for (int i = 0; i < count; ++i) s[i] = QChar(wide ? u16(rec.body + at + 2 * i) : rec.body[at + i]);
  at += count * (wide ? 2 : 1) + 4 * runs;
  return s;
}

QString codepageName(int cp) {
  switch (cp) {
    case 936: return QStringLiteral("GBK");
    case 950: return QStringLiteral("Big5");
    case 1200: return QStringLiteral("UTF-16LE");
    case 65001: return QStringLiteral("UTF-8");
    default: return QStringLiteral("windows-%1").arg(cp);
  }
}

Globals readGlobals(const QString& path, RecordStream& rec) {
  Globals g;
  rec.next();
  if (rec.type != xls::kBof) damaged(path, QStringLiteral("缺少工作簿的开始记录"));
  rec.need(4);
  g.biff8 = u16(rec.body) == xls::kBiff8;
  if (!g.biff8 && u16(rec.body) != xls::kBiff5) damaged(path, QStringLiteral("不支持的Excel版本"));
  QList<int> xfFormats;
  QList<QByteArray> sstParts;
  bool inSst = false;
  for (;;) {
    if (rec.atEnd()) damaged(path, QStringLiteral("工作簿在结束前被截断"));
    rec.next();
    if (inSst && rec.type != xls::kContinue) inSst = false;
    switch (rec.type) {
      case xls::kEof:
        break;
      case kFilePass:
        protectedByPassword(path);
      case xls::kDatemode:
        rec.need(2);
        g.date1904 = u16(rec.body) == 1;
        continue;
      case xls::kCodepage:
        rec.need(2);
        g.codepage = codepageName(u16(rec.body)).toLatin1();
        continue;
      case xls::kFormat: {
        rec.need(2);
        int at = 2;
        g.formats.insert(u16(rec.body), recordString(g, rec, at, !g.biff8, path));
        continue;
      }
      case xls::kXf:
        rec.need(4);
        xfFormats.append(u16(rec.body + 2));
        continue;
      case xls::kBoundsheet:
        rec.need(6);
        // The first worksheet in the workbook's order (type 0); charts and macro sheets are passed by.
        if (g.firstSheet < 0 && rec.body[5] == 0) g.firstSheet = u32(rec.body);
        continue;
      case xls::kSst:
        sstParts = {QByteArray(reinterpret_cast<const char*>(rec.body), rec.length)};
        inSst = true;
        continue;
      case xls::kContinue:
        if (inSst) sstParts.append(QByteArray(reinterpret_cast<const char*>(rec.body), rec.length));
        continue;
      default:
        continue;
    }
    break;
  }
  if (g.firstSheet < 0) damaged(path, QStringLiteral("没有工作表"));
  for (int f : xfFormats) g.shownXf.append(shownAs(f, g.formats.value(f)));
  if (!sstParts.isEmpty()) {
    ContinuedReader in(path, sstParts);
    in.skip(4);
    const quint32 unique = in.dword();
    for (quint32 i = 0; i < unique; ++i) {
      if (i >= quint32(kMaxSharedStrings)) damaged(path, QStringLiteral("共享字符串超过%1个").arg(kMaxSharedStrings));
      if (in.atEnd()) damaged(path, QStringLiteral("共享字符串表声明了%1个字符串，实际只有%2个").arg(unique).arg(i));
      g.sst.append(in.richString());
    }
  }
  return g;
}

}  // namespace

void readXls(const QString& path, const SheetRowSink& sink, const QSet<int>& textColumns) {
  gsf_init();
  GError* err = nullptr;
  GsfInput* input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &err);
  if (!input) {
    const QString why = err ? QString::fromUtf8(err->message) : QString();
    if (err) g_error_free(err);
    throw Error(QStringLiteral("无法打开文件“%1”：%2").arg(fileName(path), why));
  }
  GsfInfile* ole = gsf_infile_msole_new(input, &err);
  g_object_unref(input);
  if (!ole) {
    if (err) g_error_free(err);
    damaged(path, QStringLiteral("复合文档结构无效"));
  }
  // A workbook saved with a password to open, .xlsx as well as .xls, is an encrypted package.
  if (GsfInput* encrypted = gsf_infile_child_by_name(ole, "EncryptedPackage")) {
    g_object_unref(encrypted);
    g_object_unref(ole);
    protectedByPassword(path);
  }
  GsfInput* stream = gsf_infile_child_by_name(ole, "Workbook");
  if (!stream) stream = gsf_infile_child_by_name(ole, "Book");
  g_object_unref(ole);
  if (!stream) damaged(path, QStringLiteral("找不到工作簿数据"));
  struct Unref {
    GsfInput* s;
    ~Unref() { g_object_unref(s); }
  } unref{stream};

  RecordStream rec(path, stream);
  const Globals g = readGlobals(path, rec);
  rec.seek(g.firstSheet);
  rec.next();
  if (rec.type != xls::kBof) damaged(path, QStringLiteral("工作表缺少开始记录"));

  RowCollector rows(path, sink, textColumns);
  auto number = [&](int row, int column, int xf, double value) {
    return rows.putNumber(row, column, value, xf >= 0 && xf < g.shownXf.size() ? g.shownXf.at(xf) : Shown::Number, g.date1904);
  };
  auto boolErr = [](quint8 value, bool error) -> QString {
    if (!error) return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    switch (value) {
      case 0x00: return QStringLiteral("#NULL!");
      case 0x07: return QStringLiteral("#DIV/0!");
      case 0x0F: return QStringLiteral("#VALUE!");
      case 0x17: return QStringLiteral("#REF!");
      case 0x1D: return QStringLiteral("#NAME?");
      case 0x24: return QStringLiteral("#NUM!");
      default: return QStringLiteral("#N/A");
    }
  };
  while (!rec.atEnd()) {
    rec.next();
    if (rec.type == xls::kEof) break;
    if (rec.type == xls::kBof) damaged(path, QStringLiteral("工作表中嵌套了开始记录"));
    bool more = true;
    switch (rec.type) {
      case xls::kLabelSst: {
        rec.need(10);
        const int row = u16(rec.body) + 1, column = u16(rec.body + 2) + 1;
        const quint32 index = u32(rec.body + 6);
        if (index >= quint32(g.sst.size())) badCell(path, row, column, QStringLiteral("共享字符串编号%1无效").arg(index));
        more = rows.put(row, column, g.sst.at(int(index)));
        break;
      }
      case xls::kLabel:
      case xls::kRstring: {
        rec.need(8);
        int at = 6;
        more = rows.put(u16(rec.body) + 1, u16(rec.body + 2) + 1, recordString(g, rec, at, false, path));
        break;
      }
      case xls::kNumber:
        rec.need(14);
        more = number(u16(rec.body) + 1, u16(rec.body + 2) + 1, u16(rec.body + 4), f64(rec.body + 6));
        break;
      case xls::kRk:
        rec.need(10);
        more = number(u16(rec.body) + 1, u16(rec.body + 2) + 1, u16(rec.body + 4), rkValue(u32(rec.body + 6)));
        break;
      case xls::kMulRk: {
        rec.need(6);
        const int row = u16(rec.body) + 1, first = u16(rec.body + 2) + 1;
        const int count = (rec.length - 6) / 6;
        for (int i = 0; i < count && more; ++i) {
          const guint8* p = rec.body + 4 + 6 * i;
          more = number(row, first + i, u16(p), rkValue(u32(p + 2)));
        }
        break;
      }
      case xls::kBoolErr:
        rec.need(8);
        more = rows.put(u16(rec.body) + 1, u16(rec.body + 2) + 1, boolErr(rec.body[6], rec.body[7]));
        break;
      case xls::kFormula: {
        rec.need(20);
        const int row = u16(rec.body) + 1, column = u16(rec.body + 2) + 1;
        const guint8* result = rec.body + 6;
        QString text;
        if (u16(result + 6) != 0xFFFF) {
          more = number(row, column, u16(rec.body + 4), f64(result));
          break;
        } else if (result[0] == 0) {
          // The text of a formula follows in a STRING record, after the formula's shared parts.
          while (rec.peek() == kSharedFormula || rec.peek() == kArray || rec.peek() == kTable) rec.next();
          if (rec.peek() != xls::kString) badCell(path, row, column, QStringLiteral("公式的文本结果缺失"));
          rec.next();
          int at = 0;
          text = recordString(g, rec, at, !g.biff8, path);
        } else if (result[0] == 1 || result[0] == 2) {
          text = boolErr(result[2], result[0] == 2);
        }
        more = rows.put(row, column, text);
        break;
      }
      case xls::kBlank:
        rec.need(6);
        more = rows.put(u16(rec.body) + 1, u16(rec.body + 2) + 1, QString());
        break;
      default:
        break;
    }
    if (!more) return;
  }
  rows.flush();
}

}  // namespace sheetrows
