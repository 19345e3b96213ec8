/*
 * Stores and fetches the pictures of one album, identified by a kind and an owner, in either of
 * two places. Methods ask inFolder() first: if the database does not check logins, photos are
 * plain files under the program's folder; otherwise they are rows of the table 照片. On the server,
 * replacing or deleting a photo first copies the current row to 照片旧版 in the same transaction,
 * while folder mode keeps no old copy. Failures to save or delete are thrown as Error. The free
 * functions at the end list all server photos and supply the SQL that sets up both tables.
 */
#include "data/photos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "data/database.h"
#include "data/error.h"

namespace {

const QStringList kPictureNames = {QStringLiteral("*.jpg"), QStringLiteral("*.bmp"), QStringLiteral("*.jpeg")};

}  // namespace

PhotoAlbum::PhotoAlbum(Database& db, const QString& programDir, const QString& kind, const QString& owner)
    : db_(db), folder_(programDir + QLatin1Char('/') + kind + QLatin1Char('/') + owner), kind_(kind), owner_(owner) {}

// The file's engine keeps no photos: they lie in folders beside it.
bool PhotoAlbum::inFolder() const { return !db_.checksLogin(); }

QString PhotoAlbum::path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

// An empty folder counts as existing, but on the server an album exists only while it has at least
// one row.
bool PhotoAlbum::exists() const {
  if (inFolder()) return QFileInfo(folder_).isDir();
  return db_.value(QStringLiteral("SELECT count(*) FROM 照片 WHERE 类别 = ? AND 目录 = ?"), {kind_, owner_}).toInt() > 0;
}

// Call this before write() in folder mode: QSaveFile does not create missing directories. An
// existing folder is no error, since mkpath then returns true.
void PhotoAlbum::prepare() const {
  if (inFolder() && !QDir().mkpath(folder_)) throw Error(QStringLiteral("无法创建文件夹“%1”。").arg(QDir::toNativeSeparators(folder_)));
}

QStringList PhotoAlbum::names() const {
  if (inFolder()) {
    QDir dir(folder_);
    dir.setNameFilters(kPictureNames);
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
  }
  QStringList out;
  for (const QVariantList& row : db_.rows(QStringLiteral("SELECT 文件名 FROM 照片 WHERE 类别 = ? AND 目录 = ?"), {kind_, owner_})) {
    const QString name = row.value(0).toString();
    // QDir::match ignores case, so "A.JPG" passes here too.
    if (QDir::match(kPictureNames, name)) out.append(name);
  }
  // Names differing only in case, such as "A.jpg" and "a.jpg", are separate rows; the second
  // comparison gives them a fixed order.
  std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return out;
}

QByteArray PhotoAlbum::read(const QString& name) const {
  if (!inFolder())
    return db_.value(QStringLiteral("SELECT 内容 FROM 照片 WHERE 类别 = ? AND 目录 = ? AND 文件名 = ?"), {kind_, owner_, name}).toByteArray();
  QFile file(path(name));
  // A missing file yields an empty array; only a file that exists but cannot be opened throws.
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("无法读取照片“%1”：%2").arg(shown(name), file.errorString()));
  return file.readAll();
}

// On a server, inside the caller's transaction: the photo as it is now goes to 照片旧版.
void PhotoAlbum::keepOld(const QString& name) const {
  db_.exec(QStringLiteral("INSERT INTO 照片旧版 (类别, 目录, 文件名, 内容) SELECT 类别, 目录, 文件名, 内容 FROM 照片 "
                          "WHERE 类别 = ? AND 目录 = ? AND 文件名 = ?"),
           {kind_, owner_, name});
}

void PhotoAlbum::write(const QString& name, const QByteArray& bytes) const {
  if (inFolder()) {
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed write
    // leaves the previous photo intact.
    QSaveFile out(path(name));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
      throw Error(QStringLiteral("无法保存照片“%1”：%2").arg(shown(name), out.errorString()));
    return;
  }
  Transaction tx(db_);
  // Must precede the upsert, which overwrites the old bytes. For a new name the SELECT finds no
  // row and nothing is archived.
  keepOld(name);
  // The column default fills 写入时间 on insert only, so the update branch sets it explicitly.
  db_.exec(QStringLiteral("INSERT INTO 照片 (类别, 目录, 文件名, 内容) VALUES (?, ?, ?, ?) "
                          "ON CONFLICT (类别, 目录, 文件名) DO UPDATE SET 内容 = EXCLUDED.内容, 写入时间 = now()"),
           {kind_, owner_, name, bytes});
  tx.commit();
}

void PhotoAlbum::remove(const QString& name) const {
  if (inFolder()) {
    if (!QFile::remove(path(name))) throw Error(QStringLiteral("无法删除照片“%1”。").arg(shown(name)));
    return;
  }
  Transaction tx(db_);
  keepOld(name);
  // The primary key allows at most one match, so a count other than 1 means the photo is already
  // gone; the throw skips the commit.
  if (db_.exec(QStringLiteral("DELETE FROM 照片 WHERE 类别 = ? AND 目录 = ? AND 文件名 = ?"), {kind_, owner_, name}) != 1)
    throw Error(QStringLiteral("无法删除照片“%1”：服务器上已经没有这张照片。").arg(shown(name)));
  tx.commit();
}

bool PhotoAlbum::holds(const QString& file) const {
  return inFolder() && QFileInfo(file).absoluteDir().canonicalPath() == QDir(folder_).canonicalPath();
}

QString PhotoAlbum::shown(const QString& name) const {
  return inFolder() ? QDir::toNativeSeparators(path(name)) : kind_ + QLatin1Char('/') + owner_ + QLatin1Char('/') + name;
}

QList<StoredPhoto> ServerPhotos(Database& db) {
  QList<StoredPhoto> out;
  // Fetches octet_length rather than the pictures themselves. Times become whole milliseconds:
  // 1.2345 s gives 1234.
  const std::unique_ptr<Statement> q = db.prepare(
      QStringLiteral("SELECT 类别, 目录, 文件名, octet_length(内容), CAST(floor(extract(epoch FROM 写入时间) * 1000) AS bigint) FROM 照片 "
                     "ORDER BY 类别, 目录, 文件名"));
  q->bind({});
  while (q->next())
    out.append({q->value(0).toString(), q->value(1).toString(), q->value(2).toString(), q->integer(3),
                QDateTime::fromMSecsSinceEpoch(q->integer(4), Qt::UTC)});
  return out;
}

// Order matters: each ALTER needs its table. The primary key on 照片 is what write()'s ON CONFLICT
// relies on; 照片旧版 has none, so one photo can have many old versions.
QStringList PhotoTableStatements() {
  return {
      QStringLiteral("CREATE TABLE IF NOT EXISTS 照片 (类别 text NOT NULL, 目录 text NOT NULL, 文件名 text NOT NULL, 内容 bytea NOT NULL, "
                     "写入时间 timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (类别, 目录, 文件名))"),
      // Pictures are compressed already: stored as they are, without a second try.
      QStringLiteral("ALTER TABLE 照片 ALTER COLUMN 内容 SET STORAGE EXTERNAL"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS 照片旧版 (类别 text NOT NULL, 目录 text NOT NULL, 文件名 text NOT NULL, 内容 bytea NOT NULL, "
                     "替换时间 timestamptz NOT NULL DEFAULT now())"),
      QStringLiteral("ALTER TABLE 照片旧版 ALTER COLUMN 内容 SET STORAGE EXTERNAL"),
  };
}
