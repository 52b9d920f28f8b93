#pragma once
// Charts: TChart with the series stored as its nested objects, and the moving
// trend TChartTimer, whose points the trend service appends. Both draw the
// chart's run-time points (trends/trendchart.h) with the chart painter and
// repaint when the points change, at most once per event-loop pass.
//
// In run mode the mouse zooms and pans as the chart allows ("AllowZoom",
// "AllowPanning"): a rectangle dragged with the left button down and to the
// right is zoomed into, one dragged to the left undoes the zoom; the right
// button drags the chart along its axes.
#include "ui/widgets/objectwidget.h"

#include <QPoint>
#include <QWidget>

namespace kordan::ui {

class ChartView : public ObjectWidgetOf<QWidget> {
public:
    ChartView(SchemeObject& o, QWidget* parent);
    ~ChartView() override;
    void refresh() override;
    int seriesCount() const;
    // The chart as shown, at the widget's size.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    enum class Drag { None, Zoom, Pan };
    Drag drag_ = Drag::None;
    QPoint from_, to_;
};

class TChartTimer : public ChartView {
public:
    TChartTimer(SchemeObject& o, QWidget* parent) : ChartView(o, parent) {}
};

} // namespace kordan::ui
