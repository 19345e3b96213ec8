#include "common/sheetreader.h"

#include <cmath>
#include <cstring>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include "common/error.h"
#include "common/xlsrecords.h"
#include "common/zipfile.h"
#include "data/convert.h"

QString Sheet::cell(int row, int column) const {
  if (row < 1 || row > rows_.size()) return QString();
  return rows_.at(row - 1).value(column - 1);
}

void Sheet::setRow(int row, const QStringList& cells) {
  if (rows_.size() < row) rows_.resize(row);
  rows_[row - 1] = cells;
  columns_ = qMax(columns_, int(cells.size()));
}

Sheet ReadSheet(const QString& path) {
  Sheet sheet;
  ReadSheetRows(path, [&](int row, const QStringList& cells) {
    sheet.setRow(row, cells);
    return true;
  });
  return sheet;
}


namespace {

QString fileName(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void damaged(const QString& path, const QString& why) {
  throw Error(QStringLiteral("无法读取Excel文件“%1”：文件已损坏或超出限制（%2）。").arg(fileName(path), why));
}

[[noreturn]] void badCell(const QString& path, int row, int column, const QString& why) {
  throw Error(QStringLiteral("无法读取Excel文件“%1”第%2行第%3列的单元格：%4。").arg(fileName(path)).arg(row).arg(column).arg(why));
}

// How a number format shows a number: as a number, a day, or a time of day (or a duration).
enum class Shown : quint8 { Number, Date, Time };

Shown shownAs(int id, const QString& code) {
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return Shown::Time;
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return Shown::Date;
  if (code.isEmpty()) return Shown::Number;
  QString plain = code;
  plain.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\\\.|\\[[^\\]]*\\]|_.|\\*.")));
  if (plain.contains(QLatin1Char('@')) || !plain.contains(QRegularExpression(QStringLiteral("[dDyYmMhHsS]")))) return Shown::Number;
  // Without a day or a year, "m" stands for minutes.
  if (!plain.contains(QRegularExpression(QStringLiteral("[dDyY]"))) && plain.contains(QRegularExpression(QStringLiteral("[hHsS]"))))
    return Shown::Time;
  return Shown::Date;
}

// The day of a date serial as yyyy-MM-dd (the time of day dropped); empty when the serial is no day
// between the system's first day and 9999-12-31. In the 1900 system, serial 0 ("1900-01-00") and 60
// (the 1900-02-29 that the system counts, though the year had none) are no day either.
QString serialDate(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return QString();
  const qint64 days = qint64(std::floor(serial));
  QDate d;
  if (date1904) d = QDate(1904, 1, 1).addDays(days);
  else if (days < 1 || days == 60) return QString();
  else if (days < 60) d = QDate(1899, 12, 31).addDays(days);  // the year 1900 as Excel counts it
  else d = QDate(1899, 12, 30).addDays(days);
  if (!d.isValid() || d.year() > 9999) return QString();
  return StoredDate(d);
}

// A time serial (a fraction of a day; whole days count as 24 hours) as H:mm:ss, or H:mm on the minute.
QString serialTime(double serial) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return QString();
  const qint64 seconds = std::llround(serial * 86400);
  const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  return s == 0 ? QStringLiteral("%1:%2").arg(h).arg(m, 2, 10, QLatin1Char('0'))
                : QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

// The most characters a cell holds, in the format itself.
constexpr int kMaxCellText = 32767;
// Shared strings: far more than any sheet this program imports has distinct texts.
constexpr int kMaxSharedStrings = 4000000;

// Collects the cells of the row being read and hands each finished row to the sink, in order.
class RowCollector {
 public:
  RowCollector(const QString& path, const SheetRowSink& sink, const QSet<int>& textColumns)
      : path_(path), sink_(sink), textColumns_(textColumns) {}

