#pragma once

#include <functional>

#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

// Backup and restore of the program's data: the database, the five sheet templates and the three
// photo folders, to and from the folder "backup" in the program folder. On a server the backup is a
// snapshot of the village: a database file and photo folders that the program opens on one PC as they
// are.
//
// Nothing here follows a link or touches anything outside the program folder: a link, device or pipe
// where a file is copied from is not copied and is named; one where a copy goes is removed as itself. A
// photo is a regular file of at most the photo limit, copied in pieces.
//
// A backup replaces what an earlier backup left: the database through the engine's online copy,
// checked before it takes the place of the previous copy; then, only when that worked, each photo
// folder so that the copy matches the folder (files added since are copied, files deleted since are
// gone from the copy). The copies are readable by the owner alone.
//
// A restore touches nothing unless the backup's database is whole and of the program's form (see
// DatabaseFileProblem), its roles' passwords are in hash form, its five templates are there and every
// photo of it can be copied: everything is made whole beside its place first. Then the database takes
// its place by a rename over the old file, the templates and the photo folders follow; the photo folders
// become exactly the backup's. Everything replaced or removed is kept, laid out as a backup, in
// "backup/恢复前-<yyyyMMdd-HHmmss>": restoring from that folder undoes the restore. Temporary names
// ("<name>.新-…") are cleaned up by the next run; a kept folder of a restore that stopped is said once:
// removed when the restore had replaced nothing, else kept, marked incomplete and never restored from.
// Nothing changes the current directory.

// Told at every step: the item, the files of it copied so far and how many in all.
using BackupProgress = std::function<void(const QString& item, int done, int total)>;

struct CopyOutcome {
  // The items that could not be copied, each with the reason ("zp：…"); empty when all were.
  QStringList failures;
  // What interrupted earlier runs left behind: removed, or kept and named for the user.
  QStringList leftovers;
  // A restore: the folder keeping what it replaced or removed; empty when it replaced nothing.
  QString kept;
};

CopyOutcome BackupData(Database& db, const QString& programDir, const BackupProgress& progress = {});
// Restores from `from`, by default the folder "backup"; `now` names the folder of what is replaced.
CopyOutcome RestoreData(Database& db, const QString& programDir, const QDateTime& now, const BackupProgress& progress = {},
                        const QString& from = QString());
// On a server: replaces the whole village, records and photos, for every PC, from a backup (by
// default the folder "backup"), in one transaction during which no other PC writes. The backup is checked
// first, every fault the server would find named at once; the records are read back and compared before
// the commit. What it replaces is first written, laid out as a backup, into
// "backup/恢复前-<yyyyMMdd-HHmmss>": restoring from that folder undoes the restore. A failure anywhere
// leaves the village as it was; a run that stopped is told apart by its transaction's number (committed
// or not) at the next run. The server's logins and this PC's sheet templates stay as they are.
CopyOutcome RestoreVillage(Database& db, const QString& programDir, const QDateTime& now, const BackupProgress& progress = {},
                           const QString& from = QString());
// What the user is told: the closing message, or which items failed and why; then the leftovers.
QString CopyOutcomeText(bool restore, const CopyOutcome& outcome);

// Makes `to` a copy of the folder `from`: every file copied (replacing what is there), the files and
// folders that `from` lacks removed. Gives the failures, each naming its file. A full disk ends the copy
// with one line saying how many files were and were not copied.
QStringList CopyDir(const QString& from, const QString& to, const std::function<void(int done, int total)>& progress = {});
