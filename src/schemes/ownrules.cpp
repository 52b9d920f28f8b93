/*
 * Editing and drawing rules for three object kinds, all read and written through the SchemeObject
 * property accessors. For the track bar, setters keep Position and the selection inside Min..Max,
 * and pixel and key input map to clamped positions. For the progress cylinder, setters keep the
 * range non-empty, and the fill, percentage and text follow the clamped position. For the
 * picture-effects object, setOrImageEffect clamps a value and clears the effects that cannot run
 * with it. OrImageSettings::of reads the values clamped to the same ranges, and
 * applyOrImageEffects runs at most one neighbourhood effect, then the per-pixel stage with
 * fixed-seed noise.
 */
#include "schemes/ownrules.h"

#include "common/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace kordan {

// ---------------------------------------------------------------- TPTrackBarVs

namespace {
// Ranges and steps as read from the object: values from a damaged file are
// held where sums and differences of two of them still fit an int.
constexpr qint64 kRangeLimit = 1000000000;
// Two bounded values differ by at most 2e9, which stays below the int limit of 2147483647.
qint64 bounded(const SchemeObject& o, const char16_t* prop) {
    return std::clamp(o.integer(prop), -kRangeLimit, kRangeLimit);
}
qint64 trackMin(const SchemeObject& o) {
    return bounded(o, u"Min");
}
qint64 trackMax(const SchemeObject& o) {
    // Never below trackMin: Min 10 with Max 5 reads as the range 10..10.
    return std::max(trackMin(o), bounded(o, u"Max"));
}
} // namespace

// The new Max is raised to Min if needed, then stored values above it are pulled down: with
// Position 80, setting Max to 50 stores Position 50.
void setTrackBarMax(SchemeObject& o, qint64 max) {
    max = std::max(std::clamp(max, -kRangeLimit, kRangeLimit), trackMin(o));
    o.setInteger(u"Max", max);
    for (const char16_t* p : {u"Position", u"SelStart", u"SelEnd"})
        if (o.integer(p) > max) o.setInteger(p, max);
}

void setTrackBarMin(SchemeObject& o, qint64 min) {
    // Bounded by the stored Max rather than trackMax; Position, SelStart and SelEnd below the new
    // Min are raised to it.
    min = std::min(std::clamp(min, -kRangeLimit, kRangeLimit), bounded(o, u"Max"));
    o.setInteger(u"Min", min);
    for (const char16_t* p : {u"Position", u"SelStart", u"SelEnd"})
        if (o.integer(p) < min) o.setInteger(p, min);
}

qint64 trackBarClamped(const SchemeObject& o, qint64 v) {
    return std::clamp(v, trackMin(o), trackMax(o));
}

// True when the stored position differs from the one before the write, including when the clamp
// alone moved an out-of-range stored value.
bool setTrackBarPosition(SchemeObject& o, qint64 position) {
    const qint64 old = o.position();
    const qint64 v = trackBarClamped(o, position);
    o.setPosition(v);
    return v != old;
}

void setTrackBarThickness(SchemeObject& o, qint64 v) {
    // The setters only set a floor; the readers below also cap the value at 100000.
    o.setInteger(u"Thickness", std::max<qint64>(v, 2));
}

void setTrackBarPadding(SchemeObject& o, qint64 v) {
    o.setInteger(u"Padding", std::max<qint64>(v, 0));
}

int trackBarThickness(const SchemeObject& o) {
    return int(std::clamp<qint64>(o.integer(u"Thickness"), 2, 100000));
}

int trackBarPadding(const SchemeObject& o) {
    return int(std::clamp<qint64>(o.integer(u"Padding"), 0, 100000));
}

bool trackBarVertical(const SchemeObject& o) {
    // Only "trVertical", in any case, counts as vertical; any other value, or none, is horizontal.
    return o.ident(u"Orientation").compare(u"trVertical", Qt::CaseInsensitive) == 0;
}

qint64 trackBarPositionAt(const SchemeObject& o, int x, int y) {
    // The length is the bar's extent along its axis.
    return trackBarPositionAt(o, x, y, trackBarVertical(o) ? o.height() : o.width());
}

