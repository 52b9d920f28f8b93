#include "ui/widgets/orimage.h"

#include <QPainter>
#include <QRandomGenerator>
#include <array>
#include <cmath>

namespace kordan::ui {
namespace {

int clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The neighbourhood effects: setting one of them clears the others.
const std::array<const char16_t*, 7> kExclusive = {u"PicEmboss",       u"PicMosaic",    u"PicSplitBlur",
                                                   u"PicGaussianBlur", u"PicAntiAlias", u"PicTrace",
                                                   u"PicTile"};

void emboss(QImage& img) {
    const int h = img.height();
    const int bytes = img.width() * 3;
    auto apply = [&](uchar* row, const uchar* other) {
        for (int i = 0; i < bytes; ++i) {
            const int j = i + 2 < bytes ? i + 2 : i + 1 < bytes ? i + 1 : i;
            row[i] = uchar((row[i] + (255 - other[j])) / 2);
        }
    };
    for (int y = 0; y + 1 < h; ++y)
        apply(img.scanLine(y), img.constScanLine(y + 1));
    if (h > 1) apply(img.scanLine(h - 1), img.constScanLine(h - 2));
}

void mosaic(QImage& img, int m) {
    if (m <= 1) return;
    for (int by = 0; by < img.height(); by += m)
        for (int bx = 0; bx < img.width(); bx += m) {
            const int ey = qMin(by + m, img.height()), ex = qMin(bx + m, img.width());
            long r = 0, g = 0, b = 0, n = 0;
            for (int y = by; y < ey; ++y) {
                const uchar* s = img.constScanLine(y);
                for (int x = bx; x < ex; ++x, ++n) {
                    r += s[3 * x];
                    g += s[3 * x + 1];
                    b += s[3 * x + 2];
                }
            }
            for (int y = by; y < ey; ++y) {
                uchar* s = img.scanLine(y);
                for (int x = bx; x < ex; ++x) {
                    s[3 * x] = uchar(r / n);
                    s[3 * x + 1] = uchar(g / n);
                    s[3 * x + 2] = uchar(b / n);
                }
            }
        }
}

// Each pixel becomes the mean of the four pixels k away along the axes.
void splitBlur(QImage& img, int k) {
    if (k <= 0) return;
    const QImage src = img.copy();
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y) {
        const uchar* up = src.constScanLine(qMax(0, y - k));
        const uchar* down = src.constScanLine(qMin(h - 1, y + k));
        const uchar* mid = src.constScanLine(y);
        uchar* out = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int l = qMax(0, x - k), r = qMin(w - 1, x + k);
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] =
                    uchar((up[3 * x + c] + down[3 * x + c] + mid[3 * l + c] + mid[3 * r + c]) / 4);
        }
    }
}

void antiAlias(QImage& img, int times) {
    for (int t = 0; t < qMin(times, 10); ++t) {
        const QImage src = img.copy();
        const int w = img.width(), h = img.height();
        for (int y = 0; y < h; ++y) {
            uchar* out = img.scanLine(y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0, n = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int yy = y + dy, xx = x + dx;
                            if (yy < 0 || yy >= h || xx < 0 || xx >= w) continue;
                            sum += src.constScanLine(yy)[3 * xx + c];
                            ++n;
                        }
                    out[3 * x + c] = uchar(sum / n);
                }
        }
    }
}

// Outlines: dark where the brightness changes more than the level allows.
void trace(QImage& img, int level) {
    const QImage src = img.copy();
    const int w = img.width(), h = img.height();
    const int threshold = qMax(1, 64 - qBound(0, level, 63));
    auto lum = [&](int x, int y) {
        const uchar* s = src.constScanLine(y) + 3 * x;
        return (s[0] * 30 + s[1] * 59 + s[2] * 11) / 100;
    };
    for (int y = 0; y < h; ++y) {
        uchar* out = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int d = std::abs(lum(x, y) - lum(qMin(w - 1, x + 1), y)) +
                          std::abs(lum(x, y) - lum(x, qMin(h - 1, y + 1)));
            const uchar v = d > threshold ? 0 : 255;
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
    }
}

