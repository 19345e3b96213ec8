#include "app/backup.h"

#include <algorithm>
#include <cstdio>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>

#include "data/database.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/migration.h"
#include "data/photos.h"
#include "data/schema.h"
#include "data/transfer.h"

namespace {

const QStringList kTemplates = {"cjz.qvd", "dbz.qvd", "hkb.qvd", "sfz.qvd", "szz.qvd"};
const QString kDatabase = QStringLiteral("mysj.dw");
// The mark of a temporary name, beside the file or folder it is to become.
const QString kTemporary = QStringLiteral(".新-");
// In a kept folder while its restore runs.
const QString kUnfinished = QStringLiteral("未完成");
const QString kKeptPrefix = QStringLiteral("恢复前-");

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Puts `from` in the place of `to` in one step where the system can (the old file stays until then).
bool replaceFile(const QString& from, const QString& to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  // Systems whose rename refuses an existing target.
  return QFile::exists(to) && QFile::remove(to) && QFile::rename(from, to);
}

// A temporary name beside the target, removed unless it was put in place.
struct Beside {
  QTemporaryFile file;
  explicit Beside(const QString& target) : file(target + kTemporary + QStringLiteral("XXXXXX")) {}
  QString open() {
    if (!file.open()) throw Error(QStringLiteral("无法在“%1”旁边创建临时文件：%2").arg(shown(file.fileTemplate()), file.errorString()));
    file.close();
    QFile::remove(file.fileName());
    return file.fileName();
  }
  void placeAt(const QString& target) {
    if (!replaceFile(file.fileName(), target)) throw Error(QStringLiteral("无法替换“%1”").arg(shown(target)));
    file.setAutoRemove(false);
  }
};

// Gives the file the modification time; the system takes it only through an open file.
void stamp(const QString& path, const QDateTime& time) {
  QFile file(path);
  if (file.open(QIODevice::ReadWrite)) file.setFileTime(time, QFileDevice::FileModificationTime);
}

// A copy of a file failed because the disk holding `to` has no room for it.
bool diskFull(const QString& to, qint64 size) {
  const QStorageInfo disk(QFileInfo(to).absolutePath());
  return disk.isValid() && disk.bytesAvailable() < size + 4096;
}

// The copy is made whole under a temporary name; `beforePlacing` runs just before it takes the place of
// `to` (a restore keeps the file it replaces then).
void copyFile(const QString& from, const QString& to, const std::function<void()>& beforePlacing = {}) {
  if (!QFileInfo(from).isFile()) throw Error(QStringLiteral("文件不存在"));
  Beside temp(to);
  const QString name = temp.open();
  QFile source(from);
  if (!source.copy(name)) {
    if (diskFull(to, QFileInfo(from).size())) throw Error(QStringLiteral("磁盘空间不足"));
    throw Error(QStringLiteral("无法复制：%1").arg(source.errorString()));
  }
  if (beforePlacing) beforePlacing();
  temp.placeAt(to);
}

struct Mirrored {
  QStringList failures;
  bool full = false;
};

Mirrored mirror(const QString& from, const QString& to, const std::function<void(int, int)>& progress) {
  Mirrored out;
  const QDir source(from), target(to);
  if (!QDir().mkpath(to)) return {{QStringLiteral("无法创建文件夹“%1”").arg(shown(to))}, false};
  QStringList files, folders;
  QSet<QString> wanted;
  QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = source.relativeFilePath(path);
    wanted.insert(relative);
    (it.fileInfo().isDir() ? folders : files).append(relative);
  }
  // What the source no longer has goes from the copy first, deepest first: it makes room.
  QStringList extra;
  QDirIterator old(to, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (old.hasNext()) {
    const QString path = old.next();
    if (!wanted.contains(target.relativeFilePath(path))) extra.append(path);
  }
  std::sort(extra.begin(), extra.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& path : extra) {
    const bool gone = QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!gone && QFileInfo::exists(path)) out.failures.append(QStringLiteral("无法删除“%1”").arg(shown(path)));
  }
  for (const QString& relative : folders)
    if (!QDir().mkpath(target.filePath(relative)))
      out.failures.append(QStringLiteral("无法创建文件夹“%1”").arg(shown(target.filePath(relative))));
  if (progress) progress(0, int(files.size()));
  for (int i = 0; i < files.size(); ++i) {
    const QString& f = files.at(i);
    const QFileInfo in(source.filePath(f)), dest(target.filePath(f));
    // A file that is already the same (size and time) is not copied again.
    const bool same = dest.exists() && dest.size() == in.size() && dest.lastModified() == in.lastModified();
    if (!same) {
      try {
        copyFile(in.filePath(), dest.filePath());
        stamp(dest.filePath(), in.lastModified());
      } catch (const Error& e) {
        if (diskFull(dest.filePath(), in.size())) {
          // Said once, with what was and was not copied, instead of a line for every file after it.
          out.full = true;
          out.failures.append(QStringLiteral("磁盘空间不足：已复制 %1 个文件，%2 个文件没有复制").arg(i).arg(files.size() - i));
          return out;
        }
        out.failures.append(QStringLiteral("%1：%2").arg(shown(in.filePath()), e.text()));
      }
    }
    if (progress) progress(i + 1, int(files.size()));
  }
  return out;
}

