#pragma once

#include <cstring>

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include "exchange/sheetrows.h"
#include "exchange/zipfile.h"

namespace sheetrows {

// The longest start tag: a cell or row with a handful of attributes is far shorter. Qt's parser takes
// time growing with the square of an element's attributes, so a tag of thousands is refused before.
constexpr int kMaxTag = 64 << 10;
// Unread text between two tags: a cell's text is at most 32,767 characters (a few hundred KB even
// written as character references); more is refused instead of held.
constexpr qsizetype kMaxPending = 4 << 20;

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

}  // namespace sheetrows
