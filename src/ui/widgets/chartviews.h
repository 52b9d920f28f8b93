#pragma once
// Charts: TChart with the series stored as its nested objects, and the moving
// trend TChartTimer, whose points the trend service appends. Both draw the
// chart's run-time points (trends/trendchart.h) with the chart painter and
// repaint when the points change, at most once per event-loop pass.
#include "ui/widgets/objectwidget.h"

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
};

class TChartTimer : public ChartView {
public:
    TChartTimer(SchemeObject& o, QWidget* parent) : ChartView(o, parent) {}
};

} // namespace kordan::ui
