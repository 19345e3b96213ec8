#include "app/backup.h"

#include <algorithm>
#include <cstdio>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>

#include "data/database.h"
#include "data/error.h"

namespace {

const QStringList kTemplates = {"cjz.qvd", "dbz.qvd", "hkb.qvd", "sfz.qvd", "szz.qvd"};
const QStringList kPhotoFolders = {"zp", "hszp", "rszp"};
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
        QFile(dest.filePath()).setFileTime(in.lastModified(), QFileDevice::FileModificationTime);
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
  for (const QString& item : QStringList{kDatabase} + kTemplates + kPhotoFolders) patterns.append(item + kTemporary + QLatin1Char('*'));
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
  try {
    // The previous copy stays until the new one is whole and checked.
    Beside temp(backup.filePath(kDatabase));
    db.copyTo(temp.open());
    temp.placeAt(backup.filePath(kDatabase));
  } catch (const Error& e) {
    out.failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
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
  for (const QString& folder : kPhotoFolders) {
    // No photos of this kind yet: nothing to copy, nothing wrong.
    if (!program.exists(folder)) continue;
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
  const QString problem = QFileInfo(source).isFile() ? DatabaseFileProblem(source) : QStringLiteral("文件不存在");
  if (!problem.isEmpty()) {
    out.failures.append(QStringLiteral("%1：备份的数据库“%2”不能用来恢复：%3。").arg(kDatabase, shown(source), problem));
    return out;
  }
  QStringList missing;
  for (const QString& t : kTemplates)
    if (!QFileInfo(from.filePath(t)).isFile()) missing.append(t);
  if (!missing.isEmpty()) {
    out.failures.append(QStringLiteral("备份“%1”不完整，缺少 %2，不能用来恢复。").arg(shown(from.path()), missing.join(QStringLiteral("、"))));
    return out;
  }

  // The folder that keeps what the restore replaces, marked unfinished until the end.
  QString kept = backup.filePath(kKeptPrefix + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
  for (int n = 2; QFileInfo::exists(kept); ++n) kept = backup.filePath(kKeptPrefix + now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral("-%1").arg(n));
  const QDir keep(kept);
  {
    QFile mark(keep.filePath(kUnfinished));
    if (!QDir().mkpath(kept) || !mark.open(QIODevice::WriteOnly)) {
      out.failures.append(QStringLiteral("无法创建文件夹“%1”，没有恢复任何数据").arg(shown(kept)));
      return out;
    }
  }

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

  for (const QString& folder : kPhotoFolders) {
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
