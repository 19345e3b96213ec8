#include "app/backup.h"

#include <algorithm>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "app/backupfiles.h"
#include "app/datafolder.h"
#include "data/database.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/files.h"
#include "data/history.h"
#include "data/migration.h"
#include "data/passwordhash.h"
#include "data/photos.h"
#include "data/schema.h"
#include "data/transfer.h"
#include "data/users.h"

namespace {

const QStringList& kTemplates = SheetTemplates();
const QString kDatabase = QStringLiteral("mysj.dw");
const QString kKeptPrefix = QStringLiteral("恢复前-");
// The marks of a kept folder. While a restore runs it holds 未完成; 替换中 once it replaces the first
// item; on a server 提交中 with the number of the transaction that replaces the village. A folder with
// any of them, or with 不完整 or 未生效 (said once and kept), is no way back and is never restored from.
const QString kUnfinished = QStringLiteral("未完成");
const QString kReplacing = QStringLiteral("替换中");
const QString kCommitting = QStringLiteral("提交中");
const QString kIncomplete = QStringLiteral("不完整");
const QString kNotApplied = QStringLiteral("未生效");

QString shown(const QString& path) { return ShownPath(path); }

// Removes what an interrupted backup or restore left in a folder: the temporary copies of its items,
// links as themselves.
void removeTemporaries(const QString& folder, QStringList& leftovers) {
  for (const TreeEntry& e : ListTree(folder)) {
    if (e.relative.contains(QLatin1Char('/'))) continue;
    const QString item = e.relative.section(kTemporaryMark, 0, 0);
    if (!e.relative.contains(kTemporaryMark) || !(QStringList{kDatabase} + kTemplates + kPhotoKinds).contains(item)) continue;
    const QString path = folder + QLatin1Char('/') + e.relative;
    leftovers.append(RemovePath(path) ? QStringLiteral("已删除上次中断时留下的临时文件“%1”。").arg(shown(path))
                                      : QStringLiteral("无法删除上次中断时留下的临时文件“%1”。").arg(shown(path)));
  }
}

bool marked(const QString& kept, const QString& mark) { return KindOf(kept + QLatin1Char('/') + mark) != FileKind::Missing; }

void mark(const QString& kept, const QString& name, const QByteArray& text = {}) {
  RemovePath(kept + QLatin1Char('/') + name);
  WriteNewFile(kept + QLatin1Char('/') + name, text);
}

// The leftovers of interrupted runs in the program folder and the backup folder, and the kept folders of
// restores that did not end, each said once: one that replaced nothing (or, on a server, did not commit)
// is removed, as the data it kept is still in place; one that stopped while replacing stays, marked so
// that it is never restored from; one whose commit went through is the way back after all.
QStringList cleanUp(Database& db, const QString& programDir) {
  QStringList leftovers;
  const QString backup = programDir + QStringLiteral("/backup");
  removeTemporaries(programDir, leftovers);
  removeTemporaries(backup, leftovers);
  for (const TreeEntry& e : ListTree(backup)) {
    if (e.kind != FileKind::Folder || e.relative.contains(QLatin1Char('/')) || !e.relative.startsWith(kKeptPrefix)) continue;
    const QString kept = backup + QLatin1Char('/') + e.relative;
    if (!marked(kept, kUnfinished)) continue;
    removeTemporaries(kept, leftovers);
    std::optional<bool> committed = false;
    if (marked(kept, kCommitting)) {
      QFile number(kept + QLatin1Char('/') + kCommitting);
      committed = number.open(QIODevice::ReadOnly) ? TransactionCommitted(db, QString::fromLatin1(number.readAll().trimmed())) : std::nullopt;
    }
    if (committed == true) {
      RemovePath(kept + QLatin1Char('/') + kCommitting);
      RemovePath(kept + QLatin1Char('/') + kUnfinished);
      leftovers.append(QStringLiteral("上次的数据恢复已经完成；恢复前的数据保存在“%1”中，用它恢复可以撤销那次恢复。").arg(shown(kept)));
    } else if (committed == false && !marked(kept, kReplacing)) {
      leftovers.append(RemovePath(kept) ? QStringLiteral("上次的数据恢复在替换数据之前中断，数据没有改变；已删除它留下的文件夹“%1”。").arg(shown(kept))
                                        : QStringLiteral("上次的数据恢复在替换数据之前中断，数据没有改变；无法删除它留下的文件夹“%1”。").arg(shown(kept)));
    } else {
      mark(kept, kIncomplete);
      for (const QString& m : {kUnfinished, kReplacing, kCommitting}) RemovePath(kept + QLatin1Char('/') + m);
      leftovers.append(QStringLiteral("上次的数据恢复在替换数据时中断，部分数据已经恢复；替换前的数据保存在“%1”中，但不完整，不能用来撤销。请检查数据后重新恢复。")
                           .arg(shown(kept)));
    }
  }
  return leftovers;
}

// Moves a file or folder (a link as itself) into the kept folder; across disks by copying.
void moveAside(const QString& path, const QString& to, const QString& within) {
  try {
    RenamePath(path, to);
    return;
  } catch (const Error&) {
    if (KindOf(path) != FileKind::Folder) {
      CopyRegularFile(path, to);
      RemovePath(path);
      return;
    }
  }
  const Mirrored copied = Mirror(path, to, within, {});
  if (!copied.failures.isEmpty() || !RemovePath(path)) throw Error(QStringLiteral("无法保存替换前的“%1”").arg(shown(path)));
}

// Why a server's photo cannot be a file of the backup: a kind that is none of ours, an owner or name
// that is no plain file name; empty when it can.
QString photoNameProblem(const StoredPhoto& p) {
  if (!kPhotoKinds.contains(p.kind)) return QStringLiteral("类别不是照片文件夹");
  const QStringList parts = p.owner.split(QLatin1Char('/'));
  if (parts.size() != (p.kind == kPhotoKinds.first() ? 1 : 2)) return QStringLiteral("目录的层数不对");
  for (const QString& part : parts + QStringList{p.name})
    if (const QString problem = FileNameProblem(part); !problem.isEmpty()) return problem;
  return QString();
}

// What the history notes a restore's writes with.
QString restoreNote(const QString& from) { return QStringLiteral("数据恢复（从“%1”）").arg(shown(from)); }

// On a server, inside the caller's transaction, which reads one state of the village: its records into
// a new database file with the file's form of the two passwords, which the program opens on one PC as
// it is; its photos into the photo folders of `folder`, which then match the server (photos unchanged
// since the last backup, by size and time, are not fetched again; photos gone since are gone from the
// copy). The photos are written only when the records were.
void snapshotVillage(Database& db, const QString& folder, const QString& within, CopyOutcome& out, const BackupProgress& progress) {
  try {
    Beside temp(folder + QLatin1Char('/') + kDatabase);
    QList<std::pair<QString, QString>> roles;
    for (const QString& role : {QStringLiteral("一般用户"), QStringLiteral("管理员")})
      for (const QString& stored : RolePasswords(db, role)) roles.append({role, stored});
    CreateDatabase(temp.name, roles, [&](Database& file) {
      Transaction written(file);
      CopyHistory(db, file);
      CopyRecords(db, file, [&](const QString& table) {
        if (progress) progress(table, 0, 1);
      });
      written.commit();
    });
    temp.placeAt(folder + QLatin1Char('/') + kDatabase);
  } catch (const Error& e) {
    out.failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
    out.failures.append(QStringLiteral("数据库没有备份成功，照片没有复制"));
    return;
  }

  const QList<StoredPhoto> photos = ServerPhotos(db);
  QHash<QString, const StoredPhoto*> wanted;
  for (const StoredPhoto& p : photos) {
    const QString relative = p.kind + QLatin1Char('/') + p.owner + QLatin1Char('/') + p.name;
    // The names come from the server: one that is no plain file name here is not followed.
    if (const QString problem = photoNameProblem(p); !problem.isEmpty()) {
      out.failures.append(QStringLiteral("%1：照片的名称“%2”不能用作文件名（%3），没有复制").arg(p.kind, relative, problem));
      continue;
    }
    wanted.insert(relative, &p);
  }
  // What the server does not have goes from the copy first, links and folders left empty with it.
  for (const QString& kind : kPhotoKinds) {
    const QString root = folder + QLatin1Char('/') + kind;
    if (const FileKind k = KindOf(root); k != FileKind::Folder && k != FileKind::Missing) RemovePath(root);
    const QList<TreeEntry> there = ListTree(root);
    for (auto it = there.crbegin(); it != there.crend(); ++it) {
      const QString path = root + QLatin1Char('/') + it->relative;
      const bool keep = it->kind == FileKind::Folder ? !QDir(path).isEmpty() : it->kind == FileKind::File && wanted.contains(kind + QLatin1Char('/') + it->relative);
      if (!keep && !RemovePath(path)) out.failures.append(QStringLiteral("%1：无法删除“%2”").arg(kind, shown(path)));
    }
  }
  int done = 0;
  for (auto it = wanted.cbegin(); it != wanted.cend(); ++it, ++done) {
    const StoredPhoto& p = **it;
    if (progress) progress(p.kind, done, int(wanted.size()));
    const QString target = folder + QLatin1Char('/') + it.key();
    const QFileInfo there(target);
    if (KindOf(target) == FileKind::File && there.size() == p.size && there.lastModified() == p.written) continue;
    try {
      MakeFolder(there.path(), within);
      Beside temp(target, true);
      WriteNewFile(temp.name, PhotoAlbum(db, QString(), p.kind, p.owner).read(p.name));
      SetModified(temp.name, p.written);
      temp.placeAt(target);
    } catch (const Error& e) {
      if (e.text() == kDiskFull) {
        out.failures.append(QStringLiteral("%1：磁盘空间不足：已复制 %2 张照片，%3 张照片没有复制").arg(p.kind, QString::number(done), QString::number(wanted.size() - done)));
        return;
      }
      out.failures.append(QStringLiteral("%1：无法保存照片“%2”：%3").arg(p.kind, shown(target), e.text()));
    }
  }
}

// The folder that keeps what a restore replaces, made and marked unfinished until the end; empty, with
// the failure said, when it cannot be made.
QString startKeeping(const QString& backup, const QString& programDir, const QDateTime& now, CopyOutcome& out) {
  const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString kept = backup + QLatin1Char('/') + kKeptPrefix + stamp;
  for (int n = 2; KindOf(kept) != FileKind::Missing; ++n) kept = backup + QLatin1Char('/') + kKeptPrefix + stamp + QStringLiteral("-%1").arg(n);
  try {
    MakeFolder(kept, programDir);
    mark(kept, kUnfinished);
  } catch (const Error& e) {
    out.failures.append(QStringLiteral("无法创建文件夹“%1”（%2），没有恢复任何数据").arg(shown(kept), e.text()));
    return QString();
  }
  return kept;
}

// Why the backup in `from` cannot be restored: a folder that an unfinished restore kept, its database
// missing, damaged or not of the program's form, a photo folder that is none. Empty when it can.
QString unusableBackup(const QString& from) {
  for (const QString& m : {kUnfinished, kReplacing, kCommitting, kIncomplete, kNotApplied})
    if (marked(from, m))
      return QStringLiteral("“%1”是一次没有完成的数据恢复保存的数据，不完整，不能用来恢复。").arg(shown(from));
  const QString source = from + QLatin1Char('/') + kDatabase;
  if (const QString problem = DatabaseFileProblem(source); !problem.isEmpty())
    return QStringLiteral("%1：备份的数据库“%2”不能用来恢复：%3。").arg(kDatabase, shown(source), problem);
  for (const QString& kind : kPhotoKinds)
    if (const FileKind k = KindOf(from + QLatin1Char('/') + kind); k != FileKind::Folder && k != FileKind::Missing)
      return QStringLiteral("%1：备份中的“%2”是%3，不是照片文件夹，不能用来恢复。").arg(kind, shown(from + QLatin1Char('/') + kind), KindName(k));
  return QString();
}

// The backup's database copied beside `target` through the engine (rows of a log beside it included),
// readable by the owner alone.
void stageDatabase(const QString& source, Beside& staged) {
  WriteNewFile(staged.name, {});
  CopyDatabaseFile(source, staged.name);
}

// Why the roles of a backup's database cannot be logged into as they are: each role once, its password
// in the hash form. Empty when they can.
QString rolesProblem(const QString& path) {
  Database file(path, Opening::Empty);
  QStringList faults;
  for (const QString& role : {QStringLiteral("管理员"), QStringLiteral("一般用户")}) {
    const QStringList stored = RolePasswords(file, role);
    if (stored.size() != 1) faults.append(QStringLiteral("用户“%1”有 %2 行").arg(role).arg(stored.size()));
    else if (!IsPasswordHash(stored.first())) faults.append(QStringLiteral("用户“%1”的密码不是加密保存的").arg(role));
  }
  return faults.join(QStringLiteral("；"));
}

}  // namespace

