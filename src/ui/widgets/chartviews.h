#pragma once
// Charts: TChart with the series stored as its nested objects, and the moving
// trend TChartTimer, whose points the trend sampler appends.
#include "ui/widgets/objectwidget.h"

#include <QChartView>
#include <QDateTime>
#include <QValueAxis>
#include <QXYSeries>
#include <vector>

namespace kordan::ui {

class ChartView : public ObjectWidgetOf<QChartView> {
public:
    ChartView(SchemeObject& o, QWidget* parent);
    void refresh() override;
    int seriesCount() const { return int(series_.size()); }
    QXYSeries* series(int i) const { return series_[size_t(i)]; }

protected:
    // Rebuilds the chart's series from the stored series objects.
    void rebuildSeries();
    std::vector<QXYSeries*> series_;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
};

class TChartTimer : public ChartView {
public:
    TChartTimer(SchemeObject& o, QWidget* parent);
    void refresh() override;
    // Appends a sample to series i (0-based) and keeps the newest DinaGrafika
    // points in view; a series whose point count passes MaxCount starts over.
    void appendPoint(int series, const QDateTime& at, double value);
    void clearPoints();
    // The label of a point: its time in the TimeFormat pattern.
    QString pointLabel(int series, int index) const;

private:
    void fitAxes();
    std::vector<std::vector<QDateTime>> times_;
};

} // namespace kordan::ui
