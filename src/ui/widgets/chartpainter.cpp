/*
 * Turns a chart object and its run-time points into pixels. makeView gathers the object, its point
 * buffers, its series settings and its look; geometryOf then fixes the x range, finds the y range
 * from the points visible in that x range, applies each axis's zoom, and takes the title, legend
 * and axis-label room out of the bounds to leave the plot rectangle. paintChart draws everything
 * with that geometry, and chartGeometry repeats the same computation without drawing, so mouse
 * code maps pixels to values through the very rectangle that was painted. renderChart paints into
 * a fresh image.
 */
#include "ui/widgets/chartpainter.h"

#include "common/datetime.h"
#include "model/schemes/colors.h"
#include "model/schemes/schemeobject.h"
#include "trends/trendchart.h"
#include "ui/widgets/objectwidget.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace kordan::ui {
namespace {

// Pixels kept for the colour sample at the start of each legend line; the title text starts after
// it.
constexpr int kLegendSample = 18;

// Built fresh for each paint or geometry query; it holds references to the chart and its points,
// so it must not outlive that call. timeFormat is filled only when trend is true.
struct View {
    const SchemeObject& chart;
    const TrendChart& tc;
    std::vector<ChartSeriesInfo> series;
    ChartLook look;
    bool trend = false;
    QString timeFormat;
};

// First and last index of a buffer inside x range [lo, hi].
bool visibleRange(const TrendBuffer& b, double lo, double hi, qsizetype& from, qsizetype& to) {
    // The code treats index k as lying at x = firstX + k. Example: firstX 100, 50 points, range
    // [120.5, 200]: from = ceil(20.5) = 21, to = min(49, floor(100)) = 49.
    if (b.isEmpty()) return false;
    const double first = double(b.firstX());
    // Clamping keeps both indices inside the buffer when the range starts before the first point
    // or ends after the last.
    from = qsizetype(std::max(0.0, std::ceil(lo - first)));
    to = qsizetype(std::min(double(b.size() - 1), std::floor(hi - first)));
    // False when the whole range lies before or after the points.
    return from <= to;
}

// Order of precedence: a trend's own bottom range, then fixed limits from the look, then the span
// of every non-empty buffer, including series marked inactive.
std::pair<double, double> xRange(const View& v) {
    if (v.trend && v.tc.bottom) return *v.tc.bottom;
    if (!v.look.bottomAutomatic) return {v.look.bottomMin, v.look.bottomMax};
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    for (const TrendBuffer& b : v.tc.series) {
        if (b.isEmpty()) continue;
        lo = std::min(lo, b.x(0));
        hi = std::max(hi, b.x(b.size() - 1));
    }
    // lo is still at its maximum only when every buffer was empty; 0..10 gives an axis to draw.
    if (lo > hi) return {0, 10};
    // One x value alone is widened by 1 on each side so the span is never zero.
    if (lo == hi) return {lo - 1, hi + 1};
    return {lo, hi};
}

// Each end is automatic on its own; only active series and only their points inside [xlo, xhi]
// count. Example: visible values 10..30, both ends automatic: padding is 5% of 20, giving 9..31;
// as a bar series the range first grows to 0..30 and then to -1.5..31.5.
std::pair<double, double> yRange(const View& v, double xlo, double xhi) {
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    const bool autoMin = v.look.leftAutomatic || v.look.leftAutoMin;
    const bool autoMax = v.look.leftAutomatic || v.look.leftAutoMax;
    if (autoMin || autoMax) {
        // Bounded by both sizes, so series settings and point buffers that differ in count are
        // never indexed past their end.
        for (size_t i = 0; i < v.series.size() && i < v.tc.series.size(); ++i) {
            if (!v.series[i].active) continue;
            const TrendBuffer& b = v.tc.series[i];
            qsizetype from, to;
            if (!visibleRange(b, xlo, xhi, from, to)) continue;
            for (auto it = b.begin() + from, e = b.begin() + to + 1; it != e; ++it) {
                const double y = it->value;
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
            // A bar or area grows from zero.
            if (v.series[i].style == SeriesStyle::Bar || v.series[i].style == SeriesStyle::Area) {
                lo = std::min(lo, 0.0);
                hi = std::max(hi, 0.0);
            }
        }
    }
    // No visible points: both ends start at 0 before the fixed limits and the widening below.
    if (lo > hi) lo = hi = 0;
    if (!autoMin) lo = v.look.leftMin;
    if (!autoMax) hi = v.look.leftMax;
    // A fixed lower limit above the upper one, or above the automatic maximum, is put back in
    // order.
    if (hi < lo) std::swap(lo, hi);
    if (hi == lo) {
        lo -= 1;
        hi += 1;
    } else if (autoMin || autoMax) {
        const double pad = (hi - lo) * 0.05;
        if (autoMin) lo -= pad;
        if (autoMax) hi += pad;
    }
    return {lo, hi};
}

// Picks the smallest of 1, 2, 5 or 10 times a power of ten that is at least span / count. Example:
// span 73, count 5: raw 14.6, mag 10, and 14.6 <= 20 gives 20. A non-positive span or count gives
// 1.
double niceStep(double span, int count) {
    if (span <= 0 || count < 1) return 1;
    const double raw = span / count;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * mag) return m * mag;
    return 10 * mag;
}

// The series' own title wins; a trend then tries its legend entry and then its variable name at
// the same index; the last resort is a 1-based "SeriesN".
QString seriesTitle(const View& v, int i) {
    QString t = v.series[size_t(i)].title;
    if (t.isEmpty() && v.trend) {
        const TrendSettings s = TrendSettings::of(v.chart);
        if (i < s.legends.size()) t = s.legends[i];
        if (t.isEmpty() && i < s.peremens.size()) t = s.peremens[i];
    }
    return t.isEmpty() ? QStringLiteral("Series%1").arg(i + 1) : t;
}

// Maps x linearly so xMin falls on the plot's left pixel and xMax on its right one (hence width -
// 1), and y so yMin is the bottom row. When more points are visible than the plot has pixel
// columns, points are merged four values per column; otherwise each point keeps its own vertex.
void drawSeries(QPainter& p, const View& v, int i, const ChartGeometry& g) {
    const ChartSeriesInfo& info = v.series[size_t(i)];
    if (!info.active || size_t(i) >= v.tc.series.size()) return;
    const TrendBuffer& b = v.tc.series[size_t(i)];
    qsizetype from, to;
    if (!visibleRange(b, g.xMin, g.xMax, from, to)) return;
    const QRect& r = g.plot;
    const double sx = (r.width() - 1) / (g.xMax - g.xMin), sy = (r.height() - 1) / (g.yMax - g.yMin);
    auto px = [&](double x) { return r.left() + (x - g.xMin) * sx; };
    auto py = [&](double y) {
        const double v = r.bottom() - (y - g.yMin) * sy;
        // Values far outside the y range are pinned one pixel beyond the plot edge, where the clip
        // hides them, so coordinates stay small.
        return std::clamp(v, double(r.top() - 1), double(r.bottom() + 1));
    };
    const QColor color = colorToQColor(info.color);
    // Pixel row of y = 0, or of the nearer plot edge when zero is out of range; areas and bars
    // grow from it.
    const double base = py(std::clamp(0.0, g.yMin, g.yMax));

    // The shape as (x, y) pairs: every point, or four per pixel column.
    std::vector<QPointF> line;
    std::vector<std::pair<double, std::pair<double, double>>> columns; // x, (lowest, highest)
    const qsizetype count = to - from + 1;
    // Lines need only the column shapes; bars and points their spans.
    const bool spans = info.style != SeriesStyle::Line && info.style != SeriesStyle::FastLine;
    // Example: 5000 visible points on a 400-pixel plot take this branch and yield at most four
    // vertices per pixel column.
    if (count > r.width()) {
        line.reserve(size_t(r.width()) * 4);
        int column = -1;
        double first = 0, lo = 0, hi = 0, last = 0;
        auto flush = [&] {
            if (column < 0) return;
            const double x = r.left() + column;
            line.emplace_back(x, py(first));
            line.emplace_back(x, py(lo));
            line.emplace_back(x, py(hi));
            line.emplace_back(x, py(last));
            if (spans) columns.push_back({x, {lo, hi}});
        };
        // Column of each point relative to the plot's left edge; it advances by sx per point, the
        // same unit x spacing visibleRange assumes, and int() picks the column.
        double xPix = px(b.x(from)) - r.left();
        for (auto it = b.begin() + from, e = b.begin() + to + 1; it != e; ++it, xPix += sx) {
            const double y = it->value;
            const int c = int(xPix);
            // A new column first emits the finished one; the flush after the loop emits the last
            // column.
            if (c != column) {
                flush();
                column = c;
                first = lo = hi = y;
            } else {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
            last = y;
        }
        flush();
    } else {
        line.reserve(size_t(count));
        for (qsizetype k = from; k <= to; ++k) {
            const double y = b.at(k).value;
            line.emplace_back(px(b.x(k)), py(y));
            if (spans) columns.push_back({px(b.x(k)), {y, y}});
        }
    }

    p.save();
    p.setClipRect(r);
    switch (info.style) {
    case SeriesStyle::Line:
    case SeriesStyle::FastLine: {
        const int width = info.style == SeriesStyle::Line ? 2 : 1;
        // Dense line: one rectangle per column from its lowest to its highest value, stretched to
        // the previous column's last value so the line stays joined. Example: previous last at row
        // 50, this column spans rows 60..70, giving a rectangle from 50 to 70.
        if (count > r.width()) {
            // Dense: each column is one vertical span from its lowest to its
            // highest value, joined to where the column before it ended.
            double prevLast = 0;
            bool first = true;
            // One call for all the spans: a call per column costs more than its pixels.
            std::vector<QRect> bars;
            bars.reserve(line.size() / 4);
            for (size_t c = 0; c + 3 < line.size(); c += 4) {
                double top = std::min(line[c + 1].y(), line[c + 2].y());
                double bottom = std::max(line[c + 1].y(), line[c + 2].y());
                if (!first) {
                    top = std::min(top, prevLast);
                    bottom = std::max(bottom, prevLast);
                }
                first = false;
                prevLast = line[c + 3].y();
                const int y0 = int(std::floor(std::min(top, bottom))),
                          y1 = int(std::ceil(std::max(top, bottom)));
                // At least one pixel high so a flat column still shows.
                bars.emplace_back(int(line[c].x()), y0, width, std::max(1, y1 - y0 + 1));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRects(bars.data(), int(bars.size()));
        } else {
            p.setPen(QPen(color, width));
            p.drawPolyline(line.data(), int(line.size()));
        }
        break;
    }
    // The polygon drops to the zero row at both ends, so the fill closes along y = 0 or along the
    // nearer plot edge.
    case SeriesStyle::Area: {
        QPolygonF poly;
        poly.reserve(qsizetype(line.size() + 2));
        poly << QPointF(line.front().x(), base);
        for (const QPointF& pt : line)
            poly << pt;
        poly << QPointF(line.back().x(), base);
        p.setPen(QPen(color.darker(130), 1));
        p.setBrush(color);
        p.drawPolygon(poly);
        break;
    }
    case SeriesStyle::Bar: {
        // step is pixels per x unit; a lone point uses a quarter of the plot width. Bars take 70%
        // of step, at least 1 pixel. Example: 20 points spanning x 0..19 on a 400-pixel plot: step
        // 21, bar width about 14.7.
        const double step = count > 1 ? (r.width() - 1) / (g.xMax - g.xMin) : r.width() / 4.0;
        const double w = std::max(1.0, std::min(step * 0.7, double(r.width())));
        // Once there are more than a third as many bars as pixels, outlines are left off so they
        // don't cover the fill.
        p.setPen(count > r.width() / 3 ? Qt::NoPen : QPen(Qt::black, 1));
        p.setBrush(color);
        for (const auto& [x, range] : columns) {
            const double y1 = py(range.second), y0 = py(range.first);
            // A bar spans from the zero row to the farther of its lowest and highest values, so
            // bars below zero hang down.
            const double hiY = std::min({y1, y0, base}), loY = std::max({y1, y0, base});
            p.drawRect(QRectF(x - w / 2, hiY, w, std::max(1.0, loY - hiY)));
        }
        break;
    }
    // A 4x4 square at each value; a merged column gets a second square at its lowest value when
    // that differs from its highest.
    case SeriesStyle::Point:
        p.setPen(QPen(color.darker(150), 1));
        p.setBrush(color);
        for (const auto& [x, range] : columns) {
            p.drawRect(QRectF(x - 2, py(range.second) - 2, 4, 4));
            if (range.first != range.second) p.drawRect(QRectF(x - 2, py(range.first) - 2, 4, 4));
        }
        break;
    }
    p.restore();
}

// Time labels under the bottom axis from the first series with points in
// view; a label that would overlap the one before it is left out.
void drawBottomLabels(QPainter& p, const View& v, const ChartGeometry& g, const QFontMetrics& fm) {
    const QRect& r = g.plot;
    const double sx = (r.width() - 1) / (g.xMax - g.xMin);
    // Right edge of the last label drawn; put skips a label starting within 4 pixels of it or left
    // of the widget edge.
    int lastRight = std::numeric_limits<int>::min();
    auto put = [&](double xPix, const QString& text) {
        const int w = fm.horizontalAdvance(text);
        const int left = int(xPix) - w / 2;
        if (left <= lastRight + 4 || left < 0) return;
        p.drawLine(QPointF(xPix, r.bottom()), QPointF(xPix, r.bottom() + 3));
        p.drawText(left, r.bottom() + 4 + fm.ascent(), text);
        lastRight = left + w;
    };
    for (const TrendBuffer& b : v.tc.series) {
        qsizetype from, to;
        if (!visibleRange(b, g.xMin, g.xMax, from, to)) continue;
        bool any = false;
        // More points than columns: labels are looked for a column at a time.
        const qsizetype stride = std::max<qsizetype>(1, (to - from + 1) / std::max(1, r.width()));
        for (qsizetype k = from; k <= to; k += stride) {
            const TrendPoint& pt = b.at(k);
            // A negative label means none; 0 means the point's time in the trend's time format;
            // anything else is the buffer's own text for it.
            if (pt.label < 0) continue;
            const QString text = pt.label == 0
                                     ? formatDateTime(v.timeFormat, QDateTime::fromMSecsSinceEpoch(pt.msecs))
                                     : b.ownLabel(pt);
            put(r.left() + (b.x(k) - g.xMin) * sx, text);
            any = true;
        }
        // The first buffer that yields any label is the only one used.
        if (any) return;
    }
    // No labels: numbers along the axis.
    const double step = niceStep(g.xMax - g.xMin, std::max(2, r.width() / 60));
    // Starts at the first multiple of step not below xMin; the tiny tolerance keeps the last tick
    // when summed rounding lands just past xMax.
    for (double x = std::ceil(g.xMin / step) * step; x <= g.xMax + step * 1e-9; x += step)
        put(r.left() + (x - g.xMin) * sx, QString::number(x, 'g', 6));
}

} // namespace

// The time format is read only for trend classes.
static View makeView(const SchemeObject& chart) {
    View v{chart, trendOf(chart), chartSeries(chart), ChartLook::of(chart), isTrendClass(chart.className()),
           {}};
    if (v.trend) v.timeFormat = TrendSettings::of(chart).timeFormat;
    return v;
}

// The legend's lines: one per series, title beside a sample of its colour.
struct LegendLayout {
    // paintChart skips the legend when this is empty.
    QRect box;                  // empty: no legend
    std::vector<QRect> entries; // where each series' line goes
};

// Each legend line is the font height plus 2 pixels.
static int legendLineHeight(const QFontMetrics& fm) {
    return fm.height() + 2;
}

// The legend's size and where it goes inside `space`, which it leaves
// smaller by its room: beside the plot in a column (left, right) or above
// or below it in rows as wide as `space` allows (top, bottom).
static LegendLayout placeLegend(const View& v, const QFontMetrics& fm, QRect& space) {
    // Each width is sample + 8 + title text. Entries that don't fit below the box height still get
    // a rectangle; paintChart leaves out any whose top-left corner falls outside the box.
    LegendLayout l;
    if (!v.look.legend || v.series.empty()) return l;
    const int lineH = legendLineHeight(fm);
    const int n = int(v.series.size());
    std::vector<int> widths;
    for (int i = 0; i < n; ++i)
        widths.push_back(kLegendSample + 8 + fm.horizontalAdvance(seriesTitle(v, i)));
    const LegendAlignment a = v.look.legendAlignment;
    if (a == LegendAlignment::Left || a == LegendAlignment::Right) {
        const int w = *std::max_element(widths.begin(), widths.end()) + 6;
        const int h = lineH * n + 6;
        // Column legends: width is the widest entry + 6, height n lines + 6 limited to the space,
        // and space loses the width plus the gaps on the legend's side.
        const int x = a == LegendAlignment::Right ? space.right() - w - 4 : space.left() + 4;
        l.box = QRect(x, space.top(), w, std::min(h, space.height()));
        for (int i = 0; i < n; ++i)
            l.entries.emplace_back(x + 3, space.top() + 3 + i * lineH, w - 6, lineH);
        if (a == LegendAlignment::Right)
            space.setRight(x - 8);
        else
            space.setLeft(x + w + 4);
        return l;
    }
    // Rows: as many entries side by side as fit, each row centred.
    const int maxW = std::max(40, space.width() - 8);
    std::vector<std::vector<int>> rows(1);
    int rowW = 0;
    for (int i = 0; i < n; ++i) {
        const int w = widths[size_t(i)] + 8;
        if (rowW > 0 && rowW + w > maxW) {
            rows.emplace_back();
            rowW = 0;
        }
        rows.back().push_back(i);
        rowW += w;
    }
    const int h = lineH * int(rows.size()) + 6;
    // Bottom legends sit h + 2 above the bottom of space, top ones at its top; space then ends 4
    // pixels before the box.
    const int y = a == LegendAlignment::Bottom ? space.bottom() - h - 2 : space.top();
    int boxW = 0;
    for (const auto& row : rows) {
        int w = 0;
        for (int i : row)
            w += widths[size_t(i)] + 8;
        boxW = std::max(boxW, w);
    }
    boxW = std::min(boxW + 6, space.width());
    // The box is centred in space; entries run left to right from 3 pixels inside its left edge.
    l.box = QRect(space.left() + (space.width() - boxW) / 2, y, boxW, h);
    l.entries.resize(size_t(n));
    for (size_t r = 0; r < rows.size(); ++r) {
        int x = l.box.left() + 3;
        for (int i : rows[r]) {
            l.entries[size_t(i)] = QRect(x, y + 3 + int(r) * lineH, widths[size_t(i)], lineH);
            x += widths[size_t(i)] + 8;
        }
    }
    if (a == LegendAlignment::Bottom)
        space.setBottom(y - 4);
    else
        space.setTop(y + h + 4);
    return l;
}

// The x range comes first because the y range only counts points visible in it. The negated
// comparisons also catch NaN, leaving a span of 1. The title takes one line plus 4 pixels only
// when its joined text is not empty.
static ChartGeometry geometryOf(const View& v, const QRect& bounds, const QFontMetrics& fm,
                                LegendLayout* legend = nullptr) {
    ChartGeometry g;
    auto [xlo, xhi] = xRange(v);
    std::tie(xlo, xhi) = TrendChart::shown(v.tc.zoomX, xlo, xhi);
    if (!(xhi > xlo)) xhi = xlo + 1;
    auto [ylo, yhi] = yRange(v, xlo, xhi);
    std::tie(ylo, yhi) = TrendChart::shown(v.tc.zoomY, ylo, yhi);
    if (!(yhi > ylo)) yhi = ylo + 1;
    g.xMin = xlo;
    g.xMax = xhi;
    g.yMin = ylo;
    g.yMax = yhi;
    const QStringList title = v.chart.strings(u"Title.Text.Strings");
    QRect space = bounds.adjusted(0, 6 + (title.join(QString()).isEmpty() ? 0 : fm.height() + 4), 0, 0);
    const LegendLayout l = placeLegend(v, fm, space);
    if (legend) *legend = l;
    // Room for y numbers: the width of "-00000.0" plus 8; the bottom keeps a font height plus 10
    // for time labels, the right 10 pixels.
    const int left = 8 + fm.horizontalAdvance(QStringLiteral("-00000.0"));
    QRect plot(space.left() + left, space.top(), space.width() - left - 10,
               space.height() - fm.height() - 10);
    // In 3D the plot is the back wall; the floor and the left wall come
    // forward by the depth, down and to the left.
    if (v.look.view3D) {
        // Depth is depthPercent of half the smaller side, at least 2. Example: plot 400x200 at
        // 15%: 200 * 15 / 200 = 15; the back wall shifts right and shortens by that much.
        g.depth = std::max(2, std::min(plot.width(), plot.height()) * v.look.depthPercent / 200);
        plot.adjust(g.depth, 0, 0, -g.depth);
    }
    // At least 4x4 so the pixel scales never divide by zero.
    if (plot.width() < 4) plot.setWidth(4);
    if (plot.height() < 4) plot.setHeight(4);
    g.plot = plot;
    return g;
}

// Same computation as paintChart, with the object's font, so margins and ranges match what is
// drawn.
ChartGeometry chartGeometry(const SchemeObject& chart, const QRect& bounds) {
    const View v = makeView(chart);
    const QFontMetrics fm(objectFont(chart));
    return geometryOf(v, bounds, fm);
}

// The floor and the left wall of a 3D chart, in front of the back wall.
static void drawWalls(QPainter& p, const ChartGeometry& g, bool walls) {
    // Both walls are the back wall's edges moved by (-d, +d): the left wall and the floor as
    // parallelograms, grey when walls are on, white otherwise.
    const QRect& r = g.plot;
    const int d = g.depth;
    const QPointF backBottomLeft(r.left(), r.bottom()), backTopLeft(r.left(), r.top());
    const QPointF backBottomRight(r.right(), r.bottom());
    const QPointF frontBottomLeft = backBottomLeft + QPointF(-d, d),
                  frontTopLeft = backTopLeft + QPointF(-d, d);
    const QPointF frontBottomRight = backBottomRight + QPointF(-d, d);
    p.setPen(Qt::black);
    p.setBrush(walls ? QColor(192, 192, 192) : QColor(Qt::white));
    p.drawPolygon(QPolygonF({backTopLeft, backBottomLeft, frontBottomLeft, frontTopLeft}));
    p.setBrush(walls ? QColor(160, 160, 160) : QColor(Qt::white));
    p.drawPolygon(QPolygonF({backBottomLeft, backBottomRight, frontBottomRight, frontBottomLeft}));
    p.setBrush(Qt::NoBrush);
}

// Order matters: background, title, white plot, 3D walls, grid, y numbers, series over the grid,
// frame, bottom labels, and the legend last over everything.
void paintChart(QPainter& p, const SchemeObject& chart, const QRect& bounds) {
    const View v = makeView(chart);
    const QFont font = objectFont(chart);
    p.setFont(font);
    const QFontMetrics fm(font);
    LegendLayout legend;
    const ChartGeometry g = geometryOf(v, bounds, fm, &legend);
    const QRect& r = g.plot;
    // Axis texts stand at the front edges: in 3D down and left by the depth.
    const int d = g.depth;

    p.fillRect(bounds, objectColor(chart, u"Color", QColor(240, 240, 240)));
    const QString title = chart.strings(u"Title.Text.Strings").join(u' ');
    p.setPen(Qt::black);
    if (!title.isEmpty())
        p.drawText(QRect(bounds.left(), bounds.top() + 4, bounds.width(), fm.height()), Qt::AlignHCenter,
                   title);
    p.fillRect(r, Qt::white);
    if (d > 0) drawWalls(p, g, v.look.view3DWalls);

    // Left axis: grid and numbers.
    p.setPen(QColor(200, 200, 200));
    // Grid lines about every 40 pixels; a value within a billionth of a step of zero prints as 0
    // rather than a rounding remainder.
    const double sy = (r.height() - 1) / (g.yMax - g.yMin);
    const double step = niceStep(g.yMax - g.yMin, std::max(2, r.height() / 40));
    std::vector<std::pair<int, QString>> ticks;
    for (double y = std::ceil(g.yMin / step) * step; y <= g.yMax + step * 1e-9; y += step) {
        const int yp = int(std::lround(r.bottom() - (y - g.yMin) * sy));
        p.drawLine(r.left(), yp, r.right(), yp);
        ticks.push_back({yp, QString::number(std::abs(y) < step * 1e-9 ? 0.0 : y, 'g', 6)});
    }
    p.setPen(Qt::black);
    // y numbers are moved down by the depth and right-aligned just left of the front wall.
    for (const auto& [yp, text] : ticks)
        p.drawText(QRect(bounds.left(), yp + d - fm.height() / 2,
                         std::max(1, r.left() - d - bounds.left() - 4), fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, text);

    for (int i = 0; i < int(v.series.size()); ++i)
        drawSeries(p, v, i, g);

    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.save();
    // Bottom labels move to the front edge of the floor in 3D; d is 0 otherwise.
    p.translate(-d, d);
    drawBottomLabels(p, v, g, fm);
    p.restore();

    if (!legend.box.isEmpty()) {
        p.fillRect(legend.box, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(legend.box);
        for (int i = 0; i < int(v.series.size()) && i < int(legend.entries.size()); ++i) {
            const QRect& e = legend.entries[size_t(i)];
            if (!legend.box.contains(e.topLeft())) continue; // no room left for it
            const QColor c = colorToQColor(v.series[size_t(i)].color);
            p.fillRect(QRect(e.left() + 1, e.center().y() - 2, kLegendSample - 4, 4),
                       v.series[size_t(i)].active ? c : QColor(Qt::lightGray));
            p.setPen(Qt::black);
            p.drawText(QRect(e.left() + kLegendSample + 1, e.top(), e.width() - kLegendSample, e.height()),
                       Qt::AlignVCenter, seriesTitle(v, i));
        }
    }
}

// At least 1x1 so an empty size still gives a paintable image.
QImage renderChart(const SchemeObject& chart, const QSize& size) {
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintChart(p, chart, img.rect());
    return img;
}

} // namespace kordan::ui
