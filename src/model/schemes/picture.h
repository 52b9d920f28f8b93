#pragma once
// Pictures of scheme objects. A picture property ("Picture.Data", "PicOn.Data",
// "PicOFF.Data") holds the graphic's class name as a length-prefixed byte string
// followed by the graphic's own stream: a bitmap, JPEG or metafile stream is
// its file preceded by its 32-bit length, an icon or PNG stream is the file
// itself. Pictures kept beside the scheme are plain files of the same formats.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kordan {

// The numbers are the format codes stored in Tag, TagOn and TagOFF.
enum class PictureFormat { None = 0, Jpeg = 1, Metafile = 2, Bitmap = 3, Icon = 4, Png = 5 };

// Picture file extension of a format code (".jpg", ".wmf", ".bmp", ".ico"); empty for others.
QString pictureExtension(PictureFormat f);
PictureFormat pictureFormatFromCode(qint64 code);
// Recognises a picture file by its first bytes.
PictureFormat sniffPictureFile(const QByteArray& file);

// Picture property data <-> (format, file bytes).
QString pictureDataClass(const QByteArray& data);
PictureFormat pictureDataFormat(const QByteArray& data);
QByteArray pictureDataFile(const QByteArray& data); // the graphic as a file would hold it
QByteArray makePictureData(PictureFormat format, const QByteArray& file);

// Decoding; a null image when the bytes are not a picture Qt can show (metafiles).
QImage decodePictureFile(const QByteArray& file);
QImage decodePictureData(const QByteArray& data);
// Encodes an image as a picture file of the given format (bitmap, JPEG, icon or PNG).
QByteArray encodePictureFile(const QImage& image, PictureFormat format);

} // namespace kordan
