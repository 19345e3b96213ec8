#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct zip;
struct zip_file;

// Reads the members of a zip package (an .xlsx or .docx). Throws Error when the file is no zip
// package or a member cannot be read.
class ZipReader {
 public:
  explicit ZipReader(const QString& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  bool has(const QString& member) const;
  // The members' names in the package's order.
  QStringList members() const;
  // A whole member of at most `limit` bytes once inflated.
  QByteArray read(const QString& member, qint64 limit = 256 << 20) const;

 private:
  friend class ZipMemberReader;
  QString path_;
  zip* archive_ = nullptr;
};

// Reads one member piece by piece without trusting the sizes that the package claims: it stops with
// an Error as soon as the member inflates to more than `limit` bytes, or to more than the package's
// largest plausible ratio of its compressed size; its checksum and its size are checked against the
// package's when the end is reached.
class ZipMemberReader {
 public:
  ZipMemberReader(const ZipReader& zip, const QString& member, qint64 limit);
  ~ZipMemberReader();
  ZipMemberReader(const ZipMemberReader&) = delete;
  ZipMemberReader& operator=(const ZipMemberReader&) = delete;

  // The next piece of the inflated member; empty at its end.
  QByteArray next();

 private:
  [[noreturn]] void fail(const QString& why) const;

  QString path_, member_;
  zip_file* file_ = nullptr;
  qint64 limit_, compressed_, claimed_, inflated_ = 0;
};

// Writes a zip package with the members in the given order, replacing the file. Throws Error when it
// cannot be written.
void WriteZip(const QString& path, const QList<std::pair<QString, QByteArray>>& members);