// usable is the track length between the paddings, and s is pixels per unit. Example: width 120,
// padding 10, range 0..10 gives s = 10; x = 55 gives round(4.5) = 4 by half-even. Vertical bars
// are inverted, with max at the top, so y = 55 gives 10 - 4 = 6. An empty range or no usable
// length gives min.
qint64 trackBarPositionAt(const SchemeObject& o, int x, int y, int length) {
    const qint64 min = trackMin(o), max = trackMax(o);
    const bool vertical = trackBarVertical(o);
    const int padding = trackBarPadding(o);
    const double usable = length - 2.0 * padding;
    if (max == min || usable <= 0) return min;
    const double s = usable / double(max - min);
    const double v = vertical ? double(max) - roundHalfEven((y - padding) / s)
                              : roundHalfEven((x - padding) / s) + double(min);
    return qint64(std::clamp(v, double(min), double(max)));
}

// Starts from the clamped position. On a vertical bar, Up, PageUp and Home move toward max,
// because max is at the top. Left and Right always step down and up, whatever the orientation.
// Example: vertical, position 5, PageSize 3, PageUp gives 8. The result is clamped again.
qint64 trackBarKeyPosition(const SchemeObject& o, TrackBarKey key) {
    const qint64 min = trackMin(o), max = trackMax(o);
    const qint64 pos = std::clamp(o.position(), min, max);
    const qint64 line = bounded(o, u"LineSize"), page = bounded(o, u"PageSize");
    const bool vertical = trackBarVertical(o);
    qint64 v = pos;
    switch (key) {
    case TrackBarKey::PageUp:
        v = vertical ? pos + page : pos - page;
        break;
    case TrackBarKey::PageDown:
        v = vertical ? pos - page : pos + page;
        break;
    case TrackBarKey::End:
        v = vertical ? min : max;
        break;
    case TrackBarKey::Home:
        v = vertical ? max : min;
        break;
    case TrackBarKey::Left:
        v = pos - line;
        break;
    case TrackBarKey::Up:
        v = vertical ? pos + line : pos - line;
        break;
    case TrackBarKey::Right:
        v = pos + line;
        break;
    case TrackBarKey::Down:
        v = vertical ? pos - line : pos + line;
        break;
    }
    return std::clamp(v, min, max);
}

// ---------------------------------------------------------------- TProgressCyl

namespace {
// Uses the raw Min and Max, since the setters below keep Min below Max.
void clampProgressPosition(SchemeObject& o) {
    const qint64 min = o.integer(u"Min"), max = o.integer(u"Max");
    const qint64 pos = o.position();
    if (pos < min) o.setPosition(min);
    if (pos > max) o.setPosition(max);
}
} // namespace

// A Min above Max is ignored. A Min equal to Max becomes Max - 1, so the range never empties: with
// Max 100, setting 100 stores 99.
void setProgressMin(SchemeObject& o, qint64 min) {
    const qint64 max = o.integer(u"Max");
    if (min > max) return;
    o.setInteger(u"Min", min == max ? max - 1 : min);
    clampProgressPosition(o);
}

// A Max below Min is ignored; a Max equal to Min becomes Min + 1.
void setProgressMax(SchemeObject& o, qint64 max) {
    const qint64 min = o.integer(u"Min");
    if (max < min) return;
    o.setInteger(u"Max", max == min ? min + 1 : max);
    clampProgressPosition(o);
}

bool progressVertical(const SchemeObject& o) {
    // Either spelling of the vertical value counts.
    const QString v = o.ident(u"Orientation");
    return v.compare(u"pbVertical", Qt::CaseInsensitive) == 0 ||
           v.compare(u"pcVertical", Qt::CaseInsensitive) == 0;
}

int progressBorder(const SchemeObject& o) {
    // Held to 0..100 pixels.
    return int(std::clamp<qint64>(o.integer(u"BorderWidth"), 0, 100));
}

namespace {
// The fraction of the bar filled; a position a file holds outside the range
// counts as its nearer end, an empty range as an empty bar.
double progressFraction(const SchemeObject& o) {
    // Example: Min 0, Max 200, Position 50 gives 0.25.
    const qint64 min = o.integer(u"Min"), max = o.integer(u"Max");
    if (max <= min) return 0.0;
    return double(std::clamp(o.position(), min, max) - min) / double(max - min);
}
} // namespace

int progressPercent(const SchemeObject& o) {
    // Rounded half-even, so a fraction of 0.125 gives 12, not 13.
    return int(roundHalfEven(progressFraction(o) * 100.0));
}

