/*
 * Converts between picture property data, picture files and Qt images. Property data is one length
 * byte, the graphic's class name, then its stream. payload strips the name, pictureDataFile also
 * strips a matching 32-bit little-endian length, and makePictureData builds the reverse, adding
 * that length only where hasLengthPrefix says so. The format comes from the class name when it is
 * known, otherwise from the stream's first bytes. Decoding and encoding go through QImage with an
 * explicit format name, and metafiles are never decoded.
 */
#include "model/schemes/picture.h"

#include <QBuffer>
#include <QtEndian>

namespace kordan {
namespace {

// Only these three formats get a 32-bit length in front of the file when data is built; icon and
// PNG streams are the bare file.
bool hasLengthPrefix(PictureFormat f) {
    return f == PictureFormat::Bitmap || f == PictureFormat::Jpeg || f == PictureFormat::Metafile;
}

const char* className(PictureFormat f) {
    switch (f) {
    case PictureFormat::Jpeg:
        return "TJPEGImage";
    case PictureFormat::Metafile:
        return "TMetafile";
    case PictureFormat::Bitmap:
        return "TBitmap";
    case PictureFormat::Icon:
        return "TIcon";
    case PictureFormat::Png:
        return "TPngImage";
    case PictureFormat::None:
        break;
    }
    // None gives an empty name, so makePictureData writes a zero length byte followed by the bare
    // file.
    return "";
}

// The stream after the class name.
QByteArray payload(const QByteArray& data) {
    if (data.isEmpty()) return QByteArray();
    // The first byte is the name's length n; for "\x07TBitmap…" the stream starts at byte 8.
    const int n = uchar(data[0]);
    // Data too short to hold the whole name yields an empty stream rather than a partial one.
    if (1 + n > data.size()) return QByteArray();
    return data.mid(1 + n);
}

} // namespace

QString pictureExtension(PictureFormat f) {
    switch (f) {
    case PictureFormat::Jpeg:
        return QStringLiteral(".jpg");
    case PictureFormat::Metafile:
        return QStringLiteral(".wmf");
    case PictureFormat::Bitmap:
        return QStringLiteral(".bmp");
    case PictureFormat::Icon:
        return QStringLiteral(".ico");
    case PictureFormat::Png:
    // PNG has no extension here and returns empty, like None.
    case PictureFormat::None:
        break;
    }
    return QString();
}

PictureFormat pictureFormatFromCode(qint64 code) {
    // Codes 1 to 4 map straight onto the enum values; 5 (PNG) and any other code give None.
    if (code >= 1 && code <= 4) return PictureFormat(code);
    return PictureFormat::None;
}

PictureFormat sniffPictureFile(const QByteArray& f) {
    if (f.startsWith("BM")) return PictureFormat::Bitmap;
    if (f.startsWith("\xFF\xD8")) return PictureFormat::Jpeg;
    if (f.startsWith("\x89PNG")) return PictureFormat::Png;
    if (f.startsWith(QByteArray("\x00\x00\x01\x00", 4))) return PictureFormat::Icon;
    // Four metafile signatures are tried, the last one at byte 40 rather than at the start.
    if (f.startsWith("\xD7\xCD\xC6\x9A") || f.startsWith(QByteArray("\x01\x00\x09\x00", 4)) ||
        f.startsWith(QByteArray("\x02\x00\x09\x00", 4)) || f.mid(40, 4) == " EMF")
        return PictureFormat::Metafile;
    return PictureFormat::None;
}

QString pictureDataClass(const QByteArray& data) {
    if (data.isEmpty()) return QString();
    const int n = uchar(data[0]);
    // mid clamps to the data's end, so a truncated name gives whatever bytes remain.
    return QString::fromLatin1(data.mid(1, n));
}

PictureFormat pictureDataFormat(const QByteArray& data) {
    const QString c = pictureDataClass(data);
    if (c == u"TBitmap") return PictureFormat::Bitmap;
    if (c == u"TJPEGImage") return PictureFormat::Jpeg;
    if (c == u"TIcon") return PictureFormat::Icon;
    if (c == u"TMetafile") return PictureFormat::Metafile;
    if (c == u"TPngImage" || c == u"TPNGObject" || c == u"TPNGGraphic") return PictureFormat::Png;
    // An unknown graphic class: look at the stream itself.
    QByteArray p = payload(data);
    PictureFormat f = sniffPictureFile(p);
    // An unrecognised stream may carry a length prefix, so it is sniffed again past its first four
    // bytes.
    if (f == PictureFormat::None && p.size() > 4) f = sniffPictureFile(p.mid(4));
    return f;
}

QByteArray pictureDataFile(const QByteArray& data) {
    QByteArray p = payload(data);
    // A 32-bit length in front that matches the rest is the length prefix.
    if (p.size() >= 4) {
        const quint32 len = qFromLittleEndian<quint32>(p.constData());
        // The prefix is dropped only when its value equals the remaining size and the stream is
        // not itself a recognised file; a 20-byte stream starting with 16 gives back its last 16
        // bytes.
        if (len == quint32(p.size() - 4) && sniffPictureFile(p) == PictureFormat::None) return p.mid(4);
    }
    return p;
}

QByteArray makePictureData(PictureFormat format, const QByteArray& file) {
    const QByteArray cls = className(format);
    QByteArray out;
    // The reserve counts four prefix bytes even for formats that get none.
    out.reserve(1 + cls.size() + 4 + file.size());
    // The name length is kept in a single byte.
    out.append(char(cls.size()));
    out.append(cls);
    if (hasLengthPrefix(format)) {
        char len[4];
        qToLittleEndian<quint32>(quint32(file.size()), len);
        out.append(len, 4);
    }
    out.append(file);
    return out;
}

QImage decodePictureFile(const QByteArray& file) {
    QImage img;
    // The format is sniffed from the bytes, not taken from the caller; metafiles and unknown data
    // leave the image null.
    switch (sniffPictureFile(file)) {
    case PictureFormat::Bitmap:
        img.loadFromData(file, "BMP");
        break;
    case PictureFormat::Jpeg:
        img.loadFromData(file, "JPEG");
        break;
    case PictureFormat::Png:
        img.loadFromData(file, "PNG");
        break;
    case PictureFormat::Icon:
        img.loadFromData(file, "ICO");
        break;
    case PictureFormat::Metafile:
    case PictureFormat::None:
        break;
    }
    return img;
}

QImage decodePictureData(const QByteArray& data) {
    return decodePictureFile(pictureDataFile(data));
}

QByteArray encodePictureFile(const QImage& image, PictureFormat format) {
    // Bitmap, Metafile and None all encode as BMP.
    const char* fmt = "BMP";
    if (format == PictureFormat::Jpeg) fmt = "JPEG";
    if (format == PictureFormat::Png) fmt = "PNG";
    if (format == PictureFormat::Icon) fmt = "ICO";
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // If the requested format cannot be written, the buffer is emptied and rewound and a bitmap
    // written instead; a failed bitmap save is not retried.
    if (!image.save(&buf, fmt) && format != PictureFormat::Bitmap) {
        out.clear();
        buf.seek(0);
        image.save(&buf, "BMP");
    }
    return out;
}

} // namespace kordan
