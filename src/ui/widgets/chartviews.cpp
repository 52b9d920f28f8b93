/*
 * Connects a chart object's run-time points to a widget. The constructor registers a repaint
 * callback on the points and the destructor clears it, since the points can outlive the view.
 * Painting goes to paintChart; in run mode a press chooses zooming or panning, moves draw the
 * rubber band or scroll, and release turns the band into data ranges through chartGeometry.
 */
#include "ui/widgets/chartviews.h"

#include "trends/trendchart.h"
#include "ui/widgets/chartpainter.h"

#include <QMouseEvent>
#include <QPainter>

namespace kordan::ui {
namespace {
// A press that moves less than this is a click, no zoom.
constexpr int kMinDrag = 4;
} // namespace

ChartView::ChartView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    // paintChart fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The callback captures this; the destructor must clear it before the widget goes.
    trendOf(o).changed = [this] { update(); };
    ChartView::refresh();
}

ChartView::~ChartView() {
    // The points outlive the view (undo keeps the object); the view goes.
    trendOf(object()).changed = nullptr;
}

void ChartView::refresh() {
    applyCommon(this, object());
    update();
}

int ChartView::seriesCount() const {
    return int(seriesChildren(object()).size());
}

QImage ChartView::picture() const {
    return renderChart(object(), size());
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p, object(), rect());
    if (drag_ == Drag::Zoom) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(from_, to_).normalized());
    }
}

void ChartView::mousePressEvent(QMouseEvent* e) {
    // Reset on every press; outside run mode no drag starts.
    drag_ = Drag::None;
    if (!runMode()) return QWidget::mousePressEvent(e);
    const ChartLook look = ChartLook::of(object());
    if (e->button() == Qt::LeftButton && look.allowZoom)
        drag_ = Drag::Zoom;
    else if (e->button() == Qt::RightButton && look.panning != Panning::None)
        drag_ = Drag::Pan;
    from_ = to_ = e->position().toPoint();
    QWidget::mousePressEvent(e);
}

void ChartView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (drag_ == Drag::Zoom) {
        to_ = at;
        update();
    } else if (drag_ == Drag::Pan) {
        // The chart follows the mouse: dragging right brings earlier x into view,
        // dragging down larger y.
        const Panning pan = ChartLook::of(object()).panning;
        const QRect plot = chartGeometry(object(), rect()).plot;
        TrendChart& tc = trendOf(object());
        // Measured from the last move, not the press, so each move scrolls by its own share of the
        // plot. Example: 40 pixels on a 401-pixel-wide plot scroll a tenth of the axis.
        const QPoint delta = at - to_;
        if (pan != Panning::Vertical && delta.x() != 0)
            tc.scrollBy(true, -double(delta.x()) / std::max(1, plot.width() - 1));
        if (pan != Panning::Horizontal && delta.y() != 0)
            tc.scrollBy(false, double(delta.y()) / std::max(1, plot.height() - 1));
        to_ = at;
        tc.notify();
    }
    QWidget::mouseMoveEvent(e);
}

void ChartView::mouseReleaseEvent(QMouseEvent* e) {
    const Drag drag = drag_;
    drag_ = Drag::None;
    if (drag == Drag::Zoom) {
        to_ = e->position().toPoint();
        TrendChart& tc = trendOf(object());
        // A release more than kMinDrag left of the press undoes the zoom whatever the vertical
        // motion; zooming needs at least kMinDrag to the right and vertically either way.
        if (to_.x() < from_.x() - kMinDrag) {
            tc.undoZoom();
        } else if (to_.x() - from_.x() >= kMinDrag && std::abs(to_.y() - from_.y()) >= kMinDrag) {
            const ChartGeometry g = chartGeometry(object(), rect());
            // Clipped to the plot and mapped with the painter's width - 1 scale; y is inverted,
            // the plot bottom being yMin.
            const QRect r = QRect(from_, to_).normalized().intersected(g.plot);
            if (r.width() >= 2 && r.height() >= 2) {
                const double sx = (g.xMax - g.xMin) / std::max(1, g.plot.width() - 1);
                const double sy = (g.yMax - g.yMin) / std::max(1, g.plot.height() - 1);
                tc.zoomAxis(true, g.xMin, g.xMax, g.xMin + (r.left() - g.plot.left()) * sx,
                            g.xMin + (r.right() - g.plot.left()) * sx);
                tc.zoomAxis(false, g.yMin, g.yMax, g.yMin + (g.plot.bottom() - r.bottom()) * sy,
                            g.yMin + (g.plot.bottom() - r.top()) * sy);
            }
        }
        // Called for every zoom release, including one that changed nothing.
        tc.notify();
        update();
    }
    QWidget::mouseReleaseEvent(e);
}

} // namespace kordan::ui
