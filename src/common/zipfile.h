#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
  // The members' names in the package's order.
  QStringList members() const;
  QByteArray read(const QString& member) const;

 private:
  QString path_;
  zip* archive_ = nullptr;
};

// Writes a zip package with the members in the given order, replacing the file. Throws Error when it
// cannot be written.
void WriteZip(const QString& path, const QList<std::pair<QString, QByteArray>>& members);