  // A number cell as its format shows it. A number of more than 15 digits in a text column lost its
  // last digits when the file was written (an identity number typed as a number): refused, not guessed.
  bool putNumber(int row, int column, double value, Shown shown, bool date1904) {
    QString text;
    if (shown == Shown::Date) {
      text = serialDate(value, date1904);
      if (text.isEmpty()) badCell(path_, row, column, QStringLiteral("日期值%1无效").arg(GeneralNumber(value)));
    } else if (shown == Shown::Time) {
      text = serialTime(value);
      if (text.isEmpty()) badCell(path_, row, column, QStringLiteral("时间值%1无效").arg(GeneralNumber(value)));
    } else {
      if (!std::isfinite(value)) badCell(path_, row, column, QStringLiteral("数值无效"));
      if (std::abs(value) >= 1e15 && textColumns_.contains(column))
        badCell(path_, row, column,
                QStringLiteral("数字%1超过15位，文件中只保存了前15位，后面几位已经丢失；请在Excel中把这一列设为文本格式，重新输入后再导入")
                    .arg(GeneralNumber(value)));
      text = GeneralNumber(value);
    }
    return put(row, column, text);
  }

  // False once the sink asked to stop.
  bool put(int row, int column, const QString& text) {
    if (row < 1 || row > kSheetMaxRows) damaged(path_, QStringLiteral("行号%1超出限制").arg(row));
    if (column < 1 || column > kSheetMaxColumns) damaged(path_, QStringLiteral("第%1行的列号超出限制").arg(row));
    if (row != row_) {
      if (row < row_) damaged(path_, QStringLiteral("第%1行出现在第%2行之后").arg(row).arg(row_));
      if (!flush()) return false;
      row_ = row;
    }
    if (text.isEmpty()) return true;
    if (text.size() > kMaxCellText) badCell(path_, row, column, QStringLiteral("文本超过%1个字符，超出了Excel单元格的上限").arg(kMaxCellText));
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
      const char16_t c = units[i];
      // NUL and the surrogates in one test: most texts hold neither.
      if (c != 0 && char16_t(c - 0xD800) >= 0x800) [[likely]] continue;
      if (c == 0) badCell(path_, row, column, QStringLiteral("文本中含有空字符"));
      // Half of a character that takes two UTF-16 units: it would be stored as "?".
      if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) ++i;
      else badCell(path_, row, column, QStringLiteral("文本中含有无效的字符（不成对的代理项）"));
    }
    // Cells come left to right: most go at the end.
    if (column == cells_.size() + 1) {
      cells_.append(text);
    } else {
      if (cells_.size() < column) cells_.resize(column);
      cells_[column - 1] = text;
    }
    return true;
  }
  bool flush() {
    if (cells_.isEmpty()) return true;
    const bool more = sink_(row_, cells_);
    // Emptied, its room kept for the next row.
    cells_.remove(0, cells_.size());
    stopped_ = !more;
    return more;
  }
  bool stopped() const { return stopped_; }

 private:
  const QString& path_;
  const SheetRowSink& sink_;
  const QSet<int>& textColumns_;
  int row_ = 0;
  QStringList cells_;
  bool stopped_ = false;
};

// ---- .xls: BIFF8 records in an OLE2 compound file ----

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

// ---- .xlsx: a zip package of XML parts, the sheet parsed as a stream ----

// The largest parts that are held whole, and the largest sheet that is streamed.
constexpr qint64 kPartLimit = 256ll << 20;
constexpr qint64 kSheetLimit = 4ll << 30;
// The longest start tag: a cell or row with a handful of attributes is far shorter. Qt's parser takes
// time growing with the square of an element's attributes, so a tag of thousands is refused before.
constexpr int kMaxTag = 64 << 10;
// The workbook, its relationships and the styles: a real one is far smaller, and far less deep.
constexpr qint64 kSmallPartLimit = 32ll << 20;
constexpr int kMaxDepth = 64;
// Unread text between two tags: a cell's text is at most 32,767 characters (a few hundred KB even
// written as character references); more is refused instead of held.
constexpr qsizetype kMaxPending = 4 << 20;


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

// The sheet and the shared strings read by a scanner of their own: Qt's XML reader spends most of an
// import of a large sheet on their many small elements. The scanner knows the few elements of a
// sheet's data (row, c, v, is, t, rPh; si of the shared strings), with or without a namespace prefix,
// the five named entities and character references, CDATA, comments and processing instructions; a
// document type (which could declare entities) is refused. It checks that elements nest, and that the
// part does not end inside one.
class SheetScanner {
 public:
  struct Event {
    enum Kind { Row, Cell, SharedString } kind = Row;
    QByteArray r, t, s;  // the attributes of a row (r) or a cell (r, t, s)
    QString value;
    bool hasValue = false;
    // Why the text cannot be read as it stands (not UTF-8, longer than a cell holds); the text is dropped.
    QString problem;
  };

