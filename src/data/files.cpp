/*
 * Copies, reads, writes, lists, renames and removes files through POSIX calls, looking at entries
 * with lstat so that a link counts as a link and not as its target. Reading goes through
 * openRegular, which turns away anything but a regular file; writing goes through createNew,
 * writeAll and finish in that order, and an Error after the creation removes the partial file
 * before it goes on. The rename functions share one replaceable hook, through which a failure can
 * be forced.
 */
#include "data/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/error.h"

namespace {

// Where constData() is taken straight from the result, the pointer holds only until the end of
// that full expression.
QByteArray native(const QString& path) { return QFile::encodeName(path); }
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }
QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Holds the one hook that SetRenameFailure sets and renamed asks; an empty function means that no
// failure is forced.
std::function<bool(const QString&, const QString&)>& renameFailure() {
  static std::function<bool(const QString&, const QString&)> fails;
  return fails;
}

// Link can come out only for a stat filled by lstat; fstat describes what was opened.
FileKind kindOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return FileKind::Link;
  if (S_ISREG(st.st_mode)) return FileKind::File;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  return FileKind::Other;
}

// rename(2), or the failure a test asked for.
bool renamed(const QString& from, const QString& to) {
  // errno is set as a real refusal would set it, because the callers read it; EACCES also sends
  // ReplaceByRename on to its second way.
  if (renameFailure() && renameFailure()(from, to)) {
    errno = EACCES;
    return false;
  }
  return std::rename(native(from).constData(), native(to).constData()) == 0;
}

// A file descriptor closed with the object.
struct Descriptor {
  // -1 stands for nothing to close; finish sets it once it has taken the closing over.
  int fd;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same number twice, and by then it could belong to another open file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// Opens a regular file for reading without following a link and without waiting on a pipe; gives its
// size. Throws Error with the reason.
int openRegular(const QString& path, qint64 limit, qint64* size) {
  // O_NOFOLLOW fails with ELOOP when the last part of the path is a link; links among the parent
  // folders are still followed.
  const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) throw Error(QStringLiteral("是链接，没有复制"));
    if (errno == ENOENT) throw Error(QStringLiteral("文件不存在"));
    throw Error(QStringLiteral("无法读取：%1").arg(systemText(errno)));
  }
  struct stat st {};
  // The kind is asked of the open descriptor, not of the path, so the entry cannot be exchanged
  // between this test and the reading.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const FileKind kind = kindOf(st);
    ::close(fd);
    throw Error(QStringLiteral("是%1，不是普通文件，没有复制").arg(KindName(kind)));
  }
  // A negative limit means none, and a size equal to the limit passes. The size is that of this
  // moment, so the readers count again as they go.
  if (limit >= 0 && st.st_size > limit) {
    ::close(fd);
    throw Error(QStringLiteral("有 %1 MB，超过了照片的上限 %2，没有复制").arg(st.st_size / (1024 * 1024)).arg(PhotoLimitText()));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *size = st.st_size;
  return fd;
}

// O_EXCL refuses a name that exists already. The callers rely on it: what they unlink after a
// failure is the file made here, not an older one.
int createNew(const QString& path) {
  const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw Error(QStringLiteral("无法创建“%1”：%2").arg(shown(path), systemText(errno)));
  return fd;
}

// Writes all bytes; a full disk is said as such.
void writeAll(int fd, const char* data, qint64 size, const QString& path) {
  // write may take fewer bytes than asked: of 262144 it may take 100000, and the next turn then
  // offers the remaining 162144.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == ENOSPC || errno == EDQUOT) throw Error(QStringLiteral("磁盘空间不足"));
      throw Error(QStringLiteral("无法写入“%1”：%2").arg(shown(path), systemText(errno)));
    }
    data += n;
    size -= n;
  }
}

// Flushes and closes explicitly, because some write errors show only then and the destructor could
// not report them.
void finish(Descriptor& out, const QString& path) {
  if (::fsync(out.fd) != 0 && errno != EINVAL) throw Error(QStringLiteral("无法写入“%1”：%2").arg(shown(path), systemText(errno)));
  const int fd = out.fd;
  // Cleared before the close, so that the destructor does not close the number again when the
  // throw below unwinds.
  out.fd = -1;
  if (::close(fd) != 0) throw Error(QStringLiteral("无法写入“%1”：%2").arg(shown(path), systemText(errno)));
}

