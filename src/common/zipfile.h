#pragma once

#include <QByteArray>
#include <QString>

struct zip;

// Reads the members of a zip package (an .xlsx or .docx). Throws Error when the file is no zip
// package or a member cannot be read.
class ZipReader {
 public:
  explicit ZipReader(const QString& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  bool has(const QString& member) const;
  QByteArray read(const QString& member) const;

 private:
  QString path_;
  zip* archive_ = nullptr;
};
