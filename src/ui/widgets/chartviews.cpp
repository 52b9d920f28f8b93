#include "ui/widgets/chartviews.h"

#include "trends/trendchart.h"
#include "ui/widgets/chartpainter.h"

#include <QPainter>

namespace kordan::ui {

ChartView::ChartView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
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
}

} // namespace kordan::ui
