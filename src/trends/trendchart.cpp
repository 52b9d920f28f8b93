/*
 * Maps chart and series classes and their stored properties to settings, with a default for each
 * missing property, and holds the zoom state of a trend chart. Per axis, a zoom of z shows 1/z of
 * the full range, and scroll shifts the shown middle by that fraction of the full range. zoomBy,
 * zoomAxis and scrollBy change this state, and shown turns it back into a visible range.
 */
#include "trends/trendchart.h"

#include "model/schemes/schemeobject.h"

#include <algorithm>
#include <cmath>

namespace kordan {
namespace {

struct StyleName {
    SeriesStyle style;
    const char16_t* name;
};
// Name lookups in both directions go through this table; a style absent here maps to the line
// series name, and an unknown class name maps to Line.
constexpr StyleName kStyles[] = {
    {SeriesStyle::Line, u"TLineSeries"},         {SeriesStyle::Area, u"TAreaSeries"},
    {SeriesStyle::Bar, u"TBarSeries"},           {SeriesStyle::Point, u"TPointSeries"},
    {SeriesStyle::FastLine, u"TFastLineSeries"},
};

bool same(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool boolOr(const SchemeObject& o, QStringView prop, bool fallback) {
    return o.has(prop) ? o.boolean(prop) : fallback;
}

double realOr(const SchemeObject& o, QStringView prop, double fallback) {
    return o.has(prop) ? o.real(prop) : fallback;
}

int intOf(const SchemeObject& o, QStringView prop, int fallback) {
    if (!o.has(prop)) return fallback;
    const qint64 v = o.integer(prop);
    // Clamps to the int range, e.g. 5000000000 becomes 2147483647.
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int(v);
}

} // namespace

QString seriesClassName(SeriesStyle s) {
    for (const StyleName& e : kStyles)
        if (e.style == s) return QString::fromUtf16(e.name);
    return QStringLiteral("TLineSeries");
}

SeriesStyle seriesStyleOf(QStringView className) {
    for (const StyleName& e : kStyles)
        if (same(className, e.name)) return e.style;
    return SeriesStyle::Line;
}

bool isSeriesClass(QStringView className) {
    // Any class name ending in "Series", in any case, counts, including names not in kStyles,
    // which then show as lines.
    return className.endsWith(u"Series", Qt::CaseInsensitive);
}

bool isChartClass(QStringView className) {
    return same(className, u"TChart") || same(className, u"TChartTimer");
}

bool isTrendClass(QStringView className) {
    return same(className, u"TChartTimer");
}

qint32 paletteColor(int i) {
    // The chart component's palette, as colour values (blue in the high byte).
    static constexpr qint32 kPalette[] = {0x0000FF, 0x008000, 0x00FFFF, 0xFF0000, 0xFFFFFF, 0x808080,
                                          0xFF00FF, 0x808000, 0x800000, 0x000080, 0x00FF00, 0x008080,
                                          0x800080, 0xC0C0C0, 0xFFFF00, 0x000000};
    // The index wraps around the 16 entries, e.g. i = 17 picks 0x008000.
    return kPalette[size_t(i) % std::size(kPalette)];
}

std::vector<int> seriesChildren(const SchemeObject& chart) {
    std::vector<int> out;
    const auto& children = chart.children();
    for (size_t k = 0; k < children.size(); ++k)
        if (isSeriesClass(children[k].className)) out.push_back(int(k));
    return out;
}

TextObject newSeriesObject(const SchemeObject& chart, SeriesStyle style) {
    QStringList names;
    for (const TextObject& c : chart.children())
        names << c.name.toLower();
    // Starts at one past the number of series and counts up past names already taken by any child,
    // compared case-insensitively through toLower; e.g. with Series1 and Series2 present and a
    // non-series child named "series3", the new series is Series4.
    int k = int(seriesChildren(chart).size()) + 1;
    while (names.contains(QStringLiteral("series%1").arg(k)))
        ++k;
    TextObject s;
    s.name = QStringLiteral("Series%1").arg(k);
    s.className = seriesClassName(style);
    return s;
}

std::vector<ChartSeriesInfo> chartSeries(const SchemeObject& chart) {
    std::vector<ChartSeriesInfo> out;
    for (int k : seriesChildren(chart)) {
        const SchemeObject s(chart.children()[size_t(k)]);
        ChartSeriesInfo info;
        info.title = s.string(u"Title");
        info.style = seriesStyleOf(s.className());
        const PropValue* c = s.value(u"SeriesColor");
        // Without SeriesColor a series takes the palette colour of its position among the series,
        // so the third series gets paletteColor(2).
        info.color = c ? s.color(u"SeriesColor") : paletteColor(int(out.size()));
        // clTeeColor: the palette's colour.
        if (info.color == 0x20000000 || info.color == 536870912) info.color = paletteColor(int(out.size()));
        info.active = boolOr(s, u"Active", true);
        out.push_back(info);
    }
    return out;
}

TrendSettings TrendSettings::of(const SchemeObject& o) {
    TrendSettings t;
    t.peremens = o.strings(u"Peremens.Strings");
    t.legends = o.strings(u"Legends.Strings");
    t.interval = intOf(o, u"Interval", 1000);
    if (o.has(u"TimeFormat")) t.timeFormat = o.string(u"TimeFormat");
    t.dinaGrafika = intOf(o, u"DinaGrafika", 10);
    // Mask defaults to MsSecs, and any name other than MsHour or MsMinutes also gives seconds.
    const QString mask = o.has(u"Mask") ? o.ident(u"Mask") : QStringLiteral("MsSecs");
    t.mask = same(mask, u"MsHour")      ? TrendMask::Hour
             : same(mask, u"MsMinutes") ? TrendMask::Minutes
                                        : TrendMask::Secs;
    t.delitel = intOf(o, u"Delitel", 0);
    t.maxCount = o.has(u"MaxCount") ? o.integer(u"MaxCount") : 10000;
    t.periodVal = intOf(o, u"Period_Val", 1);
    t.periodType = intOf(o, u"Period_Type", 0);
    t.useArrays = boolOr(o, u"Use_Arrays", false);
    t.saveOldArchToMem = boolOr(o, u"SaveOldArchToMem", false);
    return t;
}

ChartLook ChartLook::of(const SchemeObject& o) {
    ChartLook l;
    l.leftAutomatic = boolOr(o, u"LeftAxis.Automatic", true);
    l.leftAutoMax = boolOr(o, u"LeftAxis.AutomaticMaximum", true);
    l.leftAutoMin = boolOr(o, u"LeftAxis.AutomaticMinimum", true);
    l.leftMin = realOr(o, u"LeftAxis.Minimum", 0);
    l.leftMax = realOr(o, u"LeftAxis.Maximum", 0);
    l.bottomAutomatic = boolOr(o, u"BottomAxis.Automatic", true);
    l.bottomMin = realOr(o, u"BottomAxis.Minimum", 0);
    l.bottomMax = realOr(o, u"BottomAxis.Maximum", 0);
    l.legend = boolOr(o, u"Legend.Visible", true);
    if (o.has(u"Legend.Alignment")) {
        const QString a = o.ident(u"Legend.Alignment");
        l.legendAlignment = same(a, u"laLeft")     ? LegendAlignment::Left
                            : same(a, u"laTop")    ? LegendAlignment::Top
                            : same(a, u"laBottom") ? LegendAlignment::Bottom
                                                   : LegendAlignment::Right;
    }
    l.view3D = boolOr(o, u"View3D", true);
    l.view3DWalls = boolOr(o, u"View3DWalls", true);
    l.depthPercent = std::clamp(intOf(o, u"Chart3DPercent", 15), 1, 100);
    // Older charts store "AllowZoom", newer ones "Zoom.Allow".
    l.allowZoom = boolOr(o, u"AllowZoom", boolOr(o, u"Zoom.Allow", true));
    if (o.has(u"AllowPanning")) {
        const QString p = o.ident(u"AllowPanning");
        // A value of False also means no panning, and any unknown value means both directions.
        l.panning = same(p, u"pmNone") || same(p, u"False") ? Panning::None
                    : same(p, u"pmHorizontal")              ? Panning::Horizontal
                    : same(p, u"pmVertical")                ? Panning::Vertical
                                                            : Panning::Both;
    }
    return l;
}

namespace {
// Beyond these a range has no pixels left or no meaning.
constexpr double kMinZoom = 1e-6, kMaxZoom = 1e9, kMaxScroll = 1e9;
} // namespace

void TrendChart::zoomBy(double f) {
    // Non-positive, NaN and infinite factors are ignored; both axes are multiplied, e.g. f = 2
    // halves the shown span on x and on y.
    if (!(f > 0) || !std::isfinite(f)) return;
    for (AxisZoom* z : {&zoomX, &zoomY})
        z->zoom = std::clamp(z->zoom * f, kMinZoom, kMaxZoom);
}

void TrendChart::zoomAxis(bool horizontal, double shownLo, double shownHi, double lo, double hi) {
    AxisZoom& z = horizontal ? zoomX : zoomY;
    // The unzoomed span and middle, from what is shown and the zoom that shows it.
    const double span = z.zoom * (shownHi - shownLo);
    if (!(span > 0) || !(hi > lo) || !std::isfinite(span)) return;
    // The middle of the full range, recovered as the shown middle minus scroll times the full
    // span.
    const double middle = (shownLo + shownHi) / 2 - z.scroll * span;
    // The new zoom shows exactly [lo, hi], e.g. a full span of 100 with its middle at 50 and a
    // request for 20 to 30 give zoom 10 and scroll (25 - 50) / 100 = -0.25.
    z.zoom = std::clamp(span / (hi - lo), kMinZoom, kMaxZoom);
    z.scroll = std::clamp(((lo + hi) / 2 - middle) / span, -kMaxScroll, kMaxScroll);
}

void TrendChart::scrollBy(bool horizontal, double fraction) {
    AxisZoom& z = horizontal ? zoomX : zoomY;
    if (!std::isfinite(fraction)) return;
    // fraction is measured in shown spans, so at zoom 4 a fraction of 1 moves the view by one
    // shown width, a quarter of the full range.
    z.scroll = std::clamp(z.scroll + fraction / z.zoom, -kMaxScroll, kMaxScroll);
}

std::pair<double, double> TrendChart::shown(const AxisZoom& z, double lo, double hi) {
    const double span = hi - lo;
    // The inverse of zoomAxis, e.g. lo 0, hi 100, zoom 2 and scroll 0.1 show 35 to 85.
    const double middle = (lo + hi) / 2 + span * z.scroll, half = span / z.zoom / 2;
    return {middle - half, middle + half};
}

void TrendChart::clearPoints() {
    for (TrendBuffer& b : series)
        b.clear();
    arrayLabel.clear();
}

TrendChart& trendOf(const SchemeObject& chart) {
    std::shared_ptr<TrendChart>& p = chart.chartPoints();
    // The chart is created on first use and stored through the reference, so later calls for the
    // same object return this chart.
    if (!p) p = std::make_shared<TrendChart>();
    return *p;
}

} // namespace kordan
