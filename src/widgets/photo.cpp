#include "widgets/photo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>

#include "data/error.h"
#include "widgets/dialogs.h"

QString ChoosePhotoFile(QWidget* parent, const AppContext& ctx, const QString& folder) {
  if (!QDir().mkpath(folder)) throw Error(QStringLiteral("无法创建文件夹“%1”。").arg(QDir::toNativeSeparators(folder)));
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
  photo.format = reader.format();
  photo.image = reader.read();
  if (photo.image.isNull())
    throw Error(QStringLiteral("无法读取图片文件“%1”：不是可以识别的图片。").arg(QDir::toNativeSeparators(file)));
  return photo;
}

void StorePhoto(const Photo& photo, const QString& target) {
  QSaveFile out(target);
  bool written = out.open(QIODevice::WriteOnly);
  if (written)
    written = photo.format == "jpeg" ? out.write(photo.bytes) == photo.bytes.size() : photo.image.save(&out, "JPG", 92);
  if (!written || !out.commit())
    throw Error(QStringLiteral("无法保存照片“%1”：%2").arg(QDir::toNativeSeparators(target), out.errorString()));
}
