#pragma once

#include <functional>

#include <QDate>
#include <QString>
#include <QStringList>

#include "data/serversettings.h"

class Database;

// Moving a program folder's register (its mysj.dw and photo folders) onto a server as a new village.

// What the check before a move found: anything among the errors and nothing is moved; the warnings
// are said and the move goes on.
struct MigrationCheck {
  QStringList errors;
  QStringList warnings;
};

// Every value of the register `file` that the server would refuse, and every event table or column
// name it cannot take, each named (table, row, column); empty when the server takes all of it.
QStringList ServerValueProblems(Database& file, Database& server);

// Checks everything at once, changing nothing: the file whole and ours and not moved already; the
// village not yet on the server (`server` logged in as the account that makes villages); every event
// table's and column's name within the server's limits; no NUL character in any text. Warns of
// households sharing a 户号, persons whose 户号 names no household, households with more than one head,
// and identity numbers that another village of the server has registered.
MigrationCheck CheckMigration(const QString& programDir, Database& server, const QString& village);

// Makes the village `settings.village` named `name` (see CreateVillage) with every record of the
// folder's file, every key number kept and every counter set past them, and reads it all back to compare
// before the transaction commits. Throws Error on any failure; the server is then as it was.
void MigrateRecords(const QString& programDir, const ServerSettings& settings, const QString& ownerPassword,
                    const QString& adminPassword, const QString& userPassword, const QString& name);

// True when the village on the server (`server` logged in as the account that makes villages) holds the
// records of the folder's mysj.dw as it is now: a move that committed and stopped before the folder was
// switched over, to be finished.
bool MigratedFrom(Database& server, const QString& village, const QString& programDir);

// After the records moved: writes qorvale.ini for the village into the folder and renames the file to
// "mysj.dw.已迁移-<yyyyMMdd>", so that nobody keeps working in it. Gives the file's new path; throws Error.
QString FinishMigration(const QString& programDir, const ServerSettings& settings, const QDate& today);

// The photo folders of a folder laid out as a program folder (one, or a backup) stored into the village (`village` logged in as its
// administrator), one photo a transaction; a photo the server holds already with the same size is
// skipped, so an interrupted run resumes where it stopped. Only regular files of at most the photo limit
// are read, and never through a link; the others are among the failures, named.
struct PhotoUpload {
  int stored = 0, skipped = 0;
  QStringList failures;
};
// What of the photo folders of such a folder cannot be stored: links, devices or pipes, files over the
// photo limit, files where no photo lies; each named. Empty when every photo can be.
QStringList PhotoFolderProblems(const QString& folder);
PhotoUpload UploadPhotos(Database& village, const QString& programDir, const std::function<void(int done, int total)>& progress = {});
