#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "widgets/context.h"

class PhotoAlbum;
class QWidget;

// A picture file as it was read: its bytes, the format they are in, and the picture.
struct Photo {
  QByteArray bytes;
  QByteArray format;
  QImage image;
};

// The filter of the picture dialogs.
inline const QString kPhotoFilter = QStringLiteral(
    "全部 (*.jpg *.jpeg *.bmp *.png);;JPEG 图像文件 (*.jpg);;JPEG 图像文件 (*.jpeg);;位图 (*.bmp);;PNG 图像文件 (*.png)");

// Makes the folder the album's photos go to, then asks for the picture file; when the user cancels,
// says "没有选择照片文件！" and gives an empty name. Throws Error when the folder cannot be made.
QString ChoosePhotoFile(QWidget* parent, const AppContext& ctx, const PhotoAlbum& album);

// Reads a picture file; throws Error naming it when it cannot be read or is no picture.
Photo ReadPhoto(const QString& file);

// The bytes a photo is stored with (under a ".jpg" name): a JPEG as it was taken, any other picture
// converted to JPEG.
QByteArray StoredBytes(const Photo& photo);

// A stored photo as a picture, turned as its camera says; null when the bytes are no picture.
QImage PhotoImage(const QByteArray& bytes);