QStringList CopyDir(const QString& from, const QString& to, const std::function<void(int, int)>& progress) {
  return Mirror(from, to, QFileInfo(to).absolutePath(), progress).failures;
}

CopyOutcome BackupData(Database& db, const QString& programDir, const BackupProgress& progress) {
  CopyOutcome out;
  const QString backup = programDir + QStringLiteral("/backup");
  if (progress) progress(kDatabase, 0, 1);
  if (const FileKind kind = KindOf(backup); kind != FileKind::Folder && kind != FileKind::Missing) {
    out.failures.append(QStringLiteral("backup：“%1”是%2，备份不会写到程序文件夹以外").arg(shown(backup), KindName(kind)));
    return out;
  }
  try {
    MakeFolder(backup, programDir);
  } catch (const Error& e) {
    out.failures.append(QStringLiteral("backup：%1").arg(e.text()));
    return out;
  }
  out.leftovers = cleanUp(db, programDir);
  bool recordsCopied = true;
  if (db.checksLogin()) {
    Transaction t(db);
    db.engine().readOneState();
    snapshotVillage(db, backup, programDir, out, progress);
    t.commit();
  } else {
    try {
      // The previous copy stays until the new one is whole and checked.
      Beside temp(backup + QLatin1Char('/') + kDatabase);
      WriteNewFile(temp.name, {});
      db.copyTo(temp.name);
      temp.placeAt(backup + QLatin1Char('/') + kDatabase);
    } catch (const Error& e) {
      out.failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
      recordsCopied = false;
    }
  }
  for (int i = 0; i < kTemplates.size(); ++i) {
    const QString& t = kTemplates.at(i);
    if (progress) progress(QStringLiteral("模板"), i, int(kTemplates.size()));
    try {
      CopyWhole(programDir + QLatin1Char('/') + t, backup + QLatin1Char('/') + t);
    } catch (const Error& e) {
      out.failures.append(QStringLiteral("%1：%2").arg(t, e.text()));
    }
  }
  bool full = false;
  for (const QString& folder : kPhotoKinds) {
    // No photos of this kind yet: nothing to copy, nothing wrong. A server's are in its snapshot.
    const QString source = programDir + QLatin1Char('/') + folder;
    const FileKind kind = KindOf(source);
    if (db.checksLogin() || kind == FileKind::Missing) continue;
    // The backup's photos stay those of its records while the records could not be copied.
    if (!recordsCopied) {
      out.failures.append(QStringLiteral("%1：数据库没有备份成功，照片没有复制").arg(folder));
      continue;
    }
    if (kind != FileKind::Folder) {
      out.failures.append(QStringLiteral("%1：“%2”是%3，没有复制").arg(folder, shown(source), KindName(kind)));
      continue;
    }
    if (full) {
      out.failures.append(QStringLiteral("%1：磁盘已满，没有复制").arg(folder));
      continue;
    }
    const Mirrored copied = Mirror(source, backup + QLatin1Char('/') + folder, programDir, [&](int done, int total) {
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
  const QString backup = programDir + QStringLiteral("/backup");
  const QString from = fromDir.isEmpty() ? backup : fromDir;
  const QString live = programDir + QLatin1Char('/') + kDatabase;
  if (progress) progress(kDatabase, 0, 1);
  out.leftovers = cleanUp(db, programDir);

  // Nothing is touched unless the backup is whole and of the program's form.
  if (const FileKind kind = KindOf(live); kind != FileKind::File && kind != FileKind::Missing) {
    out.failures.append(QStringLiteral("%1：“%2”是%3，不会替换。").arg(kDatabase, shown(live), KindName(kind)));
    return out;
  }
  if (const QString problem = unusableBackup(from); !problem.isEmpty()) {
    out.failures.append(problem);
    return out;
  }
  QStringList missing;
  for (const QString& t : kTemplates)
    if (KindOf(from + QLatin1Char('/') + t) == FileKind::Missing) missing.append(t);
  if (!missing.isEmpty()) {
    out.failures.append(QStringLiteral("备份“%1”不完整，缺少 %2，不能用来恢复。").arg(shown(from), missing.join(QStringLiteral("、"))));
    return out;
  }

  // Everything the restore puts in place is made whole beside its place first; a fault of any of it
  // and nothing is replaced.
  Beside database(live);
  std::vector<std::unique_ptr<Beside>> templates;
  QMap<QString, QString> photos;  // the photo folders, staged, by kind
  auto unstage = [&] {
    for (const QString& staged : photos) RemovePath(staged);
  };
  try {
    stageDatabase(from + QLatin1Char('/') + kDatabase, database);
    if (const QString problem = rolesProblem(database.name); !problem.isEmpty())
      throw Error(QStringLiteral("%1：备份的数据库“%2”不能用来恢复：%3。").arg(kDatabase, shown(from + QLatin1Char('/') + kDatabase), problem));
  } catch (const Error& e) {
    out.failures.append(e.text().startsWith(kDatabase) ? e.text() : QStringLiteral("%1：%2").arg(kDatabase, e.text()));
    return out;
  }
  for (const QString& t : kTemplates) {
    templates.push_back(std::make_unique<Beside>(programDir + QLatin1Char('/') + t));
    try {
      CopyRegularFile(from + QLatin1Char('/') + t, templates.back()->name);
    } catch (const Error& e) {
      out.failures.append(QStringLiteral("%1：%2").arg(t, e.text()));
    }
  }
  for (const QString& kind : kPhotoKinds) {
    if (KindOf(from + QLatin1Char('/') + kind) != FileKind::Folder) continue;
    const QString staged = programDir + QLatin1Char('/') + kind + kTemporaryMark + TemporaryTag();
    photos.insert(kind, staged);
    const Mirrored copied = Mirror(from + QLatin1Char('/') + kind, staged, programDir, [&](int done, int total) {
      if (progress) progress(kind, done, total);
    });
    for (const QString& f : copied.failures) out.failures.append(QStringLiteral("%1：%2").arg(kind, f));
  }
  if (!out.failures.isEmpty()) {
    unstage();
    out.failures.append(QStringLiteral("没有恢复任何数据，现在的数据保持不变"));
    return out;
  }

  const QString kept = startKeeping(backup, programDir, now, out);
  if (kept.isEmpty()) {
    unstage();
    return out;
  }
  // The database first: when it cannot be replaced, nothing else is.
  try {
    if (KindOf(live) == FileKind::File) {
      Beside before(kept + QLatin1Char('/') + kDatabase);
      WriteNewFile(before.name, {});
      try {
        db.copyTo(before.name);
      } catch (const Error&) {
        // A database that cannot be copied through the engine (damaged: the reason to restore) is kept as
        // its file is.
        db.close();
        RemovePath(before.name);
        CopyRegularFile(live, before.name);
      }
      before.placeAt(kept + QLatin1Char('/') + kDatabase);
    }
    mark(kept, kReplacing);
    {
      // The restored register keeps the history made since the backup, and the restore's own entry.
      const HistoryNote note(db, restoreNote(from));
      Database restored(database.name);
      CarryHistory(db, restored);
    }
    db.close();
    database.placeAt(live);
  } catch (const Error& e) {
    unstage();
    RemovePath(kept + QLatin1Char('/') + kReplacing);
    RemovePath(kept + QLatin1Char('/') + kUnfinished);
    mark(kept, kNotApplied);
    out.failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
    out.failures.append(QStringLiteral("没有恢复任何数据，现在的数据保持不变；“%1”中是恢复前数据的副本，不用来撤销。").arg(shown(kept)));
    return out;
  }
  out.kept = kept;
  if (progress) progress(kDatabase, 1, 1);

  bool whole = true;
  for (int i = 0; i < kTemplates.size(); ++i) {
    const QString& t = kTemplates.at(i);
    if (progress) progress(QStringLiteral("模板"), i, int(kTemplates.size()));
    const QString target = programDir + QLatin1Char('/') + t;
    try {
      if (KindOf(target) != FileKind::Missing) moveAside(target, kept + QLatin1Char('/') + t, programDir);
      templates.at(i)->placeAt(target);
    } catch (const Error& e) {
      whole = false;
      out.failures.append(QStringLiteral("%1：%2").arg(t, e.text()));
    }
  }
  // The photo folders become the backup's: a kind the backup lacks is kept aside as well, so that no
  // record of the restored database finds photos that were not its own.
  for (const QString& kind : kPhotoKinds) {
    const QString target = programDir + QLatin1Char('/') + kind;
    try {
      if (KindOf(target) != FileKind::Missing) moveAside(target, kept + QLatin1Char('/') + kind, programDir);
      if (photos.contains(kind)) RenamePath(photos.value(kind), target);
    } catch (const Error& e) {
      whole = false;
      out.failures.append(QStringLiteral("%1：%2").arg(kind, e.text()));
    }
  }
  unstage();
  RemovePath(kept + QLatin1Char('/') + kReplacing);
  RemovePath(kept + QLatin1Char('/') + kUnfinished);
  // A folder that held no data before (the first restore into it) keeps nothing.
  if (whole && ListTree(kept).isEmpty()) {
    RemovePath(kept);
    out.kept.clear();
    return out;
  }
  if (!whole) {
    mark(kept, kIncomplete);
    out.kept.clear();
    out.failures.append(QStringLiteral("替换前的数据保存在“%1”中，但不完整，不能用来撤销。").arg(shown(kept)));
  }
  return out;
}

CopyOutcome RestoreVillage(Database& db, const QString& programDir, const QDateTime& now, const BackupProgress& progress,
                           const QString& fromDir) {
  CopyOutcome out;
  const QString backup = programDir + QStringLiteral("/backup");
  const QString from = fromDir.isEmpty() ? backup : fromDir;
  out.leftovers = cleanUp(db, programDir);
  if (const QString problem = unusableBackup(from); !problem.isEmpty()) {
    out.failures.append(problem);
    return out;
  }
  // The backup is read from a copy of its own, so that opening it changes nothing in the backup.
  Beside copy(backup + QLatin1Char('/') + kDatabase);
  try {
    MakeFolder(backup, programDir);
    stageDatabase(from + QLatin1Char('/') + kDatabase, copy);
  } catch (const Error& e) {
    out.failures.append(QStringLiteral("%1：%2").arg(kDatabase, e.text()));
    return out;
  }
  Database file(copy.name);
  // Every fault the server would find, and every photo that cannot be stored, said at once first.
  QStringList faults = ServerValueProblems(file, db);
  for (const QString& f : PhotoFolderProblems(from)) faults.append(f);
  if (!faults.isEmpty()) {
    out.failures = faults;
    out.failures.append(QStringLiteral("服务器上的数据没有改变"));
    return out;
  }
  const QString kept = startKeeping(backup, programDir, now, out);
  if (kept.isEmpty()) return out;
  try {
    Transaction t(db);
    // No other PC writes from here to the end: what is kept is exactly what is replaced.
    const QStringList events = AllEventTables(db);
    for (const QString& table : RecordTables() + events + QStringList{QStringLiteral("照片")}) db.lockForCheck(table);
    snapshotVillage(db, kept, programDir, out, progress);
    if (!out.failures.isEmpty()) throw Error(QStringLiteral("无法保存恢复前的数据"));
    const HistoryNote note(db, restoreNote(from));
    ClearRecords(db);
    CopyRecords(file, db, [&](const QString& table) {
      if (progress) progress(table, 0, 1);
    });
    const PhotoUpload photos = UploadPhotos(db, from, [&](int done, int total) {
      if (progress) progress(QStringLiteral("照片"), done, total);
    });
    if (!photos.failures.isEmpty()) throw Error(photos.failures.join(QLatin1Char('\n')));
    if (const QString d = RecordsDifference(file, db); !d.isEmpty()) throw Error(QStringLiteral("恢复后核对不符：%1").arg(d));
    // Should this run stop between the commit and the removal of the marks, the next one asks the server.
    mark(kept, kCommitting, TransactionNumber(db).toLatin1());
    t.commit();
  } catch (const Error& e) {
    out.failures.append(e.text());
    out.failures.append(QStringLiteral("服务器上的数据没有改变"));
    RemovePath(kept);
    return out;
  }
  RemovePath(kept + QLatin1Char('/') + kCommitting);
  RemovePath(kept + QLatin1Char('/') + kUnfinished);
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
