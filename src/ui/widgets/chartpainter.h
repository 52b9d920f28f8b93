#pragma once
// Draws a chart object (a plain chart or a moving trend) with its run-time
// points. Only the points inside the view are visited; when there are more
// of them than pixel columns, each column is drawn from its first, lowest,
// highest and last value, so a one-sample spike stays visible however many
// points share its column.
#include <QImage>
#include <QRect>

class QPainter;

namespace kordan {
class SchemeObject;
}

namespace kordan::ui {

struct ChartGeometry {
    QRect plot; // the plot area (in 3D its back wall)
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    int depth = 0; // 3D: how far the floor and left wall come forward
};

ChartGeometry chartGeometry(const SchemeObject& chart, const QRect& bounds);
void paintChart(QPainter& p, const SchemeObject& chart, const QRect& bounds);
QImage renderChart(const SchemeObject& chart, const QSize& size);

} // namespace kordan::ui
