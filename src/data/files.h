#pragma once

#include <functional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The file system as backup, restore and the moves onto a server use it. Nothing here follows a link:
// a link is looked at, named and removed as itself, never through. It is the one unit that speaks to the
// system's file calls directly.

enum class FileKind { Missing, File, Folder, Link, Other };

// What is at the path itself (a link is a Link, wherever it points).
FileKind KindOf(const QString& path);
// The kind as a message names it: "链接", "文件夹", "设备或管道", …
QString KindName(FileKind kind);

// The most bytes a photo may have.
constexpr qint64 kPhotoLimit = 20 * 1024 * 1024;
// The limit as a message says it.
QString PhotoLimitText();
// Why an entry of a photo folder, as ListTree gives it, is no photo that can be copied: "是链接",
// "有 N MB，超过了照片的上限 20 MB", …; empty for a regular file within the limit (and for a folder).
QString PhotoEntryProblem(FileKind kind, qint64 size);

// Removes a file, a link (the link alone) or a folder with all it holds, never following a link inside.
// True when nothing is left at the path.
bool RemovePath(const QString& path);

// Makes the folder `path` and any missing folder between it and `within`, a folder that holds it, each
// readable by the owner alone (0700). Throws Error when a part below `within` is not a folder (a link, a
// file).
void MakeFolder(const QString& path, const QString& within);

// Copies the regular file `from` into `to`, which must not exist, in pieces, as a file only the owner
// reads (0600). A link, a folder, a device or a pipe is refused, and so is a file over `limit` bytes
// (none when negative). Throws Error with the reason, and leaves nothing at `to`.
void CopyRegularFile(const QString& from, const QString& to, qint64 limit = -1);
// The bytes of a regular file of at most `limit` bytes; refused as CopyRegularFile refuses.
QByteArray ReadRegularFile(const QString& path, qint64 limit);
// Writes the bytes into a new file `to`, which must not exist (0600). Throws Error.
void WriteNewFile(const QString& to, const QByteArray& bytes);

// Gives the file (not a link's target) the modification time.
void SetModified(const QString& path, const QDateTime& time);

// Puts `from` in the place of `to` by a rename over it, in one step where the system allows. Where a
// rename cannot replace, `to` is moved aside first and moved back when `from` cannot take its place.
// Throws Error naming both; `to` is then as it was.
void ReplaceByRename(const QString& from, const QString& to);
// Renames a file, folder or link (the link itself) to a name where nothing is. Throws Error.
void RenamePath(const QString& from, const QString& to);
// For tests: a rename for which `fails` is true fails as the system's would.
void SetRenameFailure(std::function<bool(const QString& from, const QString& to)> fails);

// An entry of a folder tree, its path relative to the folder.
struct TreeEntry {
  QString relative;
  FileKind kind;
  qint64 size;
  QDateTime modified;
};
// Everything below the folder, parents before what they hold, without entering a link.
QList<TreeEntry> ListTree(const QString& folder);

// Why a name from elsewhere (a server's photo name, a part of it) cannot be a file's name here: empty,
// "." or "..", a separator or NUL, or longer than the file system allows. Empty when it can.
QString FileNameProblem(const QString& name);