// Appends each folder before its contents, the order on which RemovePath depends. The prefix
// carries the path below the starting folder, such as "a/" for what lies in a. A folder that
// cannot be opened adds nothing from inside.
void listInto(const QString& folder, const QString& prefix, QList<TreeEntry>& out) {
  DIR* dir = ::opendir(native(folder).constData());
  if (!dir) return;
  QStringList names;
  while (const dirent* e = ::readdir(dir)) {
    const QString name = QFile::decodeName(e->d_name);
    if (name != QStringLiteral(".") && name != QStringLiteral("..")) names.append(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting gives the same list for the same contents.
  names.sort();
  for (const QString& name : names) {
    const QString path = folder + QLatin1Char('/') + name;
    struct stat st {};
    // An entry that vanished since the names were read is passed over.
    if (::lstat(native(path).constData(), &st) != 0) continue;
    const FileKind kind = kindOf(st);
    // Seconds and nanoseconds become milliseconds: 5 s and 250000000 ns give 5250.
    out.append({prefix + name, kind, qint64(st.st_size), QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000)});
    // A link to a folder has the kind Link, so it is listed but not entered, and the walk cannot
    // run in a circle through it.
    if (kind == FileKind::Folder) listInto(path, prefix + name + QLatin1Char('/'), out);
  }
}

}  // namespace

FileKind KindOf(const QString& path) {
  struct stat st {};
  if (::lstat(native(path).constData(), &st) != 0) return FileKind::Missing;
  return kindOf(st);
}

QString KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Missing: return QStringLiteral("不存在的文件");
    case FileKind::File: return QStringLiteral("文件");
    case FileKind::Folder: return QStringLiteral("文件夹");
    case FileKind::Link: return QStringLiteral("链接");
    case FileKind::Other: break;
  }
  return QStringLiteral("设备或管道");
}

QString PhotoLimitText() { return QStringLiteral("%1 MB").arg(kPhotoLimit / (1024 * 1024)); }

// Gives the reason as a fragment for the caller's sentence, empty when there is none. A folder
// passes whatever its size.
QString PhotoEntryProblem(FileKind kind, qint64 size) {
  if (kind == FileKind::Folder) return QString();
  if (kind != FileKind::File) return QStringLiteral("是%1").arg(KindName(kind));
  if (size > kPhotoLimit) return QStringLiteral("有 %1 MB，超过了照片的上限 %2").arg(QString::number(size / (1024 * 1024)), PhotoLimitText());
  return QString();
}

// The single removals are not checked; the last look at the path decides the result, so a path
// already absent gives true. A link is removed itself, not its target.
bool RemovePath(const QString& path) {
  const QByteArray name = native(path);
  if (KindOf(path) == FileKind::Folder) {
    QList<TreeEntry> inside;
    listInto(path, QString(), inside);
    // Deepest first: a folder is empty when its turn comes.
    for (auto it = inside.crbegin(); it != inside.crend(); ++it) {
      const QByteArray entry = native(path + QLatin1Char('/') + it->relative);
      if (it->kind == FileKind::Folder) ::rmdir(entry.constData());
      else ::unlink(entry.constData());
    }
    ::rmdir(name.constData());
  } else {
    ::unlink(name.constData());
  }
  return KindOf(path) == FileKind::Missing;
}

void MakeFolder(const QString& path, const QString& within) {
  const QString base = QDir::cleanPath(QFileInfo(within).absoluteFilePath());
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // Both paths are cleaned first, so "/r/../x" is compared as "/x" and refused within "/r". The
  // added slash keeps "/r2" from counting as inside "/r".
  if (clean != base && !clean.startsWith(base + QLatin1Char('/')))
    throw Error(QStringLiteral("文件夹“%1”不在“%2”中").arg(shown(path), shown(within)));
  if (!QFileInfo(base).isDir()) throw Error(QStringLiteral("文件夹“%1”不存在").arg(shown(within)));
  QString at = base;
  // For base "/r" and path "/r/a/b" this tries "/r/a", then "/r/a/b"; a path equal to the base
  // leaves no parts.
  for (const QString& part : clean.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    at += QLatin1Char('/') + part;
    const FileKind kind = KindOf(at);
    if (kind == FileKind::Folder) continue;
    // When mkdir fails, a second look accepts a folder that another process made in the meantime.
    if (kind == FileKind::Missing && (::mkdir(native(at).constData(), 0700) == 0 || KindOf(at) == FileKind::Folder)) continue;
    if (kind == FileKind::Missing) throw Error(QStringLiteral("无法创建文件夹“%1”：%2").arg(shown(at), systemText(errno)));
    throw Error(QStringLiteral("无法创建文件夹“%1”：“%2”是%3").arg(shown(path), shown(at), KindName(kind)));
  }
}

