#pragma once

#include <functional>

#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

// Backup and restore of the program's data: the database, the five sheet templates and the three
// photo folders, to and from the folder "backup" in the program folder.
//
// A backup replaces what an earlier backup left: the database through the engine's online copy,
// checked before it takes the place of the previous copy; a photo folder so that the copy matches the
// folder (files added since are copied, files deleted since are gone from the copy). A restore keeps
// the database it replaces as "backup/恢复前-<yyyyMMdd-HHmmss>.dw" first, checks the backup's database
// and puts it in place through a temporary file and a rename, with the connection closed meanwhile. A
// photo folder that does not exist is skipped. Nothing changes the process's current directory.

// Told while the photo folders are copied: the item, the files copied so far and how many in all.
using BackupProgress = std::function<void(const QString& item, int done, int total)>;

// Each gives the items that could not be copied, each with the reason ("zp：…"); empty when all were.
QStringList BackupData(Database& db, const QString& programDir, const BackupProgress& progress = {});
// `now` names the kept copy of the database being replaced.
QStringList RestoreData(Database& db, const QString& programDir, const QDateTime& now, const BackupProgress& progress = {});
// What the user is told of the items that failed: a line saying which command, then one line each.
QString CopyFailureText(bool restore, const QStringList& failures);

// Makes `to` a copy of the folder `from`: every file copied (replacing what is there), the files and
// folders that `from` lacks removed. Gives the failures, each naming its file.
QStringList CopyDir(const QString& from, const QString& to, const std::function<void(int done, int total)>& progress = {});
