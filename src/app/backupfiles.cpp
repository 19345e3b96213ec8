/*
 * Copies single files and mirrors whole folders for backup and restore. Each file is written under
 * a random name beside its target and renamed over it once finished; when something throws before
 * the rename, the temporary's destructor removes what was written. Mirroring lists the source,
 * clears from the target what the source lacks, makes the folders and then copies the files that
 * differ. It gathers failures as text and goes on, except when the target folder cannot be
 * prepared or the disk is full.
 */
#include "app/backupfiles.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include "data/error.h"
#include "data/files.h"
#include "data/photos.h"

QString TemporaryTag() {
  static const QString chars = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
  QString tag;
  for (int i = 0; i < 8; ++i) tag += chars.at(QRandomGenerator::global()->bounded(chars.size()));
  return tag;
}

Beside::Beside(const QString& target, bool shortName)
    : name(shortName ? QFileInfo(target).path() + QLatin1Char('/') + kTemporaryMark + TemporaryTag() : target + kTemporaryMark + TemporaryTag()) {}

void CopyWhole(const QString& from, const QString& to, const std::optional<QDateTime>& photoTime) {
  Beside temp(to, photoTime.has_value());
  CopyRegularFile(from, temp.name, photoTime ? kPhotoLimit : -1);
  // Set before the rename, so that the file does not appear in its place with a time that would
  // make the next mirror copy it again.
  if (photoTime) SetModified(temp.name, *photoTime);
  temp.placeAt(to);
}

Mirrored Mirror(const QString& from, const QString& to, const QString& within, const std::function<void(int, int)>& progress) {
  Mirrored out;
  if (const FileKind kind = KindOf(to); kind != FileKind::Folder && kind != FileKind::Missing && !RemovePath(to))
    return {{QStringLiteral("无法删除“%1”").arg(ShownPath(to))}, false};
  try {
    MakeFolder(to, within);
  } catch (const Error& e) {
    return {{e.text()}, false};
  }
  QSet<QString> folders, files;
  QList<TreeEntry> copied;
  for (const TreeEntry& e : ListTree(from)) {
    const QString path = ShownPath(from + QLatin1Char('/') + e.relative);
    if (e.kind == FileKind::Folder) {
      folders.insert(e.relative);
    } else if (const QString problem = PhotoEntryProblem(e.kind, e.size); !problem.isEmpty()) {
      out.failures.append(QStringLiteral("“%1”%2，没有复制").arg(path, problem));
    } else {
      files.insert(e.relative);
      copied.append(e);
    }
  }
  // What the source does not have, in its kind, goes from the copy first, deepest first: it makes room.
  const QList<TreeEntry> there = ListTree(to);
  for (auto it = there.crbegin(); it != there.crend(); ++it) {
    // A source file refused above is in neither set, so an earlier copy of it is removed as well.
    const bool wanted = it->kind == FileKind::Folder ? folders.contains(it->relative) : it->kind == FileKind::File && files.contains(it->relative);
    const QString path = to + QLatin1Char('/') + it->relative;
    if (!wanted && !RemovePath(path)) out.failures.append(QStringLiteral("无法删除“%1”").arg(ShownPath(path)));
  }
  QStringList made(folders.begin(), folders.end());
  // A set has no order. Sorting puts a parent before what lies in it, as "a" comes before "a/b".
  std::sort(made.begin(), made.end());
  for (const QString& relative : made) {
    try {
      MakeFolder(to + QLatin1Char('/') + relative, within);
    } catch (const Error& e) {
      out.failures.append(e.text());
    }
  }
  // Listed again because the removals and the new folders have changed the target since the first
  // listing.
  const QList<TreeEntry> present = ListTree(to);
  QHash<QString, TreeEntry> have;
  for (const TreeEntry& e : present) have.insert(e.relative, e);
  if (progress) progress(0, int(copied.size()));
  for (int i = 0; i < copied.size(); ++i) {
    const TreeEntry& f = copied.at(i);
    const QString source = from + QLatin1Char('/') + f.relative, target = to + QLatin1Char('/') + f.relative;
    // A file that is already the same (size and time) is not copied again.
    const auto same = have.constFind(f.relative);
    // This comparison relies on CopyWhole giving the copy its source's time; without that,
    // unchanged files would be copied again at every run.
    if (same == have.cend() || same->kind != FileKind::File || same->size != f.size || same->modified != f.modified) {
      try {
        CopyWhole(source, target, f.modified);
      } catch (const Error& e) {
        // Recognised by its text, so kDiskFull must match the file helper's message exactly.
        // Another Error is noted for its file and the loop goes on.
        if (e.text() == kDiskFull) {
          // Said once, with what was and was not copied, instead of a line for every file after it.
          out.full = true;
          out.failures.append(QStringLiteral("磁盘空间不足：已复制 %1 个文件，%2 个文件没有复制").arg(i).arg(copied.size() - i));
          return out;
        }
        out.failures.append(QStringLiteral("%1：%2").arg(ShownPath(source), e.text()));
      }
    }
    if (progress) progress(i + 1, int(copied.size()));
  }
  return out;
}