void CopyRegularFile(const QString& from, const QString& to, qint64 limit) {
  qint64 size = 0;
  // The source is opened before the target is created, so a refused source leaves no new file
  // behind.
  Descriptor in(openRegular(from, limit, &size));
  Descriptor out(createNew(to));
  try {
    static constexpr qint64 kPiece = 256 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
      const ssize_t n = ::read(in.fd, piece.data(), size_t(kPiece));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Error(QStringLiteral("无法读取：%1").arg(systemText(errno)));
      if (n == 0) break;
      copied += n;
      // A file that grows while it is copied is held to the limit all the same.
      if (limit >= 0 && copied > limit) throw Error(QStringLiteral("超过了照片的上限 %1，没有复制").arg(PhotoLimitText()));
      writeAll(out.fd, piece.constData(), n, to);
    }
    // Inside the try, so that a failed flush or close removes the target too.
    finish(out, to);
  } catch (const Error&) {
    ::unlink(native(to).constData());
    throw;
  }
}

QByteArray ReadRegularFile(const QString& path, qint64 limit) {
  qint64 size = 0;
  Descriptor in(openRegular(path, limit, &size));
  QByteArray bytes;
  bytes.reserve(size);
  char piece[65536];
  for (;;) {
    const ssize_t n = ::read(in.fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error(QStringLiteral("无法读取：%1").arg(systemText(errno)));
    if (n == 0) break;
    // Tested before appending, so the bytes held never exceed the limit even when the file grows.
    if (limit >= 0 && bytes.size() + n > limit) throw Error(QStringLiteral("超过了照片的上限 %1，没有复制").arg(PhotoLimitText()));
    bytes.append(piece, n);
  }
  return bytes;
}

void WriteNewFile(const QString& to, const QByteArray& bytes) {
  Descriptor out(createNew(to));
  try {
    writeAll(out.fd, bytes.constData(), bytes.size(), to);
    finish(out, to);
  } catch (const Error&) {
    ::unlink(native(to).constData());
    throw;
  }
}

void SetModified(const QString& path, const QDateTime& time) {
  const qint64 ms = time.toMSecsSinceEpoch();
  // The access time stays as it is. 1500 ms become 1 s and 500000000 ns.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
  ::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

void RenamePath(const QString& from, const QString& to) {
  // rename would replace an existing file without a word, so the target is looked at first.
  if (KindOf(to) != FileKind::Missing) throw Error(QStringLiteral("无法把“%1”改名为“%2”：目标已存在").arg(shown(from), shown(to)));
  if (!renamed(from, to)) throw Error(QStringLiteral("无法把“%1”改名为“%2”：%3").arg(shown(from), shown(to), systemText(errno)));
}

void ReplaceByRename(const QString& from, const QString& to) {
  if (renamed(from, to)) return;
  // Kept at once, because the calls below may overwrite errno.
  const int first = errno;
  // Systems whose rename refuses an existing target: the old one aside, and back on failure.
  if (KindOf(to) != FileKind::Missing && (first == EEXIST || first == EPERM || first == EACCES || first == EBUSY)) {
    // The old entry stays in the same folder, so moving it aside and back does not cross file
    // systems.
    const QString aside = to + QStringLiteral(".旧-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (renamed(to, aside)) {
      if (renamed(from, to)) {
        // The old entry goes only after the new one is in place.
        RemovePath(aside);
        return;
      }
      // Saved before the old entry is put back, which may change errno; the user is told why the
      // replacement failed.
      const int second = errno;
      renamed(aside, to);
      throw Error(QStringLiteral("无法用“%1”替换“%2”：%3").arg(shown(from), shown(to), systemText(second)));
    }
  }
  throw Error(QStringLiteral("无法用“%1”替换“%2”：%3").arg(shown(from), shown(to), systemText(first)));
}

void SetRenameFailure(std::function<bool(const QString&, const QString&)> fails) { renameFailure() = std::move(fails); }

// Gives an empty list for a link, a plain file or a missing path.
QList<TreeEntry> ListTree(const QString& folder) {
  QList<TreeEntry> out;
  if (KindOf(folder) == FileKind::Folder) listInto(folder, QString(), out);
  return out;
}

QString FileNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("名称为空");
  if (name == QStringLiteral(".") || name == QStringLiteral("..")) return QStringLiteral("名称是“%1”").arg(name);
  for (QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0)) return QStringLiteral("名称含有“%1”").arg(c == QChar(0) ? QStringLiteral("空字符") : QString(c));
  // Counts encoded bytes, not characters: in UTF-8, 85 Chinese characters of 3 bytes make 255 and
  // pass, 86 make 258 and do not.
  if (QFile::encodeName(name).size() > 255) return QStringLiteral("名称超过 255 字节");
  return QString();
}