void tile(QImage& img, int n) {
    n = qBound(1, n, 32);
    if (n == 1) return;
    const QImage small = img.scaled(qMax(1, img.width() / n), qMax(1, img.height() / n),
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&img);
    p.drawTiledPixmap(img.rect(), QPixmap::fromImage(small));
}

} // namespace

OrImageEffects OrImageEffects::of(const SchemeObject& o) {
    OrImageEffects e;
    auto i = [&](const char16_t* p) { return int(boundI(-100000, o.integer(QStringView(p)), 100000)); };
    e.brightness = i(u"PicBrightness");
    e.contrast = i(u"PicContrast");
    e.grayScale = o.boolean(u"PicGrayScale");
    e.lightness = i(u"PicLightness");
    e.darkness = i(u"PicDarkness");
    e.saturation = i(u"PicSaturation");
    e.splitLight = i(u"PicSplitlight");
    e.invert = o.boolean(u"PicInvert");
    e.posterize = i(u"PicPosterize");
    e.solarize = i(u"PicSolorize");
    e.colorNoise = i(u"PicColorNoise");
    e.monoNoise = i(u"PicMonoNoise");
    e.emboss = o.boolean(u"PicEmboss");
    e.mosaic = i(u"PicMosaic");
    e.splitBlur = i(u"PicSplitBlur");
    e.gaussianBlur = i(u"PicGaussianBlur");
    e.antiAlias = i(u"PicAntiAlias");
    e.trace = i(u"PicTrace");
    e.tile = i(u"PicTile");
    return e;
}

QImage applyOrImageEffects(const QImage& source, const OrImageEffects& e) {
    if (source.isNull()) return source;
    QImage img = source.convertToFormat(QImage::Format_RGB888);
    // Values read from a file get the same ranges the setters enforce.
    const int splitLightTimes = qBound(0, e.splitLight, 10);
    if (e.emboss)
        emboss(img);
    else if (e.mosaic > 0)
        mosaic(img, qMin(e.mosaic, qMax(img.width(), img.height())));
    else if (e.splitBlur > 0)
        splitBlur(img, qMin(e.splitBlur, 255));
    else if (e.gaussianBlur > 0)
        for (int t = 0; t < qMin(e.gaussianBlur, 50) + 1; ++t)
            splitBlur(img, 3);
    else if (e.antiAlias > 0)
        antiAlias(img, e.antiAlias);
    else if (e.trace > 0)
        trace(img, e.trace);
    else if (e.tile > 0)
        tile(img, e.tile);

    QRandomGenerator noise(20260101); // the same picture every time it is rebuilt
    const int colorNoise = qBound(0, e.colorNoise, 255), monoNoise = qBound(0, e.monoNoise, 255);
    const int brightness = qBound(-255, e.brightness, 255);
    const int posterize = qMax(0, e.posterize);
    const int solarize = posterize > 0 ? 0 : qBound(0, e.solarize, 255);
    for (int y = 0; y < img.height(); ++y) {
        uchar* px = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x, px += 3) {
            int ch[3] = {px[0], px[1], px[2]};
            if (posterize > 0) {
                for (int& c : ch)
                    c = clamp255(int(std::lround(double(c) / posterize)) * posterize);
            } else if (solarize > 0 && (ch[0] + ch[1] + ch[2]) / 3 > 255 - solarize) {
                for (int& c : ch)
                    c = 255 - c;
            }
            int layer[3] = {0, 0, 0};
            if (colorNoise > 0)
                for (int& l : layer)
                    l += noise.bounded(-colorNoise, colorNoise + 1);
            if (monoNoise > 0) {
                const int m = noise.bounded(-monoNoise, monoNoise + 1);
                for (int& l : layer)
                    l += m;
            }
            for (int k = 0; k < 3; ++k) {
                const int c = ch[k];
                int contrast = e.contrast * std::abs(127 - c) / 255;
                if (c < 128) contrast = -contrast;
                ch[k] = clamp255(c + layer[k] + contrast + e.lightness * (255 - c) / 255 -
                                 (c * e.darkness) / 255 + brightness);
            }
            for (int t = 0; t < splitLightTimes; ++t)
                for (int& c : ch)
                    c = int(std::lround(std::sin(c / 255.0 * M_PI / 2) * 255));
            if (e.grayScale) {
                const int g = clamp255(int(std::lround(0.3 * ch[0] + 0.59 * ch[1] + 0.11 * ch[2])));
                ch[0] = ch[1] = ch[2] = g;
            } else if (e.saturation != 0) {
                const int m = (ch[0] + ch[1] + ch[2]) / 3;
                for (int& c : ch)
                    c = clamp255((c - m) * (e.saturation + 255) / 255 + m);
            }
            if (e.invert)
                for (int& c : ch)
                    c = 255 - c;
            px[0] = uchar(ch[0]);
            px[1] = uchar(ch[1]);
            px[2] = uchar(ch[2]);
        }
    }
    return img;
}

