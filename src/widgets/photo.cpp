/*
 * Carries a picture from the chosen file to the bytes that are stored, and from stored bytes back
 * to a picture. ReadPhoto keeps the file's own bytes beside the decoded image, so that StoredBytes
 * can pass a JPEG on without a second lossy encoding.
 */
#include "widgets/photo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include "data/error.h"
#include "data/photos.h"
#include "widgets/dialogs.h"

QString ChoosePhotoFile(QWidget* parent, const AppContext& ctx, const PhotoAlbum& album) {
  album.prepare();
  const QString chosen = ctx.dialogs->openFileName(parent, QStringLiteral("选择照片文件！"), kPhotoFilter);
  if (chosen.isEmpty()) ctx.dialogs->message(parent, QStringLiteral("没有选择照片文件！"));
  return chosen;
}

Photo ReadPhoto(const QString& file) {
  QFile source(file);
  if (!source.open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("无法读取图片文件“%1”：%2").arg(QDir::toNativeSeparators(file), source.errorString()));
  Photo photo;
  photo.bytes = source.readAll();
  QBuffer buffer(&photo.bytes);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // Asked before read(): afterwards the reader may give an empty format, and StoredBytes would
  // then encode a JPEG again.
  photo.format = reader.format();
  photo.image = reader.read();
  if (photo.image.isNull())
    throw Error(QStringLiteral("无法读取图片文件“%1”：不是可以识别的图片。").arg(QDir::toNativeSeparators(file)));
  return photo;
}

QByteArray StoredBytes(const Photo& photo) {
  if (photo.format == "jpeg") return photo.bytes;
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  photo.image.save(&out, "JPG", 92);
  return jpeg;
}

QImage PhotoImage(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  // A JPEG's bytes still carry their orientation tag, so the turn is applied at each decoding.
  reader.setAutoTransform(true);
  return reader.read();
}