int progressFilledLength(const SchemeObject& o, int length) {
    // The border is taken off both ends, never below zero: length 100, border 5 and fraction 0.25
    // give 90 * 0.25 = 22.5, which rounds to 22.
    const int inner = std::max(0, length - 2 * progressBorder(o));
    return int(roundHalfEven(inner * progressFraction(o)));
}

ProgressChange setProgressPosition(SchemeObject& o, qint64 position, int length) {
    const qint64 min = o.integer(u"Min"), max = o.integer(u"Max");
    const int oldPercent = progressPercent(o), oldFilled = progressFilledLength(o, length);
    // The upper bound max(min, max) keeps std::clamp valid even if a file holds Max below Min.
    o.setPosition(std::clamp(position, min, std::max(min, max)));
    ProgressChange c;
    // Repaint only when the percentage or the drawn fill changes, so a step too small to show
    // anything is not repainted; done needs both a visible change and the position at Max.
    c.repaint = progressPercent(o) != oldPercent || progressFilledLength(o, length) != oldFilled;
    c.done = c.repaint && o.position() == max;
    return c;
}

QString progressText(const SchemeObject& o) {
    if (!o.boolean(u"ShowText")) return QString();
    const int percent = progressPercent(o);
    const QString done = o.string(u"TextDone");
    // TextDone replaces the number only at 100 percent and only when it is not empty; otherwise
    // Text is appended, e.g. Text "%" gives "42%".
    if (percent == 100 && !done.isEmpty()) return done;
    return QString::number(percent) + o.string(u"Text");
}

// ---------------------------------------------------------------- TOrImage

