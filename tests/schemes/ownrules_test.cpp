#include "printers.h"
#include "schemes/ownrules.h"

#include <gtest/gtest.h>
#include <limits>

using namespace kordan;

TEST(OwnRules, TrackBarRange) {
    SchemeObject o(QStringLiteral("TPTrackBarVs"), QStringLiteral("PTrckBr1"));
    EXPECT_TRUE(setTrackBarPosition(o, 15));
    EXPECT_EQ(o.position(), 10);
    EXPECT_FALSE(setTrackBarPosition(o, 12));
    o.setInteger(u"SelEnd", 9);
    setTrackBarMax(o, 5);
    EXPECT_EQ(o.position(), 5);
    EXPECT_EQ(o.integer(u"SelEnd"), 5);
    setTrackBarMin(o, 8); // above Max: Min becomes Max
    EXPECT_EQ(o.integer(u"Min"), 5);
    setTrackBarMin(o, -3);
    setTrackBarMax(o, -10); // below Min: Max becomes Min
    EXPECT_EQ(o.integer(u"Max"), -3);
    EXPECT_EQ(o.position(), -3);
    EXPECT_EQ(o.integer(u"SelStart"), -3);

    setTrackBarThickness(o, 1);
    EXPECT_EQ(o.integer(u"Thickness"), 2);
    setTrackBarPadding(o, -4);
    EXPECT_EQ(o.integer(u"Padding"), 0);
}

TEST(OwnRules, TrackBarKeysAndPointer) {
    SchemeObject h(QStringLiteral("TPTrackBarVs"), QStringLiteral("h"));
    h.setPosition(5);
    SchemeObject v = h;
    v.setIdent(u"Orientation", QStringLiteral("trVertical"));
    struct Case {
        TrackBarKey key;
        qint64 horizontal, vertical;
    };
    const Case cases[] = {
        {TrackBarKey::PageUp, 3, 7}, {TrackBarKey::PageDown, 7, 3}, {TrackBarKey::End, 10, 0},
        {TrackBarKey::Home, 0, 10},  {TrackBarKey::Left, 4, 4},     {TrackBarKey::Up, 4, 6},
        {TrackBarKey::Right, 6, 6},  {TrackBarKey::Down, 6, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trackBarKeyPosition(h, c.key), c.horizontal) << int(c.key);
        EXPECT_EQ(trackBarKeyPosition(v, c.key), c.vertical) << int(c.key);
    }
    h.setPosition(10);
    EXPECT_EQ(trackBarKeyPosition(h, TrackBarKey::Right), 10);

    // 150 wide, padding 10: 13 pixels per step.
    EXPECT_EQ(trackBarPositionAt(h, 10, 0), 0);
    EXPECT_EQ(trackBarPositionAt(h, 75, 0), 5);
    EXPECT_EQ(trackBarPositionAt(h, 140, 0), 10);
    EXPECT_EQ(trackBarPositionAt(h, 500, 0), 10);
    EXPECT_EQ(trackBarPositionAt(h, -40, 0), 0);
    v.setHeight(150);
    EXPECT_EQ(trackBarPositionAt(v, 0, 10), 10); // the top end is Max
    EXPECT_EQ(trackBarPositionAt(v, 0, 140), 0);
}

