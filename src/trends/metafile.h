#pragma once
// A picture as a Windows metafile (placeable WMF) or an enhanced metafile
// (EMF), each holding it as one bitmap record, for the chart commands that
// save metafiles: the viewers and office programs that read such files show
// it at the picture's size, 96 pixels to the inch.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kordan {

QByteArray metafileBytes(const QImage& image);
QByteArray enhancedMetafileBytes(const QImage& image);
// False when the picture is empty, too large for the format (32767 pixels a
// side) or the file cannot be written.
bool writeMetafile(const QImage& image, const QString& path, bool enhanced = false);

} // namespace kordan
