#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class Database;

// The kinds of photos, each a folder of the program folder: persons' (zp), household events' (hszp),
// person events' (rszp).
inline const QStringList kPhotoKinds = {QStringLiteral("zp"), QStringLiteral("hszp"), QStringLiteral("rszp")};

// The photos of one person ("zp", owner its 人号) or one event ("hszp" for a household event, "rszp"
// for a person event, owner the event table's name and the event's 编号 as "户事_走访/5"). On the
// file's engine they are the picture files of the folder kind/owner in the program folder; on a server
// they are rows of the village's table 照片 under the same names, so that every PC sees them and they
// are kept with the records. There a photo replaced or removed is kept in 照片旧版.
class PhotoAlbum {
 public:
  PhotoAlbum(Database& db, const QString& programDir, const QString& kind, const QString& owner);

  // True when the album has been started: its folder made, or on a server a photo stored.
  bool exists() const;
  // Makes the folder a photo goes to; nothing on a server. Throws Error when it cannot be made.
  void prepare() const;
  // The names of the pictures (.jpg, .jpeg, .bmp), in name order regardless of Latin case.
  QStringList names() const;
  // A photo's bytes; empty when there is none of the name. Throws Error when it cannot be read.
  QByteArray read(const QString& name) const;
  // Stores the photo whole or not at all, in place of one of the same name. Throws Error naming it.
  void write(const QString& name, const QByteArray& bytes) const;
  // Removes the photo. Throws Error naming it when it cannot.
  void remove(const QString& name) const;
  // True when the file is a photo of this album already (only files in its folder are).
  bool holds(const QString& file) const;
  // The photo's name as messages give it: the file's path, or on a server kind/owner/name.
  QString shown(const QString& name) const;

 private:
  bool inFolder() const;
  QString path(const QString& name) const;
  void keepOld(const QString& name) const;

  Database& db_;
  QString folder_, kind_, owner_;
};

// A photo kept on a server, as its listing gives it.
struct StoredPhoto {
  QString kind, owner, name;
  qint64 size;
  QDateTime written;
};
// Every photo of the village on a server, in the order of kind, owner and name.
QList<StoredPhoto> ServerPhotos(Database& db);

// The statements that make a village's photo tables on a server (who reads them: see provisioning).
QStringList PhotoTableStatements();