TEST(OwnRules, ProgressCylinder) {
    SchemeObject o(QStringLiteral("TProgressCyl"), QStringLiteral("Pb1"));
    setProgressMax(o, 200);
    EXPECT_FALSE(setProgressPosition(o, 50, 150).done);
    EXPECT_EQ(progressPercent(o), 25);
    EXPECT_EQ(progressText(o), QStringLiteral("25%"));

    ProgressChange c = setProgressPosition(o, 200, 150);
    EXPECT_TRUE(c.repaint);
    EXPECT_TRUE(c.done);
    EXPECT_EQ(progressText(o), QStringLiteral("100%"));
    c = setProgressPosition(o, 250, 150); // clamped to 200: nothing changes, no second event
    EXPECT_FALSE(c.repaint);
    EXPECT_FALSE(c.done);
    EXPECT_EQ(o.position(), 200);
    o.setString(u"TextDone", QStringLiteral("Готово"));
    EXPECT_EQ(progressText(o), QStringLiteral("Готово"));
    o.setBoolean(u"ShowText", false);
    EXPECT_EQ(progressText(o), QString());

    setProgressMin(o, 200); // equal to Max: Max - 1
    EXPECT_EQ(o.integer(u"Min"), 199);
    setProgressMin(o, 300); // above Max: ignored
    EXPECT_EQ(o.integer(u"Min"), 199);
    setProgressMax(o, 199); // equal to Min: Min + 1
    EXPECT_EQ(o.integer(u"Max"), 200);
    setProgressMax(o, 100); // below Min: ignored
    EXPECT_EQ(o.integer(u"Max"), 200);
    setProgressMin(o, 0);
    setProgressMax(o, 50); // the position moves to the nearer end
    EXPECT_EQ(o.position(), 50);
}

TEST(OwnRules, OrImageRangesAndExclusions) {
    SchemeObject o(QStringLiteral("TOrImage"), QStringLiteral("Img1"));
    EXPECT_EQ(setOrImageEffect(o, u"PicBrightness", 300, 100), 255);
    EXPECT_EQ(o.integer(u"PicBrightness"), 255);
    EXPECT_EQ(setOrImageEffect(o, u"PicBrightness", -300, 100), -255);
    EXPECT_EQ(setOrImageEffect(o, u"PicContrast", -999, 100), -255);
    EXPECT_EQ(setOrImageEffect(o, u"PicLightness", 999, 100), 255);
    EXPECT_EQ(setOrImageEffect(o, u"PicSplitlight", 11, 100), 10);
    EXPECT_EQ(setOrImageEffect(o, u"PicGaussianBlur", 60, 100), 50);
    EXPECT_EQ(setOrImageEffect(o, u"PicMosaic", 500, 120), 120);

    setOrImageEffect(o, u"PicPosterize", 64, 100);
    setOrImageEffect(o, u"PicSolorize", 100, 100);
    EXPECT_EQ(o.integer(u"PicPosterize"), 0);
    EXPECT_EQ(o.integer(u"PicSolorize"), 100);
    setOrImageEffect(o, u"PicPosterize", 8, 100);
    EXPECT_EQ(o.integer(u"PicSolorize"), 0);

    // The neighbourhood effects exclude each other.
    setOrImageEffect(o, u"PicEmboss", 1, 100);
    EXPECT_EQ(o.integer(u"PicMosaic"), 0);
    EXPECT_EQ(o.integer(u"PicGaussianBlur"), 0);
    setOrImageEffect(o, u"PicSplitBlur", 5, 100);
    EXPECT_FALSE(o.boolean(u"PicEmboss"));
    EXPECT_EQ(o.integer(u"PicSplitBlur"), 5);
}

