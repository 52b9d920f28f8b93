#include "trends/metafile.h"

#include "common/textfile.h"

#include <QtEndian>
#include <cmath>

namespace kordan {
namespace {

class Out {
public:
    void u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void i16(int v) { u16(quint16(qint16(v))); }
    void i32(qint64 v) { u32(quint32(qint32(v))); }
    QByteArray bytes;
};

// The picture as a device-independent bitmap: its 40-byte header, then
// 24-bit rows bottom up, blue first, each padded to 4 bytes.
QByteArray dib(const QImage& img, int stride) {
    const int w = img.width(), h = img.height();
    Out o;
    o.u32(40);
    o.u32(quint32(w));
    o.u32(quint32(h));
    o.u16(1);
    o.u16(24);
    o.u32(0);
    o.u32(quint32(stride) * quint32(h));
    o.u32(3780); // 96 pixels per inch
    o.u32(3780);
    o.u32(0);
    o.u32(0);
    QByteArray row(stride, '\0');
    for (int y = h - 1; y >= 0; --y) {
        const uchar* src = img.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = char(src[3 * x + 2]);
            row[3 * x + 1] = char(src[3 * x + 1]);
            row[3 * x + 2] = char(src[3 * x]);
        }
        o.bytes.append(row);
    }
    return o.bytes;
}

} // namespace

QByteArray metafileBytes(const QImage& source) {
    if (source.isNull() || source.width() > 32767 || source.height() > 32767) return {};
    const QImage img = source.convertToFormat(QImage::Format_RGB888);
    const int w = img.width(), h = img.height();
    const int stride = (w * 3 + 3) & ~3;
    const quint32 dibBytes = 40 + quint32(stride) * quint32(h);
    // size (2 words), function, raster operation (2), colour usage, 8 coordinates, the DIB
    const quint32 stretchWords = 14 + dibBytes / 2;
    const quint32 headerWords = 9, orgWords = 5, extWords = 5, eofWords = 3;
    const quint32 totalWords = headerWords + orgWords + extWords + stretchWords + eofWords;

    Out o;
    // Placeable header: the picture's bounds at 96 pixels per inch.
    o.u32(0x9AC6CDD7);
    o.u16(0);
    o.i16(0);
    o.i16(0);
    o.i16(w);
    o.i16(h);
    o.u16(96);
    o.u32(0);
    quint16 sum = 0;
    for (int k = 0; k < 20; k += 2)
        sum ^= qFromLittleEndian<quint16>(o.bytes.constData() + k);
    o.u16(sum);
    // Metafile header.
    o.u16(1);
    o.u16(quint16(headerWords));
    o.u16(0x0300);
    o.u32(totalWords);
    o.u16(0);
    o.u32(stretchWords);
    o.u16(0);
    // Window origin and extent.
    o.u32(orgWords);
    o.u16(0x020B);
    o.i16(0);
    o.i16(0);
    o.u32(extWords);
    o.u16(0x020C);
    o.i16(h);
    o.i16(w);
    // The bitmap, stretched onto the whole window.
    o.u32(stretchWords);
    o.u16(0x0F43);
    o.u32(0x00CC0020); // SRCCOPY
    o.u16(0);          // RGB colours
    o.i16(h);
    o.i16(w);
    o.i16(0);
    o.i16(0);
    o.i16(h);
    o.i16(w);
    o.i16(0);
    o.i16(0);
    o.bytes.append(dib(img, stride));
    o.u32(eofWords);
    o.u16(0);
    return o.bytes;
}

QByteArray enhancedMetafileBytes(const QImage& source) {
    if (source.isNull() || source.width() > 32767 || source.height() > 32767) return {};
    const QImage img = source.convertToFormat(QImage::Format_RGB888);
    const int w = img.width(), h = img.height();
    const int stride = (w * 3 + 3) & ~3;
    const quint32 bits = quint32(stride) * quint32(h);
    const quint32 headerSize = 108, stretchSize = 80 + 40 + bits, eofSize = 20;
    // A reference device of 1920 x 1080 pixels at 96 pixels per inch.
    constexpr int kDeviceW = 1920, kDeviceH = 1080;
    Out o;
    // EMR_HEADER: bounds in pixels, frame in hundredths of a millimetre.
    o.u32(1);
    o.u32(headerSize);
    o.i32(0);
    o.i32(0);
    o.i32(w - 1);
    o.i32(h - 1);
    o.i32(0);
    o.i32(0);
    o.i32(std::lround(w * 2540.0 / 96));
    o.i32(std::lround(h * 2540.0 / 96));
    o.u32(0x464D4520); // " EMF"
    o.u32(0x00010000);
    o.u32(headerSize + stretchSize + eofSize);
    o.u32(3); // records
    o.u16(1); // handles: the reserved one
    o.u16(0);
    o.u32(0); // no description
    o.u32(0);
    o.u32(0); // no palette
    o.i32(kDeviceW);
    o.i32(kDeviceH);
    o.i32(std::lround(kDeviceW * 25.4 / 96));
    o.i32(std::lround(kDeviceH * 25.4 / 96));
    o.u32(0); // no pixel format, no OpenGL
    o.u32(0);
    o.u32(0);
    o.i32(std::lround(kDeviceW * 25400.0 / 96));
    o.i32(std::lround(kDeviceH * 25400.0 / 96));
    // EMR_STRETCHDIBITS: the bitmap onto the whole picture.
    o.u32(81);
    o.u32(stretchSize);
    o.i32(0);
    o.i32(0);
    o.i32(w - 1);
    o.i32(h - 1);
    o.i32(0); // destination
    o.i32(0);
    o.i32(0); // source
    o.i32(0);
    o.i32(w);
    o.i32(h);
    o.u32(80); // bitmap header, after this record's fixed part
    o.u32(40);
    o.u32(120); // bits
    o.u32(bits);
    o.u32(0);          // RGB colours
    o.u32(0x00CC0020); // SRCCOPY
    o.i32(w);
    o.i32(h);
    o.bytes.append(dib(img, stride));
    // EMR_EOF
    o.u32(14);
    o.u32(eofSize);
    o.u32(0);
    o.u32(16);
    o.u32(eofSize);
    return o.bytes;
}

bool writeMetafile(const QImage& image, const QString& path, bool enhanced) {
    const QByteArray bytes = enhanced ? enhancedMetafileBytes(image) : metafileBytes(image);
    if (bytes.isEmpty()) return false;
    return atomicWriteFile(path, bytes);
}

} // namespace kordan
