#include "ui/widgets/chartviews.h"

#include "common/datetime.h"

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSplineSeries>
#include <cmath>

namespace kordan::ui {
namespace {

QString propString(const std::vector<Property>& props, QStringView name) {
    for (const Property& p : props)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0 &&
            (p.value.kind == PropValue::Kind::String || p.value.kind == PropValue::Kind::Ident))
            return p.value.text;
    return QString();
}

const PropValue* propValue(const std::vector<Property>& props, QStringView name) {
    for (const Property& p : props)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p.value;
    return nullptr;
}

} // namespace

ChartView::ChartView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    chart()->legend()->setAlignment(Qt::AlignRight);
    chart()->setPlotAreaBackgroundBrush(Qt::white);
    chart()->setPlotAreaBackgroundVisible(true);
    axisX_ = new QValueAxis;
    axisY_ = new QValueAxis;
    chart()->addAxis(axisX_, Qt::AlignBottom);
    chart()->addAxis(axisY_, Qt::AlignLeft);
    ChartView::refresh();
}

void ChartView::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    chart()->setTitle(o.strings(u"Title.Text.Strings").join(u' '));
    chart()->setBackgroundBrush(objectColor(o, u"Color", palette().color(QPalette::Window)));
    chart()->legend()->setVisible(o.has(u"Legend.Visible") ? o.boolean(u"Legend.Visible") : true);
    rebuildSeries();
}

void ChartView::rebuildSeries() {
    for (QXYSeries* s : series_) {
        chart()->removeSeries(s);
        delete s;
    }
    series_.clear();
    int n = 0;
    for (const TextObject& child : object().children()) {
        const QString cls = child.className;
        if (!cls.endsWith(u"Series", Qt::CaseInsensitive)) continue;
        ++n;
        QXYSeries* s = nullptr;
        if (cls.compare(u"TPointSeries", Qt::CaseInsensitive) == 0)
            s = new QScatterSeries;
        else
            s = new QLineSeries;
        QString title = propString(child.props, u"Title");
        s->setName(title.isEmpty() ? QStringLiteral("Series%1").arg(n) : title);
        if (const PropValue* c = propValue(child.props, u"SeriesColor")) {
            SchemeObject tmp;
            tmp.set(u"C", *c);
            s->setColor(objectColor(tmp, u"C", s->color()));
        }
        if (const PropValue* a = propValue(child.props, u"Active"))
            s->setVisible(
                !(a->kind == PropValue::Kind::Ident && a->text.compare(u"False", Qt::CaseInsensitive) == 0));
        chart()->addSeries(s);
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
        series_.push_back(s);
    }
}

// ---------------------------------------------------------------- moving trend

TChartTimer::TChartTimer(SchemeObject& o, QWidget* parent) : ChartView(o, parent) {
    TChartTimer::refresh();
}

void TChartTimer::refresh() {
    ChartView::refresh();
    // One series per expression even when the file stored no series objects.
    const QStringList exprs = object().strings(u"Peremens.Strings");
    const QStringList legends = object().strings(u"Legends.Strings");
    for (int i = seriesCount(); i < exprs.size(); ++i) {
        auto* s = new QLineSeries;
        s->setName(i < legends.size() && !legends[i].isEmpty() ? legends[i] : exprs[i]);
        chart()->addSeries(s);
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
        series_.push_back(s);
    }
    times_.assign(series_.size(), {});
    fitAxes();
}

void TChartTimer::appendPoint(int i, const QDateTime& at, double value) {
    if (i < 0 || i >= seriesCount()) return;
    if (!std::isfinite(value)) value = 0;
    QXYSeries* s = series_[size_t(i)];
    const qint64 maxCount = object().has(u"MaxCount") ? object().integer(u"MaxCount") : 10000;
    if (s->count() >= qMax<qint64>(1, maxCount)) {
        s->clear();
        times_[size_t(i)].clear();
    }
    s->append(s->count(), value);
    times_[size_t(i)].push_back(at);
    fitAxes();
}

void TChartTimer::clearPoints() {
    for (QXYSeries* s : series_)
        s->clear();
    for (auto& t : times_)
        t.clear();
    fitAxes();
}

QString TChartTimer::pointLabel(int i, int index) const {
    if (i < 0 || i >= int(times_.size()) || index < 0 || index >= int(times_[size_t(i)].size()))
        return QString();
    QString pattern = object().string(u"TimeFormat");
    if (pattern.isEmpty()) pattern = QStringLiteral("hh:nn:ss");
    return formatDateTime(pattern, times_[size_t(i)][size_t(index)]);
}

void TChartTimer::fitAxes() {
    const qint64 inView =
        boundI(1, object().has(u"DinaGrafika") ? object().integer(u"DinaGrafika") : qint64(10), 100000);
    int count = 0;
    double lo = 0, hi = 0;
    bool any = false;
    for (QXYSeries* s : series_) {
        count = qMax(count, int(s->count()));
        const int first = qMax(0, int(s->count() - inView));
        for (int k = first; k < s->count(); ++k) {
            const double y = s->at(k).y();
            lo = any ? qMin(lo, y) : y;
            hi = any ? qMax(hi, y) : y;
            any = true;
        }
    }
    const double right = qMax<double>(double(inView), count);
    axisX_->setRange(right - double(inView), right);
    if (!any || hi == lo) {
        lo -= 1;
        hi += 1;
    }
    const double pad = (hi - lo) * 0.05;
    axisY_->setRange(lo - pad, hi + pad);
}

} // namespace kordan::ui