TOrImage::TOrImage(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

void TOrImage::refresh() {
    applyCommon(this, object());
    source_ = object().picture(u"Picture");
    working_ = applyOrImageEffects(source_, OrImageEffects::of(object()));
    update();
}

qint64 TOrImage::setEffect(QStringView prop, qint64 v) {
    SchemeObject& o = object();
    auto is = [&](const char16_t* name) { return prop.compare(QStringView(name), Qt::CaseInsensitive) == 0; };
    const qint64 big = std::numeric_limits<int>::max() / 2;
    if (is(u"PicBrightness"))
        v = boundI(-255, v, 255);
    else if (is(u"PicContrast") || is(u"PicSaturation"))
        v = boundI(-255, v, big);
    else if (is(u"PicLightness") || is(u"PicDarkness"))
        v = boundI(-big, v, 255);
    else if (is(u"PicSplitlight"))
        v = boundI(0, v, 10);
    else if (is(u"PicPosterize"))
        v = boundI(0, v, big);
    else if (is(u"PicSolorize") || is(u"PicSplitBlur"))
        v = boundI(0, v, 255);
    else if (is(u"PicGaussianBlur"))
        v = boundI(0, v, 50);
    else if (is(u"PicMosaic"))
        v = boundI(0, v, qMax(source_.width(), source_.height()));
    else if (is(u"PicColorNoise") || is(u"PicMonoNoise"))
        v = boundI(0, v, 255);
    else
        v = boundI(-big, v, big);

    const bool boolean = is(u"PicGrayScale") || is(u"PicInvert") || is(u"PicEmboss");
    if (boolean)
        o.setBoolean(prop, v != 0);
    else
        o.setInteger(prop, v);
    if (v != 0) {
        if (is(u"PicPosterize") && o.integer(u"PicSolorize") != 0) o.setInteger(u"PicSolorize", 0);
        if (is(u"PicSolorize") && o.integer(u"PicPosterize") != 0) o.setInteger(u"PicPosterize", 0);
        bool exclusive = false;
        for (const char16_t* p : kExclusive)
            exclusive = exclusive || is(p);
        if (exclusive)
            for (const char16_t* p : kExclusive) {
                if (is(p) || !o.has(QStringView(p))) continue;
                if (QStringView(p) == u"PicEmboss")
                    o.setBoolean(u"PicEmboss", false);
                else
                    o.setInteger(QStringView(p), 0);
            }
    }
    working_ = applyOrImageEffects(source_, OrImageEffects::of(o));
    update();
    return boolean ? (v != 0) : v;
}

void TOrImage::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    QPainter p(this);
    const QImage& img = working_.isNull() ? placeholderPicture() : working_;
    const QImage drawn = o.boolean(u"Transparent") ? transparentBitmap(img) : img;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureTarget(drawn.size(), rect(), o.boolean(u"Stretch"), false, o.boolean(u"Center")),
                drawn);
}

} // namespace kordan::ui
