#pragma once

// The file steps of a backup and a restore: a copy made whole beside its target and put in its place,
// a folder mirrored, file by file, without following a link.
#include <functional>
#include <optional>

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>

#include "data/files.h"

// The mark of a temporary name, beside the file or folder it is to become.
inline const QString kTemporaryMark = QStringLiteral(".新-");
// How the file helper says that the disk is full.
inline const QString kDiskFull = QStringLiteral("磁盘空间不足");

// Eight random letters and digits, for a temporary name.
QString TemporaryTag();

inline QString ShownPath(const QString& path) { return QDir::toNativeSeparators(path); }

// A temporary name beside the target, removed unless it was put in place. Inside a photo folder the
// name is short, so that a photo's long name leaves room for it.
struct Beside {
  QString name;
  bool placed = false;
  explicit Beside(const QString& target, bool shortName = false);
  ~Beside() {
    if (!placed) RemovePath(name);
  }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
  void placeAt(const QString& target) {
    ReplaceByRename(name, target);
    placed = true;
  }
};

// The copy is made whole under a temporary name, then takes the place of `to`. A photo (given with its
// time) is held to the photo limit and keeps its source's time, and its temporary name is short, so that
// a photo's long name leaves room for it.
void CopyWhole(const QString& from, const QString& to, const std::optional<QDateTime>& photoTime = std::nullopt);

struct Mirrored {
  QStringList failures;
  bool full = false;
};

// Makes `to` a copy of the folder `from` (both below `within`): every regular file of at most the photo
// limit copied (unless the copy has it already with the same size and time), the folders made, and
// whatever `to` holds besides removed, links as themselves. Links, devices, pipes and files over the
// limit in `from` are not copied, and named.
Mirrored Mirror(const QString& from, const QString& to, const QString& within, const std::function<void(int, int)>& progress);
