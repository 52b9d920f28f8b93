#pragma once
// The behaviour that lives inside the own controls, as rules over the object
// model: the range and position rules of the drawn slider (TPTrackBarVs) and
// of the cylinder progress bar (TProgressCyl), and the image effects of the
// picture with effects (TOrImage). The widgets call these, so a headless run
// and the desktop keep the same values.
#include "model/schemes/schemeobject.h"

#include <QImage>
#include <vector>

namespace kordan {

// ---- TPTrackBarVs

// Max is raised to at least Min; Position, SelStart and SelEnd are lowered to
// at most the new Max.
void setTrackBarMax(SchemeObject& o, qint64 max);
// Min is lowered to at most Max; Position, SelStart and SelEnd are raised to
// at least the new Min.
void setTrackBarMin(SchemeObject& o, qint64 min);
// Clamps to Min..Max and stores; true when the stored position changed.
bool setTrackBarPosition(SchemeObject& o, qint64 position);
// v held within Min..Max (Max taken as at least Min). Min, Max, LineSize and
// PageSize are read within +-1e9, so a damaged file cannot make sums overflow.
qint64 trackBarClamped(const SchemeObject& o, qint64 v);
// Thickness below 2 becomes 2; a negative Padding becomes 0.
void setTrackBarThickness(SchemeObject& o, qint64 v);
void setTrackBarPadding(SchemeObject& o, qint64 v);
// Thickness and Padding as drawn, whatever a file holds.
int trackBarThickness(const SchemeObject& o);
int trackBarPadding(const SchemeObject& o);
bool trackBarVertical(const SchemeObject& o);

// The position under the pointer (control pixels), clamped to Min..Max;
// length is the control's length along the track (by default the object's).
qint64 trackBarPositionAt(const SchemeObject& o, int x, int y);
qint64 trackBarPositionAt(const SchemeObject& o, int x, int y, int length);

enum class TrackBarKey { PageUp, PageDown, End, Home, Left, Up, Right, Down };
// The position a navigation key moves to, clamped.
qint64 trackBarKeyPosition(const SchemeObject& o, TrackBarKey key);

// ---- TProgressCyl

// Min equal to Max stores Max - 1, above Max is ignored; Max equal to Min
// stores Min + 1, below Min is ignored. A position outside the new range
// moves to its nearer end.
void setProgressMin(SchemeObject& o, qint64 min);
void setProgressMax(SchemeObject& o, qint64 max);

struct ProgressChange {
    bool repaint = false; // the filled length or the percentage changed
    bool done = false;    // OnProgressDone is due: repainted and Position = Max
};
// Clamps to Min..Max and stores. length is the control's length along the bar
// (width when horizontal, height when vertical).
ProgressChange setProgressPosition(SchemeObject& o, qint64 position, int length);
int progressPercent(const SchemeObject& o);
// Orientation vertical; both spellings of the value are taken, the standard
// bar's pbVertical and pcVertical.
bool progressVertical(const SchemeObject& o);
// BorderWidth as drawn (0..100, whatever a file holds).
int progressBorder(const SchemeObject& o);
int progressFilledLength(const SchemeObject& o, int length);
// The text shown (empty with ShowText off).
QString progressText(const SchemeObject& o);

// ---- TOrImage

struct OrImageSettings {
    int brightness = 0, contrast = 0, lightness = 0, darkness = 0, saturation = 0, splitLight = 0;
    bool grayScale = false, invert = false, emboss = false;
    int posterize = 0, solarize = 0, colorNoise = 0, monoNoise = 0;
    int mosaic = 0, splitBlur = 0, gaussianBlur = 0, antiAlias = 0, trace = 0, tile = 0;

    static OrImageSettings of(const SchemeObject& o);
};

// Sets one effect property ("PicBrightness" ... "PicTile"; booleans as 0/1)
// with its range and its exclusions; pictureSize bounds PicMosaic (the larger
// of the source picture's width and height). Returns the value stored.
qint64 setOrImageEffect(SchemeObject& o, QStringView prop, qint64 value, int pictureSize);

// The per-pixel stage on one picture: posterize or solarize, noise, contrast,
// lightness, darkness and brightness, split light, gray scale or saturation,
// invert. noise, when given, holds three signed values (r, g, b) per pixel,
// row by row, added channel by channel.
void applyOrImagePixelStage(QImage& image, const OrImageSettings& s, const std::vector<int>* noise = nullptr);
// The noise layer of the settings for a picture of that size (empty without noise).
std::vector<int> orImageNoise(const OrImageSettings& s, int width, int height);
// The whole chain: the neighbourhood effect (at most one), the noise layer,
// then the per-pixel stage. The result is a 32-bit RGB image.
QImage applyOrImageEffects(const QImage& source, const OrImageSettings& s);

} // namespace kordan
