#pragma once
// Colour values as the scheme files store them: a signed 32-bit number in
// BGR order (0x00BBGGRR), system colours as 0xFF000000 + index, and the
// names the object text form writes for well-known values ("clRed").
#include <QColor>
#include <QString>
#include <optional>

namespace kordan {

constexpr qint32 kClBtnFace = qint32(0xFF00000F);
constexpr qint32 kClNone = 0x1FFFFFFF;
constexpr qint32 kClDefault = 0x20000000;

constexpr qint32 rgbColor(int r, int g, int b) {
    return qint32(r | (g << 8) | (b << 16));
}

// "clRed" -> 255; names are compared without regard to letter case.
std::optional<qint32> colorFromIdent(QStringView ident);
// 255 -> "clRed"; empty when the value has no name.
QString colorToIdent(qint32 color);
// The screen colour: system colours resolve to the classic desktop palette.
QColor colorToQColor(qint32 color);
qint32 colorFromQColor(const QColor& c);

} // namespace kordan