TEST(OwnRules, OrImagePixelStage) {
    auto pixel = [](int r, int g, int b, const OrImageSettings& s) {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setPixel(0, 0, qRgb(r, g, b));
        applyOrImagePixelStage(img, s);
        const QRgb p = img.pixel(0, 0);
        return std::array<int, 3>{qRed(p), qGreen(p), qBlue(p)};
    };
    using A = std::array<int, 3>;
    OrImageSettings s;
    EXPECT_EQ(pixel(10, 128, 250, s), (A{10, 128, 250}));
    s.brightness = 255;
    EXPECT_EQ(pixel(10, 128, 250, s), (A{255, 255, 255}));
    s = {};
    s.brightness = -20;
    EXPECT_EQ(pixel(10, 128, 250, s), (A{0, 108, 230}));
    s = {};
    s.posterize = 64; // round(c / 64) * 64
    EXPECT_EQ(pixel(31, 33, 250, s), (A{0, 64, 255}));
    EXPECT_EQ(pixel(32, 96, 0, s), (A{0, 128, 0})); // halves to even
    s = {};
    s.solarize = 100; // mean above 155 inverts
    EXPECT_EQ(pixel(200, 200, 200, s), (A{55, 55, 55}));
    EXPECT_EQ(pixel(150, 150, 150, s), (A{150, 150, 150}));
    s.posterize = 64; // posterize wins over solarize
    EXPECT_EQ(pixel(200, 200, 200, s), (A{192, 192, 192}));
    s = {};
    s.contrast = 255; // |127 - c| added above the middle, taken away below
    EXPECT_EQ(pixel(100, 127, 200, s), (A{73, 127, 255}));
    s = {};
    s.lightness = 255; // every term is taken from the channel as it came in
    s.darkness = 255;  // and the sum clamped once: c + (255 - c) - c
    EXPECT_EQ(pixel(100, 0, 200, s), (A{155, 255, 55}));
    s.brightness = -100; // a negative sum on the way does not lose the rest
    EXPECT_EQ(pixel(100, 0, 200, s), (A{55, 155, 0}));
    s = {};
    s.grayScale = true;
    s.saturation = 100; // ignored with gray scale
    EXPECT_EQ(pixel(100, 200, 50, s), (A{154, 154, 154}));
    s = {};
    s.saturation = -255; // no colour left: the mean
    EXPECT_EQ(pixel(90, 120, 150, s), (A{120, 120, 120}));
    s = {};
    s.splitLight = 1;
    s.invert = true;
    EXPECT_EQ(pixel(0, 255, 128, s), (A{255, 0, 255 - 181}));
}

TEST(OwnRules, OrImageEffectsKeepTheSourceAndSize) {
    QImage src(8, 6, QImage::Format_RGB32);
    src.fill(qRgb(100, 150, 200));
    auto everyPixel = [](const QImage& img, auto&& check) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                check(img.pixel(x, y), x, y);
    };
    // A blurred even picture stays even; then inverted.
    OrImageSettings s;
    s.gaussianBlur = 2;
    s.invert = true;
    QImage out = applyOrImageEffects(src, s);
    ASSERT_EQ(out.size(), QSize(8, 6));
    everyPixel(out, [](QRgb p, int x, int y) { EXPECT_EQ(p, qRgb(155, 105, 55)) << x << "," << y; });

    // Noise of 20 moves each channel by at most 10 before the inversion.
    s.colorNoise = 20;
    out = applyOrImageEffects(src, s);
    ASSERT_EQ(out.size(), QSize(8, 6));
    EXPECT_EQ(src.pixel(0, 0), qRgb(100, 150, 200));
    everyPixel(out, [](QRgb p, int x, int y) {
        EXPECT_NEAR(qRed(p), 155, 10) << x << "," << y;
        EXPECT_NEAR(qGreen(p), 105, 10) << x << "," << y;
        EXPECT_NEAR(qBlue(p), 55, 10) << x << "," << y;
    });
    EXPECT_NE(out.pixel(0, 0), qRgb(155, 105, 55)); // some noise is there
    EXPECT_EQ(applyOrImageEffects(src, s), out);    // and does not flicker

    // One neighbourhood effect at most: emboss wins over mosaic. On an even
    // grey 100 the upper rows become (100 + 255 - 100) / 2 = 127, the last
    // row (100 + 255 - 127) / 2 = 114.
    QImage grey(8, 6, QImage::Format_RGB32);
    grey.fill(qRgb(100, 100, 100));
    s = {};
    s.emboss = true;
    s.mosaic = 3;
    out = applyOrImageEffects(grey, s);
    ASSERT_EQ(out.size(), QSize(8, 6));
    EXPECT_EQ(out.pixel(3, 0), qRgb(127, 127, 127));
    EXPECT_EQ(out.pixel(3, 4), qRgb(127, 127, 127));
    EXPECT_EQ(out.pixel(3, 5), qRgb(114, 114, 114));
    EXPECT_TRUE(applyOrImageEffects(QImage(), s).isNull());
}