  SheetScanner(const QString& path, const ZipReader& zip, const QString& member, qint64 limit)
      : path_(path), member_(member), in_(zip, member, limit) {}

  // The next row start or whole cell; false at the end of the part.
  bool next(Event& e) {
    for (;;) {
      const qsizetype lt = find('<', pos_);
      if (lt < 0) {
        if (pos_ < buf_.size() && inValue_) appendText(part(QByteArrayView(buf_), pos_));
        if (depth_ != 0) bad(QStringLiteral("工作表被截断"));
        return false;
      }
      if (inValue_ && lt > pos_) appendText(part(QByteArrayView(buf_), pos_, lt - pos_));
      pos_ = lt;
      if (!ensure(4)) bad(QStringLiteral("工作表被截断"));
      if (buf_.at(pos_ + 1) == '!') {
        special();
        continue;
      }
      if (buf_.at(pos_ + 1) == '?') {
        skipPast("?>");
        continue;
      }
      const qsizetype gt = tagEnd(pos_);
      const QByteArrayView tag = part(QByteArrayView(buf_), pos_ + 1, gt - pos_ - 1);
      pos_ = gt + 1;
      if (tag.startsWith('/')) {
        if (--depth_ < 0) bad(QStringLiteral("结束标记多余"));
        const QByteArrayView name = localName(part(tag, 1).trimmed());
        if ((name == "c" || name == "si") && inCell_) {
          inCell_ = inIs_ = false;
          e = cell_;
          e.value = fromT_ ? unescaped(text_) : text_;
          return true;
        }
        if (name == "v" || name == "t") inValue_ = false;
        else if (name == "is") inIs_ = false;
        else if (name == "rPh") --phonetic_;
        continue;
      }
      const bool empty = tag.endsWith('/');
      const QByteArrayView body = empty ? tag.chopped(1) : tag;
      qsizetype n = 0;
      while (n < body.size() && !isSpace(body.at(n))) ++n;
      const QByteArrayView name = localName(body.first(n));
      if (!empty) ++depth_;
      if (name == "row") {
        e = Event();
        e.kind = Event::Row;
        attributes(part(body, n), &e.r, nullptr, nullptr);
        return true;
      }
      if (name == "c") {
        cell_ = Event();
        cell_.kind = Event::Cell;
        attributes(part(body, n), &cell_.r, &cell_.t, &cell_.s);
        text_.clear();
        fromT_ = false;
        if (empty) {
          e = cell_;
          return true;
        }
        inCell_ = true;
      } else if (name == "si") {
        // A shared string: its text runs as those of an inline string.
        cell_ = Event();
        cell_.kind = Event::SharedString;
        text_.clear();
        fromT_ = false;
        if (empty) {
          e = cell_;
          return true;
        }
        inCell_ = inIs_ = true;
      } else if (name == "v" && inCell_ && !empty) {
        cell_.hasValue = true;
        text_.clear();
        inValue_ = true;
      } else if (name == "is" && inCell_) {
        cell_.hasValue = true;
        text_.clear();
        inIs_ = !empty;
      } else if (name == "t" && inIs_ && !empty && phonetic_ == 0) {
        inValue_ = true;
        fromT_ = true;
      } else if (name == "rPh" && !empty) {
        ++phonetic_;
      }
    }
  }