// Removes what an interrupted backup or restore left in a folder: the temporary copies of its items.
void removeTemporaries(const QDir& dir, QStringList& leftovers) {
  QStringList patterns;
  for (const QString& item : QStringList{kDatabase} + kTemplates + kPhotoKinds) patterns.append(item + kTemporary + QLatin1Char('*'));
  for (const QFileInfo& fi : dir.entryInfoList(patterns, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const bool gone = fi.isDir() ? QDir(fi.filePath()).removeRecursively() : QFile::remove(fi.filePath());
    leftovers.append(gone ? QStringLiteral("已删除上次中断时留下的临时文件“%1”。").arg(shown(fi.filePath()))
                          : QStringLiteral("无法删除上次中断时留下的临时文件“%1”。").arg(shown(fi.filePath())));
  }
}

// The leftovers of interrupted runs in the program folder and the backup folder. A kept folder of an
// interrupted restore holds the data that restore replaced: it stays, and is named once.
QStringList cleanUp(const QString& programDir) {
  QStringList leftovers;
  const QDir program(programDir), backup(programDir + QStringLiteral("/backup"));
  removeTemporaries(program, leftovers);
  removeTemporaries(backup, leftovers);
  for (const QFileInfo& kept : backup.entryInfoList({kKeptPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QDir dir(kept.filePath());
    if (!dir.exists(kUnfinished)) continue;
    removeTemporaries(dir, leftovers);
    QFile::remove(dir.filePath(kUnfinished));
    leftovers.append(QStringLiteral("上次的数据恢复没有完成；它替换前的数据保存在“%1”中，用它恢复可以回到那次恢复之前。").arg(shown(kept.filePath())));
  }
  return leftovers;
}

// Moves a file or folder into the kept folder; across disks by copying.
void moveAside(const QString& path, const QString& to) {
  if (QFileInfo(path).isDir()) {
    if (QDir().rename(path, to)) return;
    const Mirrored copied = mirror(path, to, {});
    if (!copied.failures.isEmpty() || !QDir(path).removeRecursively())
      throw Error(QStringLiteral("无法保存替换前的“%1”").arg(shown(path)));
  } else {
    if (QFile::rename(path, to)) return;
    copyFile(path, to);
  }
}

// On a server, inside the caller's transaction, which reads one state of the village: its records into
// a new database file with the file's form of the two passwords, which the program opens on one PC as
// it is; its photos into the photo folders of `backup`, which then match the server (photos unchanged
// since the last backup, by size and time, are not fetched again; photos gone since are gone from the
// copy).
void snapshotVillage(Database& db, const QDir& backup, CopyOutcome& out, const BackupProgress& progress) {
  try {
    Beside temp(backup.filePath(kDatabase));
    const QString name = temp.open();
    QList<std::pair<QString, QString>> roles;
    for (const QVariantList& row : db.rows(QStringLiteral("SELECT 用户, 密码 FROM 用户 ORDER BY 用户")))
      roles.append({row.value(0).toString(), row.value(1).toString()});
    CreateDatabase(name, roles, [&](Database& file) {
      Transaction written(file);
      CopyRecords(db, file, [&](const QString& table) {
        if (progress) progress(table, 0, 1);
      });
      written.commit();
    });
    temp.placeAt(backup.filePath(kDatabase));
  } catch (const Error& e) {
    out.failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
  }

  const QList<StoredPhoto> photos = ServerPhotos(db);
  QSet<QString> wanted;
  for (int i = 0; i < photos.size(); ++i) {
    const StoredPhoto& p = photos.at(i);
    const QString relative = p.kind + QLatin1Char('/') + p.owner + QLatin1Char('/') + p.name;
    // The names come from the server: one that would lead out of its photo folder is not followed.
    if (!kPhotoKinds.contains(p.kind) || QDir::cleanPath(relative) != relative || relative.contains(QStringLiteral("..")) ||
        relative.contains(QLatin1Char('\\')) || p.name.isEmpty() || p.owner.startsWith(QLatin1Char('/'))) {
      out.failures.append(QStringLiteral("%1：照片的名称“%2”不能用作文件名，没有复制").arg(p.kind, relative));
      continue;
    }
    wanted.insert(relative);
    if (progress) progress(p.kind, i, int(photos.size()));
    const QString target = backup.filePath(relative);
    const QFileInfo there(target);
    if (there.isFile() && there.size() == p.size && there.lastModified() == p.written) continue;
    QSaveFile file(target);
    const bool written = QDir().mkpath(there.absolutePath()) && file.open(QIODevice::WriteOnly) && [&] {
      const QByteArray bytes = PhotoAlbum(db, QString(), p.kind, p.owner).read(p.name);
      return file.write(bytes) == bytes.size() && file.commit();
    }();
    if (written) {
      stamp(target, p.written);
      continue;
    }
    if (diskFull(target, p.size)) {
      out.failures.append(QStringLiteral("%1：磁盘空间不足：已复制 %2 张照片，%3 张照片没有复制").arg(p.kind).arg(i).arg(photos.size() - i));
      return;
    }
    out.failures.append(QStringLiteral("%1：无法保存照片“%2”：%3").arg(p.kind, shown(target), file.errorString()));
  }
  // What the server no longer has goes from the copy, and the folders left empty after it.
  for (const QString& folder : kPhotoKinds) {
    QStringList gone;
    QDirIterator it(backup.filePath(folder), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (!wanted.contains(backup.relativeFilePath(path))) gone.append(path);
    }
    std::sort(gone.begin(), gone.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& path : gone) {
      if (QFileInfo(path).isDir()) {
        if (QDir(path).isEmpty()) QDir().rmdir(path);
      } else if (!QFile::remove(path)) {
        out.failures.append(QStringLiteral("%1：无法删除“%2”").arg(folder, shown(path)));
      }
    }
  }
}

// The folder that keeps what a restore replaces, made and marked unfinished until the end; empty, with
// the failure said, when it cannot be made.
QString startKeeping(const QDir& backup, const QDateTime& now, CopyOutcome& out) {
  QString kept = backup.filePath(kKeptPrefix + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
  for (int n = 2; QFileInfo::exists(kept); ++n) kept = backup.filePath(kKeptPrefix + now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral("-%1").arg(n));
  QFile mark(QDir(kept).filePath(kUnfinished));
  if (!QDir().mkpath(kept) || !mark.open(QIODevice::WriteOnly)) {
    out.failures.append(QStringLiteral("无法创建文件夹“%1”，没有恢复任何数据").arg(shown(kept)));
    return QString();
  }
  return kept;
}

// Why the backup in `from` cannot be restored (its database missing, damaged or not ours); empty when it can.
QString unusableBackup(const QDir& from) {
  const QString source = from.filePath(kDatabase);
  const QString problem = QFileInfo(source).isFile() ? DatabaseFileProblem(source) : QStringLiteral("文件不存在");
  return problem.isEmpty() ? problem : QStringLiteral("%1：备份的数据库“%2”不能用来恢复：%3。").arg(kDatabase, shown(source), problem);
}

}  // namespace

QStringList CopyDir(const QString& from, const QString& to, const std::function<void(int, int)>& progress) {
  return mirror(from, to, progress).failures;
}

CopyOutcome BackupData(Database& db, const QString& programDir, const BackupProgress& progress) {
  CopyOutcome out;
  const QDir program(programDir), backup(programDir + QStringLiteral("/backup"));
  if (progress) progress(kDatabase, 0, 1);
  if (!QDir().mkpath(backup.path())) {
    out.failures.append(QStringLiteral("backup：无法创建文件夹“%1”").arg(shown(backup.path())));
    return out;
  }
  out.leftovers = cleanUp(programDir);
  if (db.checksLogin()) {
    Transaction t(db);
    db.engine().readOneState();
    snapshotVillage(db, backup, out, progress);
    t.commit();
  } else {
    try {
      // The previous copy stays until the new one is whole and checked.
      Beside temp(backup.filePath(kDatabase));
      db.copyTo(temp.open());
      temp.placeAt(backup.filePath(kDatabase));
    } catch (const Error& e) {
      out.failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
    }
  }
  for (int i = 0; i < kTemplates.size(); ++i) {
    const QString& t = kTemplates.at(i);
    if (progress) progress(QStringLiteral("模板"), i, int(kTemplates.size()));
    try {
      copyFile(program.filePath(t), backup.filePath(t));
    } catch (const Error& e) {
      out.failures.append(QStringLiteral("%1：%2").arg(t, e.text()));
    }
  }
  bool full = false;
  for (const QString& folder : kPhotoKinds) {
    // No photos of this kind yet: nothing to copy, nothing wrong. A server's are in its snapshot.
    if (db.checksLogin() || !program.exists(folder)) continue;
    if (full) {
      out.failures.append(QStringLiteral("%1：磁盘已满，没有复制").arg(folder));
      continue;
    }
    const Mirrored copied = mirror(program.filePath(folder), backup.filePath(folder), [&](int done, int total) {
      if (progress) progress(folder, done, total);
    });
    full = copied.full;
    for (const QString& f : copied.failures) out.failures.append(QStringLiteral("%1：%2").arg(folder, f));
  }
  return out;
}

CopyOutcome RestoreData(Database& db, const QString& programDir, const QDateTime& now, const BackupProgress& progress,
                        const QString& fromDir) {
  CopyOutcome out;
  const QDir program(programDir), backup(programDir + QStringLiteral("/backup"));
  const QDir from(fromDir.isEmpty() ? backup.path() : fromDir);
  if (progress) progress(kDatabase, 0, 1);
  out.leftovers = cleanUp(programDir);

  // Nothing is touched unless the backup is whole and ours.
  const QString source = from.filePath(kDatabase);
  if (const QString problem = unusableBackup(from); !problem.isEmpty()) {
    out.failures.append(problem);
    return out;
  }
  QStringList missing;
  for (const QString& t : kTemplates)
    if (!QFileInfo(from.filePath(t)).isFile()) missing.append(t);
  if (!missing.isEmpty()) {
    out.failures.append(QStringLiteral("备份“%1”不完整，缺少 %2，不能用来恢复。").arg(shown(from.path()), missing.join(QStringLiteral("、"))));
    return out;
  }

  const QString kept = startKeeping(backup, now, out);
  if (kept.isEmpty()) return out;
  const QDir keep(kept);

  // The database first: when it cannot be replaced, nothing else is.
  try {
    Beside incoming(program.filePath(kDatabase));
    const QString name = incoming.open();
    QFile copy(source);
    if (!copy.copy(name)) throw Error(QStringLiteral("无法复制备份的数据库“%1”：%2").arg(shown(source), copy.errorString()));
    if (const QString p = DatabaseFileProblem(name); !p.isEmpty())
      throw Error(QStringLiteral("备份的数据库“%1”复制后不完整：%2").arg(shown(source), p));
    // A database file that is missing has nothing to keep.
    if (QFileInfo::exists(program.filePath(kDatabase))) {
      Beside before(keep.filePath(kDatabase));
      const QString beforeName = before.open();
      try {
        db.copyTo(beforeName);
      } catch (const Error&) {
        // A database that cannot be copied through the engine (damaged: the reason to restore) is kept as
        // its file is.
        db.close();
        QFile::remove(beforeName);
        QFile live(program.filePath(kDatabase));
        if (!live.copy(beforeName)) throw Error(QStringLiteral("无法保存现在的数据库：%1").arg(live.errorString()));
      }
      before.placeAt(keep.filePath(kDatabase));
    }
    db.close();
    incoming.placeAt(program.filePath(kDatabase));
  } catch (const Error& e) {
    QDir(kept).removeRecursively();
    out.failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
    return out;
  }
  out.kept = kept;
  if (progress) progress(kDatabase, 1, 1);

  for (int i = 0; i < kTemplates.size(); ++i) {
    const QString& t = kTemplates.at(i);
    if (progress) progress(QStringLiteral("模板"), i, int(kTemplates.size()));
    try {
      copyFile(from.filePath(t), program.filePath(t), [&] {
        if (QFileInfo::exists(program.filePath(t))) moveAside(program.filePath(t), keep.filePath(t));
      });
    } catch (const Error& e) {
      out.failures.append(QStringLiteral("%1：%2").arg(t, e.text()));
    }
  }

  for (const QString& folder : kPhotoKinds) {
    // The backup has no photos of this kind: the folder here stays as it is.
    if (!from.exists(folder)) continue;
    // The copy is made whole beside the folder, then the folder is kept and the copy takes its place.
    const QString staging = program.filePath(folder + kTemporary + now.toString(QStringLiteral("HHmmss")));
    QDir(staging).removeRecursively();
    const Mirrored copied = mirror(from.filePath(folder), staging, [&](int done, int total) {
      if (progress) progress(folder, done, total);
    });
    if (!copied.failures.isEmpty()) {
      QDir(staging).removeRecursively();
      for (const QString& f : copied.failures) out.failures.append(QStringLiteral("%1：%2").arg(folder, f));
      out.failures.append(QStringLiteral("%1：没有恢复，原来的照片保持不变").arg(folder));
      continue;
    }
    try {
      if (program.exists(folder)) moveAside(program.filePath(folder), keep.filePath(folder));
      if (!QDir().rename(staging, program.filePath(folder))) throw Error(QStringLiteral("无法把恢复的照片放到“%1”").arg(shown(program.filePath(folder))));
    } catch (const Error& e) {
      QDir(staging).removeRecursively();
      out.failures.append(QStringLiteral("%1：%2").arg(folder, e.text()));
    }
  }
  QFile::remove(keep.filePath(kUnfinished));
  return out;
}

CopyOutcome RestoreVillage(Database& db, const QString& programDir, const QDateTime& now, const BackupProgress& progress,
                           const QString& fromDir) {
  CopyOutcome out;
  const QDir backup(programDir + QStringLiteral("/backup"));
  const QDir from(fromDir.isEmpty() ? backup.path() : fromDir);
  out.leftovers = cleanUp(programDir);
  if (const QString problem = unusableBackup(from); !problem.isEmpty()) {
    out.failures.append(problem);
    return out;
  }
  const QString kept = startKeeping(backup, now, out);
  if (kept.isEmpty()) return out;
  try {
    Database file(from.filePath(kDatabase));
    Transaction t(db);
    // No other PC writes from here to the end: what is kept is exactly what is replaced.
    const QStringList events = AllEventTables(db);
    for (const QString& table : RecordTables() + events + QStringList{QStringLiteral("照片")}) db.lockForCheck(table);
    snapshotVillage(db, QDir(kept), out, progress);
    if (!out.failures.isEmpty()) throw Error(QStringLiteral("无法保存恢复前的数据"));
    for (const QString& table : RecordTables()) db.exec(QStringLiteral("DELETE FROM %1").arg(quoted(table)));
    for (const QString& table : events) DropEventTable(db, table.left(kHouseholdEvents.size()), table);
    db.exec(QStringLiteral("DELETE FROM 照片"));
    CopyRecords(file, db, [&](const QString& table) {
      if (progress) progress(table, 0, 1);
    });
    const PhotoUpload photos = UploadPhotos(db, from.path(), [&](int done, int total) {
      if (progress) progress(QStringLiteral("照片"), done, total);
    });
    if (!photos.failures.isEmpty()) throw Error(photos.failures.first());
    t.commit();
  } catch (const Error& e) {
    out.failures.append(e.text());
    out.failures.append(QStringLiteral("服务器上的数据没有改变"));
    QDir(kept).removeRecursively();
    return out;
  }
  QFile::remove(QDir(kept).filePath(kUnfinished));
  out.kept = kept;
  return out;
}

QString CopyOutcomeText(bool restore, const CopyOutcome& outcome) {
  QStringList lines;
  if (outcome.failures.isEmpty()) {
    lines.append(restore ? QStringLiteral("数据恢复完成！") : QStringLiteral("备份成功完成！"));
  } else {
    lines.append(restore ? QStringLiteral("以下项目没有恢复成功：") : QStringLiteral("以下项目没有备份成功："));
    lines.append(outcome.failures);
    if (!outcome.kept.isEmpty())
      lines.append(QStringLiteral("恢复前的数据保存在“%1”中，用它恢复可以撤销这次恢复。").arg(shown(outcome.kept)));
  }
  lines.append(outcome.leftovers);
  return lines.join(QLatin1Char('\n'));
}