TEST(OwnRules, OrImageValuesOfADamagedFileStayInRange) {
    SchemeObject o(QStringLiteral("TOrImage"), QStringLiteral("Img1"));
    const qint64 huge = std::numeric_limits<qint64>::max();
    for (const char16_t* p : {u"PicGaussianBlur", u"PicSplitlight", u"PicContrast", u"PicSaturation",
                              u"PicColorNoise", u"PicMonoNoise", u"PicAntiAlias", u"PicTile"})
        o.setInteger(p, huge);
    const OrImageSettings s = OrImageSettings::of(o);
    EXPECT_EQ(s.gaussianBlur, 50);
    EXPECT_EQ(s.splitLight, 10);
    EXPECT_EQ(s.colorNoise, 255);
    EXPECT_EQ(s.antiAlias, 255);
    QImage src(4, 4, QImage::Format_RGB32);
    src.fill(qRgb(10, 128, 250));
    EXPECT_EQ(applyOrImageEffects(src, s).size(), src.size()); // no runaway rebuild, no overflow
}

TEST(OwnRules, OrImageEmbossWorksOnTheBytesOfA24BitPicture) {
    // Two rows of one pixel each: bytes (r, g, b). Each byte of the upper row
    // meets the complement of the byte two further along the row below (one
    // or none at the end); then the last row meets the new upper row.
    QImage src(1, 2, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(100, 100, 100));
    src.setPixel(0, 1, qRgb(0, 50, 200));
    OrImageSettings s;
    s.emboss = true;
    const QImage out = applyOrImageEffects(src, s);
    // upper: (100 + 255 - 200) / 2 = 77, (100 + 255 - 200) / 2 = 77, (100 + 255 - 200) / 2 = 77
    EXPECT_EQ(out.pixel(0, 0), qRgb(77, 77, 77));
    // lower against the new upper: (0 + 178) / 2, (50 + 178) / 2, (200 + 178) / 2
    EXPECT_EQ(out.pixel(0, 1), qRgb(89, 114, 189));
}

TEST(OwnRules, TrackBarValuesOfADamagedFileDoNotOverflow) {
    SchemeObject o(QStringLiteral("TPTrackBarVs"), QStringLiteral("PTrckBr1"));
    const qint64 huge = std::numeric_limits<qint64>::max();
    o.setInteger(u"Min", -huge);
    o.setInteger(u"Max", huge);
    o.setInteger(u"Position", huge);
    o.setInteger(u"LineSize", huge);
    EXPECT_EQ(trackBarKeyPosition(o, TrackBarKey::Right), 1000000000);
    EXPECT_EQ(trackBarKeyPosition(o, TrackBarKey::Left), 0);
    EXPECT_EQ(trackBarClamped(o, -huge), -1000000000);
}

TEST(OwnRules, ProgressReadsDamagedValuesAsAnEmptyOrFullBar) {
    SchemeObject o(QStringLiteral("TProgressCyl"), QStringLiteral("Pb1"));
    o.setInteger(u"Max", 100);
    o.setInteger(u"BorderWidth", -50); // drawn as no border, not a wider bar
    o.setPosition(500);                // outside the range: the nearer end
    EXPECT_EQ(progressPercent(o), 100);
    EXPECT_EQ(progressFilledLength(o, 150), 150);
    o.setInteger(u"Max", 0); // an empty range: an empty bar
    EXPECT_EQ(progressPercent(o), 0);
    EXPECT_EQ(progressFilledLength(o, 150), 0);
    for (const char* v : {"pbVertical", "pcVertical", "PCVERTICAL"}) {
        o.setIdent(u"Orientation", QString::fromLatin1(v));
        EXPECT_TRUE(progressVertical(o)) << v;
    }
    o.setIdent(u"Orientation", QStringLiteral("pbHorizontal"));
    EXPECT_FALSE(progressVertical(o));
}