namespace {

struct EffectRange {
    // The property's name; lo and hi below are the inclusive bounds its value is clamped to.
    const char16_t* prop;
    qint64 lo, hi;
};
// Used as a bound that only keeps the value within int.
constexpr qint64 kNoLimit = std::numeric_limits<int>::max();

const EffectRange kRanges[] = {
    {u"PicBrightness", -255, 255},    {u"PicContrast", -255, kNoLimit},   {u"PicLightness", -kNoLimit, 255},
    {u"PicDarkness", -kNoLimit, 255}, {u"PicSaturation", -255, kNoLimit}, {u"PicSplitlight", 0, 10},
    {u"PicPosterize", 0, kNoLimit},   {u"PicSolorize", 0, 255},           {u"PicSplitBlur", 0, 255},
    {u"PicGaussianBlur", 0, 50},      {u"PicMosaic", 0, kNoLimit},        {u"PicColorNoise", 0, 255},
    {u"PicMonoNoise", 0, 255},
};

// Case-insensitive; null for properties without a range, such as PicAntiAlias, PicTrace, PicTile
// and the booleans.
const EffectRange* rangeOf(QStringView prop) {
    for (const EffectRange& r : kRanges)
        if (prop.compare(QStringView(r.prop), Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
}

// Effects that work on a pixel's neighbours; setOrImageEffect keeps at most one of them switched
// on.
const char16_t* const kNeighbourhood[] = {u"PicEmboss",    u"PicMosaic", u"PicSplitBlur", u"PicGaussianBlur",
                                          u"PicAntiAlias", u"PicTrace",  u"PicTile"};
// PicEmboss is in both lists: it is switched on and off like a boolean and also counts as a
// neighbourhood effect.
const char16_t* const kBooleans[] = {u"PicGrayScale", u"PicInvert", u"PicEmboss"};

bool isOne(QStringView prop, const char16_t* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (prop.compare(QStringView(list[i]), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Booleans are cleared to false, all others to 0.
void clearProp(SchemeObject& o, QStringView prop) {
    if (isOne(prop, kBooleans, std::size(kBooleans)))
        o.setBoolean(prop, false);
    else
        o.setInteger(prop, 0);
}

inline int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

} // namespace

OrImageSettings OrImageSettings::of(const SchemeObject& o) {
    // Values read from a file get the ranges the setters enforce, so a stray
    // value cannot make the rebuild run away (a Gaussian blur of a million passes).
    // The effects without a range of their own are read within 0..255.
    auto i = [&](const char16_t* p) {
        const EffectRange* r = rangeOf(p);
        // A property without a range is read within 0..255.
        return int(std::clamp(o.integer(p), r ? r->lo : 0, r ? r->hi : 255));
    };
    OrImageSettings s;
    s.brightness = i(u"PicBrightness");
    s.contrast = i(u"PicContrast");
    s.lightness = i(u"PicLightness");
    s.darkness = i(u"PicDarkness");
    s.saturation = i(u"PicSaturation");
    s.splitLight = i(u"PicSplitlight");
    s.grayScale = o.boolean(u"PicGrayScale");
    s.invert = o.boolean(u"PicInvert");
    s.emboss = o.boolean(u"PicEmboss");
    s.posterize = i(u"PicPosterize");
    s.solarize = i(u"PicSolorize");
    s.colorNoise = i(u"PicColorNoise");
    s.monoNoise = i(u"PicMonoNoise");
    s.mosaic = i(u"PicMosaic");
    s.splitBlur = i(u"PicSplitBlur");
    s.gaussianBlur = i(u"PicGaussianBlur");
    s.antiAlias = i(u"PicAntiAlias");
    s.trace = i(u"PicTrace");
    s.tile = i(u"PicTile");
    return s;
}

// The Mosaic bound is the picture size, not below zero: 500 with pictureSize 64 stores 64. A
// boolean value becomes 0 or 1.
qint64 setOrImageEffect(SchemeObject& o, QStringView prop, qint64 value, int pictureSize) {
    if (const EffectRange* r = rangeOf(prop)) {
        qint64 hi = r->hi;
        if (prop.compare(u"PicMosaic", Qt::CaseInsensitive) == 0) hi = std::max(0, pictureSize);
        value = std::clamp(value, r->lo, hi);
    }
    const bool boolean = isOne(prop, kBooleans, std::size(kBooleans));
    if (boolean) value = value != 0 ? 1 : 0;
    // Only switching an effect on clears others. Posterize and solarize clear each other, and a
    // neighbourhood effect clears every other one that is on. Setting a value to zero clears
    // nothing.
    if (value != 0) {
        if (prop.compare(u"PicPosterize", Qt::CaseInsensitive) == 0) clearProp(o, u"PicSolorize");
        if (prop.compare(u"PicSolorize", Qt::CaseInsensitive) == 0) clearProp(o, u"PicPosterize");
        if (isOne(prop, kNeighbourhood, std::size(kNeighbourhood)))
            for (const char16_t* other : kNeighbourhood)
                if (prop.compare(QStringView(other), Qt::CaseInsensitive) != 0 && o.integer(other) != 0)
                    clearProp(o, other);
    }
    if (boolean)
        o.setBoolean(prop, value != 0);
    else
        o.setInteger(prop, value);
    // The value as stored after clamping.
    return value;
}

std::vector<int> orImageNoise(const OrImageSettings& s, int width, int height) {
    // Empty when neither noise is on or the size is empty.
    if ((s.colorNoise <= 0 && s.monoNoise <= 0) || width <= 0 || height <= 0) return {};
    // A fixed seed: the same settings always give the same picture, so a
    // repaint does not make the noise flicker.
    std::mt19937 gen(20011);
    // Three ints per pixel, one per channel; size_t arithmetic keeps the product from overflowing
    // int.
    std::vector<int> noise(size_t(width) * size_t(height) * 3, 0);
    for (size_t p = 0; p < noise.size(); p += 3) {
        if (s.monoNoise > 0) {
            // The mono value is shared by all three channels: monoNoise 10 gives gen() % 11 - 5,
            // which lies in -5..5. Colour noise draws each channel separately, and both noises can
            // add to the same pixel.
            const int v = int(gen() % unsigned(s.monoNoise + 1)) - s.monoNoise / 2;
            noise[p] += v;
            noise[p + 1] += v;
            noise[p + 2] += v;
        }
        if (s.colorNoise > 0)
            for (int c = 0; c < 3; ++c)
                noise[p + size_t(c)] += int(gen() % unsigned(s.colorNoise + 1)) - s.colorNoise / 2;
    }
    return noise;
}

void applyOrImagePixelStage(QImage& image, const OrImageSettings& s, const std::vector<int>* noise) {
    // The pixel loop reads scan lines as QRgb, which needs a 32-bit format.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    // Noise of any other size than three values per pixel is ignored.
    const bool withNoise = noise && noise->size() == size_t(w) * size_t(h) * 3;
    // Split light maps every channel value through the same curve; a table does it once.
    int split[256];
    // With splitLight 0 the table is the identity. Each pass maps c to round(sin(c/255 * pi/2) *
    // 255), which lifts mid values: 128 becomes 181.
    for (int v = 0; v < 256; ++v) {
        double c = v;
        for (int k = 0; k < s.splitLight; ++k)
            c = roundHalfEven(std::sin(c / 255.0 * M_PI / 2.0) * 255.0);
        split[v] = int(c);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int ch[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            // 1. posterize, or else solarize
            if (s.posterize > 0) {
                // Rounds to the nearest multiple of the step: posterize 50 and c = 130 give
                // round(2.6) * 50 = 150.
                for (int& c : ch)
                    c = clamp255(int(roundHalfEven(double(c) / s.posterize)) * s.posterize);
            } else if (s.solarize > 0) {
                // All three channels are inverted once the mean rises above 255 - solarize.
                if ((ch[0] + ch[1] + ch[2]) / 3 > 255 - s.solarize)
                    for (int& c : ch)
                        c = 255 - c;
            }
            // 2. noise, contrast, lightness, darkness and brightness, each term
            // taken from the channel as it came out of step 1, added at once
            // 3. split light
            const size_t np = (size_t(y) * size_t(w) + size_t(x)) * 3;
            for (int k = 0; k < 3; ++k) {
                const int c = ch[k];
                // Pushes the channel away from 127: contrast 255 adds 73 to c = 200, and subtracts
                // 77 from c = 50.
                qint64 contrast = qint64(s.contrast) * std::abs(127 - c) / 255;
                if (c < 128) contrast = -contrast;
                const int n = withNoise ? (*noise)[np + size_t(k)] : 0;
                // Lightness scales with the distance to white, darkness with the value itself, and
                // brightness adds flat. The sum is clamped to 0..255 before the split-light table
                // is looked up.
                const qint64 sum = qint64(c) + n + contrast + qint64(s.lightness) * (255 - c) / 255 -
                                   qint64(c) * s.darkness / 255 + s.brightness;
                ch[k] = split[std::clamp<qint64>(sum, 0, 255)];
            }
            // 4. gray scale, or else saturation
            if (s.grayScale) {
                // Weighted gray, with weights 0.3, 0.59 and 0.11.
                const int g = clamp255(int(roundHalfEven(0.3 * ch[0] + 0.59 * ch[1] + 0.11 * ch[2])));
                ch[0] = ch[1] = ch[2] = g;
            } else if (s.saturation != 0) {
                // Scales each channel's distance from the mean: saturation 255 doubles it, -255
                // removes it and gives gray.
                const int m = (ch[0] + ch[1] + ch[2]) / 3;
                for (int& c : ch)
                    c = int(
                        std::clamp<qint64>(qint64(c - m) * (qint64(s.saturation) + 255) / 255 + m, 0, 255));
            }
            // 5. invert
            if (s.invert)
                for (int& c : ch)
                    c = 255 - c;
            // Alpha is kept from the source pixel.
            line[x] = qRgba(ch[0], ch[1], ch[2], qAlpha(line[x]));
        }
    }
}

namespace {

// Works on the bytes of a 24-bit picture: each byte of a row becomes the mean
// of itself and the complement of the byte two further along the row below
// (one, or none, at the row's end); the last row against the one above it.
void emboss(QImage& img) {
    // RGB888 gives three bytes per pixel, so the pass can work on bytes directly.
    img = img.convertToFormat(QImage::Format_RGB888);
    const int h = img.height();
    const int bytes = img.width() * 3;
    auto pass = [&](uchar* row, const uchar* other) {
        for (int i = 0; i < bytes; ++i) {
            // Near the row end: for a row of 30 bytes, i = 28 and i = 29 both use j = 29.
            const int j = i + 2 < bytes ? i + 2 : (i + 1 < bytes ? i + 1 : i);
            row[i] = uchar((row[i] + (255 - other[j])) / 2);
        }
    };
    for (int y = 0; y + 1 < h; ++y)
        pass(img.scanLine(y), img.constScanLine(y + 1));
    // Run after all other rows, so the last row is compared with the row above it as already
    // changed.
    if (h > 1) pass(img.scanLine(h - 1), img.constScanLine(h - 2));
    // Back to 32-bit, which the later steps read as QRgb.
    img = img.convertToFormat(QImage::Format_ARGB32);
}

// A 3 x 3 blur whose centre weighs `strength` against the eight neighbours.
QImage splitBlur(const QImage& src, int strength) {
    QImage out = src;
    const int w = src.width(), h = src.height();
    // Each of the eight neighbours weighs strength, at least 1. Strength 3 gives a centre of 253
    // against 24; strength 255 gives a centre of 1. Border pixels repeat through the clamps.
    const int centre = std::max(1, 256 - strength);
    for (int y = 0; y < h; ++y) {
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int sum[3] = {0, 0, 0}, weight = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
                    const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(yy))[xx];
                    const int wgt = (dx == 0 && dy == 0) ? centre : std::max(1, strength);
                    sum[0] += qRed(p) * wgt;
                    sum[1] += qGreen(p) * wgt;
                    sum[2] += qBlue(p) * wgt;
                    weight += wgt;
                }
            o[x] = qRgba(sum[0] / weight, sum[1] / weight, sum[2] / weight, qAlpha(o[x]));
        }
    }
    return out;
}

QImage mosaic(const QImage& src, int block) {
    QImage out = src;
    const int w = src.width(), h = src.height();
    // Edge blocks can be smaller; n counts the pixels actually summed. qRgb makes the result
    // opaque.
    for (int by = 0; by < h; by += block)
        for (int bx = 0; bx < w; bx += block) {
            long sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = by; y < std::min(h, by + block); ++y)
                for (int x = bx; x < std::min(w, bx + block); ++x) {
                    const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    ++n;
                }
            const QRgb avg = qRgb(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
            for (int y = by; y < std::min(h, by + block); ++y)
                for (int x = bx; x < std::min(w, bx + block); ++x)
                    reinterpret_cast<QRgb*>(out.scanLine(y))[x] = avg;
        }
    return out;
}

// Outline: the brightness difference to the right and lower neighbours, dark on light.
QImage trace(const QImage& src, int level) {
    QImage out = src;
    const int w = src.width(), h = src.height();
    // A threshold of at least 1. The last column and row compare with themselves, so they can only
    // come out white unless the other neighbour differs.
    const int threshold = std::max(1, level);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = src.pixel(x, y);
            const QRgb r = src.pixel(std::min(x + 1, w - 1), y);
            const QRgb d = src.pixel(x, std::min(y + 1, h - 1));
            const int diff = std::abs(qGray(p) - qGray(r)) + std::abs(qGray(p) - qGray(d));
            reinterpret_cast<QRgb*>(out.scanLine(y))[x] =
                diff >= threshold ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    return out;
}

// The picture shrunk to 1/n and repeated n x n times.
QImage tile(const QImage& src, int n) {
    // n is held to 1..the shorter side. Example: 100 x 80 with n 4 gives a 25 x 20 copy repeated 4
    // x 4; when the size does not divide, the last repeat is cut off.
    n = std::clamp(n, 1, std::max(1, std::min(src.width(), src.height())));
    const QImage small = src.scaled(std::max(1, src.width() / n), std::max(1, src.height() / n));
    QImage out = src;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            reinterpret_cast<QRgb*>(out.scanLine(y))[x] = small.pixel(x % small.width(), y % small.height());
    return out;
}

} // namespace

// At most one neighbourhood effect runs, picked in the order of this chain, then the pixel stage.
// Gaussian blur runs gaussianBlur + 1 passes of strength 3, and anti-alias uses strength antiAlias
// * 16, capped at 255.
QImage applyOrImageEffects(const QImage& source, const OrImageSettings& s) {
    if (source.isNull()) return QImage();
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    if (s.emboss)
        emboss(img);
    else if (s.mosaic > 0)
        img = mosaic(img, s.mosaic);
    else if (s.splitBlur > 0)
        img = splitBlur(img, s.splitBlur);
    else if (s.gaussianBlur > 0)
        for (int k = 0; k <= s.gaussianBlur; ++k)
            img = splitBlur(img, 3);
    else if (s.antiAlias > 0)
        img = splitBlur(img, std::min(255, s.antiAlias * 16));
    else if (s.trace > 0)
        img = trace(img, s.trace);
    else if (s.tile > 0)
        img = tile(img, s.tile);
    // Noise is sized for the picture as it is after the neighbourhood effect.
    const std::vector<int> noise = orImageNoise(s, img.width(), img.height());
    applyOrImagePixelStage(img, s, noise.empty() ? nullptr : &noise);
    return img;
}

} // namespace kordan
