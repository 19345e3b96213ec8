/*
 * Reads members of a zip package through libzip and writes whole packages, throwing Error with a
 * readable text on failure. A ZipReader holds the archive open; a ZipMemberReader opens one member
 * in it and inflates it piece by piece, so the ZipReader must outlive it. An empty piece marks the
 * end, and the checksum and size are checked only when a caller reads that far. WriteZip uses an
 * archive handle of its own.
 */
#include "exchange/zipfile.h"

#include <zip.h>

#include <QDir>
#include <QFile>

#include "data/error.h"

ZipReader::ZipReader(const QString& path) : path_(path) {
  int code = 0;
  archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!archive_) {
    // A failed zip_open leaves no archive to ask for its error text, so the text comes from a
    // temporary zip_error_t built from the code.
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

QStringList ZipReader::members() const {
  QStringList out;
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(archive_, zip_uint64_t(i), 0)) out.append(QString::fromUtf8(name));
  return out;
}

QByteArray ZipReader::read(const QString& member, qint64 limit) const {
  ZipMemberReader in(*this, member, limit);
  QByteArray out;
  for (QByteArray piece = in.next(); !piece.isEmpty(); piece = in.next()) out += piece;
  return out;
}

namespace {

// Beyond this size a member may not inflate to more than kMaxRatio times its compressed size: real
// spreadsheet and document parts stay far below it, a zip bomb far above.
constexpr qint64 kRatioFrom = 16 << 20;
constexpr qint64 kMaxRatio = 200;
constexpr qint64 kPiece = 256 << 10;

}  // namespace

ZipMemberReader::ZipMemberReader(const ZipReader& zip, const QString& member, qint64 limit)
    : path_(zip.path_), member_(member), limit_(limit) {
  const QByteArray name = member.toUtf8();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip.archive_, name.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_SIZE)) fail(QStringLiteral("找不到"));
  compressed_ = qint64(st.comp_size);
  // -1 marks a member with no stated inflated size; next() then skips the size comparison.
  claimed_ = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
  file_ = zip_fopen(zip.archive_, name.constData(), 0);
  if (!file_) fail(QString::fromLocal8Bit(zip_strerror(zip.archive_)));
}

ZipMemberReader::~ZipMemberReader() {
  if (file_) zip_fclose(file_);
}

void ZipMemberReader::fail(const QString& why) const {
  throw Error(QStringLiteral("文件“%1”已损坏或超出限制：无法读取其中的“%2”（%3）。").arg(QDir::toNativeSeparators(path_), member_, why));
}

QByteArray ZipMemberReader::next() {
  QByteArray piece(kPiece, Qt::Uninitialized);
  // The checksum is verified by the read that reaches the end of the member.
  const zip_int64_t n = zip_fread(file_, piece.data(), zip_uint64_t(piece.size()));
  if (n < 0) fail(QString::fromLocal8Bit(zip_file_strerror(file_)));
  piece.truncate(qsizetype(n));
  inflated_ += n;
  if (n == 0 && claimed_ >= 0 && inflated_ != claimed_) fail(QStringLiteral("实际大小与声明的不符"));
  // Checked after the piece is inflated, so a member passes the limit by at most one piece of 256
  // KiB.
  if (inflated_ > limit_) fail(QStringLiteral("解压后超过%1字节").arg(limit_));
  // A member of 100,000 compressed bytes fails beyond 20,000,000 inflated; one of 50,000 reaches
  // its ratio at 10,000,000 but fails only beyond 16 MiB.
  if (inflated_ > kRatioFrom && inflated_ > kMaxRatio * qMax<qint64>(compressed_, 1)) fail(QStringLiteral("压缩比异常"));
  return piece;
}

void WriteZip(const QString& path, const QList<std::pair<QString, QByteArray>>& members) {
  const QString shown = QDir::toNativeSeparators(path);
  QFile::remove(path);
  int code = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw Error(QStringLiteral("无法写入文件“%1”。").arg(shown));
  for (const auto& [name, data] : members) {
    // The data stays alive in `members` until the archive is closed.
    zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
    if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // zip_file_add takes over the source only on success; after a failure it must be freed here.
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw Error(QStringLiteral("无法写入文件“%1”。").arg(shown));
    }
  }
  // The buffers are read and the file is written here, not in zip_file_add. A failed close leaves
  // the archive open, so its error text is copied before zip_discard frees it.
  if (zip_close(archive) < 0) {
    const QString text = QString::fromLocal8Bit(zip_strerror(archive));
    zip_discard(archive);
    throw Error(QStringLiteral("无法写入文件“%1”：%2").arg(shown, text));
  }
}
