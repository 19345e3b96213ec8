#include "app/backup.h"

#include <cstdio>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include "common/error.h"
#include "data/database.h"

namespace {

const QStringList kTemplates = {"cjz.qvd", "dbz.qvd", "hkb.qvd", "sfz.qvd", "szz.qvd"};
const QStringList kPhotoFolders = {"zp", "hszp", "rszp"};
const QString kDatabase = QStringLiteral("mysj.dw");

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
  explicit Beside(const QString& target) : file(target + QStringLiteral(".新-XXXXXX")) {}
  QString open() {
    if (!file.open()) throw Error(QStringLiteral("无法在“%1”旁边创建临时文件：%2").arg(shown(file.fileTemplate()), file.errorString()));
    file.close();
    return file.fileName();
  }
  void placeAt(const QString& target) {
    if (!replaceFile(file.fileName(), target)) throw Error(QStringLiteral("无法替换“%1”").arg(shown(target)));
    file.setAutoRemove(false);
  }
};

void copyFile(const QString& from, const QString& to) {
  if (!QFileInfo(from).isFile()) throw Error(QStringLiteral("文件不存在"));
  Beside temp(to);
  const QString name = temp.open();
  QFile::remove(name);
  QFile source(from);
  if (!source.copy(name)) throw Error(QStringLiteral("无法复制：%1").arg(source.errorString()));
  temp.placeAt(to);
}

}  // namespace

QStringList CopyDir(const QString& from, const QString& to, const std::function<void(int, int)>& progress) {
  QStringList failures;
  const QDir source(from), target(to);
  if (!QDir().mkpath(to)) return {QStringLiteral("无法创建文件夹“%1”").arg(shown(to))};
  QStringList files;
  QSet<QString> wanted;
  QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = source.relativeFilePath(path);
    wanted.insert(relative);
    if (it.fileInfo().isDir()) {
      if (!QDir().mkpath(target.filePath(relative))) failures.append(QStringLiteral("无法创建文件夹“%1”").arg(shown(target.filePath(relative))));
    } else {
      files.append(relative);
    }
  }
  for (int i = 0; i < files.size(); ++i) {
    const QString& f = files.at(i);
    const QFileInfo in(source.filePath(f)), out(target.filePath(f));
    // A file that is already the same (size and time) is not copied again.
    const bool same = out.exists() && out.size() == in.size() && out.lastModified() == in.lastModified();
    if (!same) {
      try {
        copyFile(in.filePath(), out.filePath());
        QFile(out.filePath()).setFileTime(in.lastModified(), QFileDevice::FileModificationTime);
      } catch (const Error& e) {
        failures.append(QStringLiteral("%1：%2").arg(shown(in.filePath()), e.text()));
      }
    }
    if (progress) progress(i + 1, int(files.size()));
  }
  // What the source no longer has goes from the copy too, deepest first.
  QStringList extra;
  QDirIterator old(to, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (old.hasNext()) {
    const QString path = old.next();
    if (!wanted.contains(target.relativeFilePath(path))) extra.append(path);
  }
  std::sort(extra.begin(), extra.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& path : extra) {
    const bool gone = QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!gone && QFileInfo::exists(path)) failures.append(QStringLiteral("无法删除“%1”").arg(shown(path)));
  }
  return failures;
}

namespace {

// The templates and the photo folders, from one folder into the other.
void copyFilesAndFolders(const QDir& from, const QDir& to, const BackupProgress& progress, QStringList& failures) {
  for (const QString& t : kTemplates) {
    try {
      copyFile(from.filePath(t), to.filePath(t));
    } catch (const Error& e) {
      failures.append(QStringLiteral("%1：%2").arg(t, e.text()));
    }
  }
  for (const QString& folder : kPhotoFolders) {
    // No photos of this kind yet: nothing to copy, nothing wrong.
    if (!from.exists(folder)) continue;
    const QStringList failed = CopyDir(from.filePath(folder), to.filePath(folder), [&](int done, int total) {
      if (progress) progress(folder, done, total);
    });
    for (const QString& f : failed) failures.append(QStringLiteral("%1：%2").arg(folder, f));
  }
}

}  // namespace

QStringList BackupData(Database& db, const QString& programDir, const BackupProgress& progress) {
  QStringList failures;
  const QDir program(programDir), backup(programDir + QStringLiteral("/backup"));
  if (!QDir().mkpath(backup.path())) return {QStringLiteral("backup：无法创建文件夹“%1”").arg(shown(backup.path()))};
  try {
    // The previous copy stays until the new one is whole and checked.
    Beside temp(backup.filePath(kDatabase));
    const QString name = temp.open();
    QFile::remove(name);
    db.copyTo(name);
    temp.placeAt(backup.filePath(kDatabase));
  } catch (const Error& e) {
    failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
  }
  copyFilesAndFolders(program, backup, progress, failures);
  return failures;
}

QString CopyFailureText(bool restore, const QStringList& failures) {
  return (restore ? QStringLiteral("以下项目没有恢复成功：\n") : QStringLiteral("以下项目没有备份成功：\n")) + failures.join(QLatin1Char('\n'));
}

QStringList RestoreData(Database& db, const QString& programDir, const QDateTime& now, const BackupProgress& progress) {
  QStringList failures;
  const QDir program(programDir), backup(programDir + QStringLiteral("/backup"));
  const QString saved = backup.filePath(kDatabase);
  try {
    if (!QFileInfo(saved).isFile()) throw Error(QStringLiteral("备份中没有数据库文件"));
    CheckDatabaseFile(saved);
    // The database being replaced is kept first, so that a restore can itself be undone.
    db.copyTo(backup.filePath(QStringLiteral("恢复前-%1.dw").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")))));
    Beside temp(program.filePath(kDatabase));
    const QString name = temp.open();
    QFile::remove(name);
    if (!QFile::copy(saved, name)) throw Error(QStringLiteral("无法复制备份的数据库"));
    db.close();
    temp.placeAt(program.filePath(kDatabase));
  } catch (const Error& e) {
    failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
  }
  copyFilesAndFolders(backup, program, progress, failures);
  return failures;
}
