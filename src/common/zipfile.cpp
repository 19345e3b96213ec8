/*
 * Opens a zip archive read-only for the life of the object, tells whether it holds a member and
 * hands a member's bytes back whole.
 */
#include "common/zipfile.h"

#include <zip.h>

#include <QDir>
#include <QFile>

#include "common/error.h"

ZipReader::ZipReader(const QString& path) : path_(path) {
  int code = 0;
  archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!archive_) {
    // zip_open leaves just a number, which a temporary zip_error_t turns into text. The text is
    // copied into a QString before zip_error_fini releases it.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    throw Error(QStringLiteral("无法打开文件“%1”：%2").arg(QDir::toNativeSeparators(path), text));
  }
}

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

bool ZipReader::has(const QString& member) const {
  return zip_name_locate(archive_, member.toUtf8().constData(), 0) >= 0;
}

QByteArray ZipReader::read(const QString& member) const {
  const QByteArray name = member.toUtf8();
  zip_stat_t st;
  zip_stat_init(&st);
  zip_file_t* f = nullptr;
  QByteArray out;
  bool ok = zip_stat(archive_, name.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            (f = zip_fopen(archive_, name.constData(), 0)) != nullptr;
  if (ok) {
    out.resize(qsizetype(st.size));
    // A short read counts as failure: 499 bytes of a member of 500 still throw.
    ok = zip_fread(f, out.data(), st.size) == zip_int64_t(st.size);
  }
  // Closed before the throw below, which would otherwise leak it; f is still null when zip_stat
  // failed.
  if (f) zip_fclose(f);
  if (!ok)
    throw Error(QStringLiteral("文件“%1”已损坏：无法读取其中的“%2”。").arg(QDir::toNativeSeparators(path_), member));
  return out;
}
