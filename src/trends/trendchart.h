#pragma once
// A chart object as the trend code sees it: its settings read from the
// object's properties (with the defaults a chart has when they are not
// stored), its series as the nested series objects describe them, and the
// points and axis state it gains while the program runs, which are never
// stored.
#include "model/schemes/objecttext.h"
#include "trends/trendbuffer.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kordan {

class SchemeObject;

enum class SeriesStyle { Line = 0, Area = 1, Bar = 2, Point = 3, FastLine = 4 };
// "TLineSeries" ... "TFastLineSeries"; a class of no known style reads as a line.
QString seriesClassName(SeriesStyle s);
SeriesStyle seriesStyleOf(QStringView className);
bool isSeriesClass(QStringView className);
bool isChartClass(QStringView className); // TChart or TChartTimer
bool isTrendClass(QStringView className); // TChartTimer

// One series as drawn: from its nested object.
struct ChartSeriesInfo {
    QString title;
    SeriesStyle style = SeriesStyle::Line;
    qint32 color = 0; // colour value as stored (names resolved); the palette's when not stored
    bool active = true;
};
// The series of a chart in order (nested objects of a series class).
std::vector<ChartSeriesInfo> chartSeries(const SchemeObject& chart);
// Positions of the series objects among the chart's nested objects.
std::vector<int> seriesChildren(const SchemeObject& chart);
// The default colour of the i-th series (0-based): the chart palette.
qint32 paletteColor(int i);
// A series object of the style to add to the chart, named "SeriesN" with the
// first N from its position that no nested object has taken.
TextObject newSeriesObject(const SchemeObject& chart, SeriesStyle style);

enum class TrendMask { Hour = 0, Minutes = 1, Secs = 2 };

// The sampling settings of a moving trend.
struct TrendSettings {
    QStringList peremens;
    QStringList legends;
    int interval = 1000;
    QString timeFormat = QStringLiteral("hh:nn:ss");
    int dinaGrafika = 10;
    TrendMask mask = TrendMask::Secs;
    int delitel = 0;
    qint64 maxCount = 10000;
    int periodVal = 1;
    int periodType = 0;
    bool useArrays = false;
    bool saveOldArchToMem = false;

    static TrendSettings of(const SchemeObject& chart);
    // Points in view and in an array picture: at least 1.
    int pointsInView() const { return dinaGrafika < 1 ? 1 : dinaGrafika; }
};

enum class LegendAlignment { Left, Right, Top, Bottom };
// Which axes the mouse may drag ("AllowPanning").
enum class Panning { None, Horizontal, Vertical, Both };

// The chart's axes, legend, 3D view and mouse settings as stored, with the
// chart's defaults where nothing is stored.
struct ChartLook {
    bool leftAutomatic = true, leftAutoMax = true, leftAutoMin = true;
    double leftMin = 0, leftMax = 0;
    bool bottomAutomatic = true;
    double bottomMin = 0, bottomMax = 0;
    bool legend = true;
    LegendAlignment legendAlignment = LegendAlignment::Right;
    bool view3D = true;
    bool view3DWalls = true;
    int depthPercent = 15; // "Chart3DPercent": the depth as a share of the plot
    bool allowZoom = true;
    Panning panning = Panning::Both;

    static ChartLook of(const SchemeObject& chart);
};

// Run-time state of a chart: its points, the bottom axis as sampling moved
// it, and zoom and scroll of the script commands.
class TrendChart {
public:
    std::vector<TrendBuffer> series;
    TrendBuffer& points(int i) {
        if (i >= int(series.size())) series.resize(size_t(i + 1));
        return series[size_t(i)];
    }
    qsizetype pointCount(int i) const { return i < int(series.size()) ? series[size_t(i)].size() : 0; }

    // Bottom axis set by sampling; unset: the stored axis.
    std::optional<std::pair<double, double>> bottom;
    // Zoom and scroll, of the script commands and the mouse, per axis
    // relative to the range the axis would show unzoomed: the shown span is
    // that range's span / zoom, its middle moved by scroll spans. Kept so,
    // a zoomed trend goes on moving and a zoomed automatic axis follows its
    // values.
    struct AxisZoom {
        double zoom = 1;
        double scroll = 0;
        bool operator==(const AxisZoom&) const = default;
    };
    AxisZoom zoomX, zoomY;
    bool zoomed() const { return zoomX != AxisZoom{} || zoomY != AxisZoom{}; }
    void undoZoom() { zoomX = zoomY = AxisZoom{}; }
    // Both axes enlarged by factor f (2 shows half the span).
    void zoomBy(double f);
    // An axis now shown from shownLo to shownHi comes to show lo..hi.
    void zoomAxis(bool horizontal, double shownLo, double shownHi, double lo, double hi);
    // Moves an axis by a fraction of its shown span (positive: towards larger values).
    void scrollBy(bool horizontal, double fraction);
    // The range shown for an unzoomed range lo..hi.
    static std::pair<double, double> shown(const AxisZoom& z, double lo, double hi);
    int lastMinute = 100; // minute of the last minute label, 100 none
    QString arrayLabel;   // label of the last point of an array picture

    void clearPoints();
    // The view repaints on this, at most once per sampling tick.
    std::function<void()> changed;
    void notify() const {
        if (changed) changed();
    }
};

// The run-time state of a chart object, made on first use; copies of the
// object (the undo history) share it, so an undone edit keeps the points.
TrendChart& trendOf(const SchemeObject& chart);

} // namespace kordan