 private:
  // A piece of a view, clamped to it.
  static QByteArrayView part(QByteArrayView v, qsizetype pos, qsizetype n = -1) {
    pos = qBound<qsizetype>(0, pos, v.size());
    n = n < 0 ? v.size() - pos : qMin(n, v.size() - pos);
    return v.sliced(pos, n);
  }
  [[noreturn]] void bad(const QString& why) const { damaged(path_, QStringLiteral("“%1”无法解析：%2").arg(member_, why)); }
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static QByteArrayView localName(QByteArrayView name) {
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? name : part(name, colon + 1);
  }
  // Reads more of the part: where the new bytes start in the buffer; -1 at its end.
  qsizetype more() {
    if (ended_) return -1;
    const QByteArray piece = in_.next();
    if (piece.isEmpty()) {
      ended_ = true;
      return -1;
    }
    // XML may be written in UTF-16, which no spreadsheet program writes for these parts.
    if (!started_ && (piece.startsWith("\xFF\xFE") || piece.startsWith("\xFE\xFF")))
      bad(QStringLiteral("使用UTF-16编码，本程序只读UTF-8编码的工作表；请用Excel打开后另存为.xlsx再导入"));
    started_ = true;
    buf_.remove(0, pos_);
    pos_ = 0;
    if (buf_.size() > kMaxPending) {
      // A text longer than any cell holds is dropped as it comes, and said; other bare text is only dropped.
      if (!inValue_) bad(QStringLiteral("元素之间的内容过长"));
      overlong();
      buf_.clear();
    }
    const qsizetype fresh = buf_.size();
    buf_ += piece;
    return fresh;
  }
  // At least n unread bytes from pos_ on (reading more moves them to the front of the buffer).
  bool ensure(qsizetype n) {
    while (buf_.size() - pos_ < n)
      if (more() < 0) return false;
    return true;
  }
  qsizetype find(char c, qsizetype from) {
    for (;;) {
      const qsizetype at = buf_.indexOf(c, from);
      if (at >= 0) return at;
      from = more();
      if (from < 0) return -1;
    }
  }
  // The '>' that ends the tag at `at`, quotes respected; a tag may not be longer than kMaxTag.
  qsizetype tagEnd(qsizetype at) {
    char quote = 0;
    for (qsizetype i = at + 1;; ++i) {
      if (i - pos_ > kMaxTag) bad(QStringLiteral("标记过长"));
      if (i >= buf_.size()) {
        const qsizetype offset = i - pos_;
        if (more() < 0) bad(QStringLiteral("工作表被截断"));
        i = pos_ + offset;
      }
      const char c = buf_.at(i);
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i;
      } else if (c == '<') {
        bad(QStringLiteral("标记中出现“<”"));
      }
    }
  }
  void skipPast(const char* end) {
    const qsizetype at = findText(end);
    if (at < 0) bad(QStringLiteral("工作表被截断"));
    pos_ = at + qsizetype(std::strlen(end));
  }
  qsizetype findText(const char* text) {
    qsizetype from = pos_;
    for (;;) {
      const qsizetype at = buf_.indexOf(text, from);
      if (at >= 0) return at;
      const qsizetype fresh = more();
      if (fresh < 0) return -1;
      // The text may begin in the bytes read before.
      from = qMax(pos_, fresh - qsizetype(std::strlen(text)) + 1);
    }
  }
  // Comments, CDATA; a document type is refused.
  void special() {
    if (part(QByteArrayView(buf_), pos_, 4) == "<!--") {
      skipPast("-->");
    } else if (ensure(9) && part(QByteArrayView(buf_), pos_, 9) == "<![CDATA[") {
      pos_ += 9;
      const qsizetype end = findText("]]>");
      if (end < 0) bad(QStringLiteral("工作表被截断"));
      if (inValue_) appendText(part(QByteArrayView(buf_), pos_, end - pos_), false);
      pos_ = end + 3;
    } else {
      bad(QStringLiteral("不支持文档类型声明"));
    }
  }
  void attributes(QByteArrayView rest, QByteArray* r, QByteArray* t, QByteArray* s) const {
    qsizetype i = 0;
    while (i < rest.size()) {
      while (i < rest.size() && isSpace(rest.at(i))) ++i;
      const qsizetype nameStart = i;
      while (i < rest.size() && rest.at(i) != '=' && !isSpace(rest.at(i))) ++i;
      const QByteArrayView name = localName(part(rest, nameStart, i - nameStart));
      while (i < rest.size() && (isSpace(rest.at(i)) || rest.at(i) == '=')) ++i;
      if (i >= rest.size()) break;
      const char quote = rest.at(i);
      if (quote != '"' && quote != '\'') bad(QStringLiteral("属性无效"));
      const qsizetype end = rest.indexOf(quote, i + 1);
      if (end < 0) bad(QStringLiteral("属性无效"));
      const QByteArray value = part(rest, i + 1, end - i - 1).toByteArray();
      if (name == "r" && r) *r = value;
      else if (name == "t" && t) *t = value;
      else if (name == "s" && s) *s = value;
      i = end + 1;
    }
  }
  QString decode(QByteArrayView raw, QStringDecoder& utf8) const {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw.at(i) != '&') {
        out.append(raw.at(i));
        continue;
      }
      const qsizetype semi = raw.indexOf(';', i);
      if (semi < 0 || semi - i > 12) bad(QStringLiteral("实体引用无效"));
      const QByteArrayView ref = part(raw, i + 1, semi - i - 1);
      if (ref == "lt") out.append('<');
      else if (ref == "gt") out.append('>');
      else if (ref == "amp") out.append('&');
      else if (ref == "quot") out.append('"');
      else if (ref == "apos") out.append('\'');
      else if (ref.startsWith('#')) {
        bool ok = false;
        const uint code = ref.startsWith("#x") ? part(ref, 2).toByteArray().toUInt(&ok, 16) : part(ref, 1).toByteArray().toUInt(&ok, 10);
        if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) bad(QStringLiteral("字符引用无效"));
        const char32_t c = char32_t(code);
        out.append(QString::fromUcs4(&c, 1).toUtf8());
      } else {
        bad(QStringLiteral("实体引用无效"));
      }
      i = semi;
    }
    return utf8.decode(out);
  }

  void overlong() {
    if (cell_.problem.isEmpty()) cell_.problem = QStringLiteral("文本超过%1个字符，超出了Excel单元格的上限").arg(kMaxCellText);
    text_.clear();
  }
  // The raw text of a value: line ends as XML reads them (CR LF and CR as LF), then the references
  // decoded; text that is not UTF-8 is refused, not stored as replacement characters.
  void appendText(QByteArrayView raw, bool references = true) {
    if (!cell_.problem.isEmpty()) return;
    QByteArray lines;
    if (raw.contains('\r')) {
      lines = raw.toByteArray();
      lines.replace("\r\n", "\n");
      lines.replace('\r', '\n');
      raw = lines;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = references && raw.contains('&') ? decode(raw, utf8) : QString(utf8.decode(raw));
    if (utf8.hasError()) {
      cell_.problem = QStringLiteral("文本不是有效的UTF-8编码");
      text_.clear();
      return;
    }
    if (text_.size() + text.size() > kMaxCellText) return overlong();
    text_ += text;
  }
  // Characters that XML cannot hold are written as _xHHHH_ (and "_" before such a text as _x005F_).
  static QString unescaped(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      out += QStringView(text).mid(from, m.capturedStart() - from);
      out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
      from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
  }

  const QString& path_;
  QString member_;
  ZipMemberReader in_;
  QByteArray buf_;
  qsizetype pos_ = 0;
  bool ended_ = false;
  bool started_ = false;
  bool fromT_ = false;
  int depth_ = 0;
  bool inCell_ = false, inValue_ = false, inIs_ = false;
  int phonetic_ = 0;
  Event cell_;
  QString text_;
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

}  // namespace

void ReadSheetRows(const QString& path, const SheetRowSink& sink, const QSet<int>& textColumns) {
  // Only a regular file: a pipe or device would block the reader or never end.
  const QFileInfo info(path);
  if (!info.exists()) throw Error(QStringLiteral("无法打开文件“%1”：文件不存在。").arg(fileName(path)));
  if (!info.isFile()) throw Error(QStringLiteral("无法打开文件“%1”：不是普通文件。").arg(fileName(path)));
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("无法打开文件“%1”：%2").arg(fileName(path), f.errorString()));
  const QByteArray head = f.read(8);
  f.close();
  if (head.startsWith(QByteArray("PK\x03\x04", 4))) return readXlsx(path, sink, textColumns);
  if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return readXls(path, sink, textColumns);
  throw Error(QStringLiteral("文件“%1”不是Excel工作簿（.xls 或 .xlsx），无法导入。").arg(fileName(path)));
}
