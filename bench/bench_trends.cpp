// Moving trends: drawing 50 series of 10 000 points on an 800x400 chart with
// a point appended to every series per round, against the same rounds on Qt
// Charts line series; one sampling tick of 50 expressions; memory per point.
#include "host/workstation.h"
#include "model/schemes/scheme.h"
#include "model/schemes/schemeset.h"
#include "trends/trendservice.h"
#include "ui/widgets/chartviews.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <benchmark/benchmark.h>
#include <cmath>
#include <malloc.h>
#include <cstdio>

using namespace kordan;

namespace {

// The same 50 × 10 000 preload is used by both charts, so each view starts from 500 000 points
// before any round is timed.
constexpr int kSeries = 50;
constexpr int kPoints = 10000;
const QSize kSize(800, 400);

// A sine over k, shifted by the series index. Each series is lifted 5 above the previous one, and
// every 97th point gets a 40 spike. Example: s=0, k=97 gives sin(0.97)·100 + 0 + 40 ≈ 122.5.
double wave(int s, int k) {
    return std::sin(k * 0.01 + s) * 100 + s * 5 + (k % 97 == 0 ? 40 : 0);
}

// The object is sized like the Qt view and has its legend switched off. It gets one
// TFastLineSeries child per series, in order, so index s pairs with the child named Series(s+1).
SchemeObject makeChart() {
    SchemeObject o(QStringLiteral("TChart"), QStringLiteral("Ch"));
    o.setWidth(kSize.width());
    o.setHeight(kSize.height());
    o.setBoolean(u"Legend.Visible", false);
    for (int s = 0; s < kSeries; ++s) {
        TextObject t;
        t.name = QStringLiteral("Series%1").arg(s + 1);
        t.className = QStringLiteral("TFastLineSeries");
        o.text().children.push_back(t);
    }
    return o;
}

// Rounds per second of our chart view.
double ownRounds(int rounds) {
    Scheme scheme;
    SchemeObject* chart = scheme.addObject(makeChart());
    // The chart's points are filled before the timer starts, so only the per-round appends and
    // repaints are measured.
    TrendChart& tc = trendOf(*chart);
    for (int s = 0; s < kSeries; ++s)
        for (int k = 0; k < kPoints; ++k)
            tc.points(s).append(wave(s, k), 0);
    // The view has no parent and is never shown. Each round renders it straight into the
    // off-screen image.
    ui::ChartView view(*chart, nullptr);
    view.resize(kSize);
    QImage img(kSize, QImage::Format_RGB32);
    QElapsedTimer t;
    t.start();
    // Each round appends one value to every series, lets queued events run, and then paints the
    // whole view.
    for (int r = 0; r < rounds; ++r) {
        for (int s = 0; s < kSeries; ++s)
            tc.points(s).append(wave(s, kPoints + r), 0);
        QCoreApplication::processEvents();
        // A new painter is made each round and ends at the end of the iteration, so each round's
        // painting is finished before the next append.
        QPainter p(&img);
        view.render(&p);
    }
    // Rounds per second is rounds × 1000 / elapsed ms, with elapsed held to at least 1 ms so it
    // never divides by zero. Example: 20 rounds in 400 ms give 50.
    return rounds * 1000.0 / std::max<qint64>(1, t.elapsed());
}

// The same rounds with every point handed to Qt Charts line series.
double qtChartsRounds(int rounds) {
    // The chart view takes ownership of the chart, and the chart owns its axes and series, so none
    // of these are deleted here.
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* ax = new QValueAxis, *ay = new QValueAxis;
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);
    std::vector<QLineSeries*> series;
    for (int s = 0; s < kSeries; ++s) {
        auto* ls = new QLineSeries;
        QList<QPointF> pts;
        // All 10 000 points of a series are built in a list and handed over with one replace()
        // call rather than 10 000 appends.
        pts.reserve(kPoints);
        for (int k = 0; k < kPoints; ++k)
            pts.append(QPointF(k, wave(s, k)));
        ls->replace(pts);
        chart->addSeries(ls);
        ls->attachAxis(ax);
        ls->attachAxis(ay);
        series.push_back(ls);
    }
    QChartView view(chart);
    view.resize(kSize);
    QImage img(kSize, QImage::Format_RGB32);
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < rounds; ++r) {
        for (int s = 0; s < kSeries; ++s)
            series[size_t(s)]->append(kPoints + r, wave(s, kPoints + r));
        // The x range grows by one each round so the new point stays inside it. The fixed y range
        // covers wave(): its lowest value is about -100 (s=0), and its highest is 100 + 49·5 + 40
        // = 385.
        ax->setRange(0, kPoints + r);
        ay->setRange(-120, 400);
        // The chart lays its series out from queued updates.
        QCoreApplication::processEvents();
        QPainter p(&img);
        view.render(&p);
    }
    return rounds * 1000.0 / std::max<qint64>(1, t.elapsed());
}

// One tick sampling 50 expressions, in microseconds.
double tickMicros(int ticks) {
    // Ten constant variables are created, V1..V10, holding 1.5, 3.0 … 15.0, and every expression
    // reads them.
    Workstation ws;
    TrendService trends(ws);
    for (int v = 1; v <= 10; ++v) {
        Tx2 var;
        var.Perem = QStringLiteral("V%1").arg(v);
        var.slot = uint8_t(Slot_Constant);
        var.Value = QString::number(v * 1.5);
        ws.vars().append(var);
    }
    auto scheme = std::make_unique<Scheme>();
    SchemeObject o(QStringLiteral("TChartTimer"), QStringLiteral("Tr"));
    QStringList exprs;
    for (int s = 0; s < kSeries; ++s) {
        // Each expression reads two of the ten variables. s=0 gives V1*2+V4/3. s=9 gives
        // V10*2+V3/3, because (9+3)%10+1 is 3.
        exprs << QStringLiteral("V%1*2+V%2/3").arg(s % 10 + 1).arg((s + 3) % 10 + 1);
        TextObject t;
        t.name = QStringLiteral("Series%1").arg(s + 1);
        t.className = QStringLiteral("TFastLineSeries");
        o.text().children.push_back(t);
    }
    // The 50 expressions are stored in the object's Peremens.Strings, one per series, in the same
    // order as the Series children.
    o.setStrings(u"Peremens.Strings", exprs);
    SchemeObject* chart = scheme->addObject(std::move(o));
    addProjectScheme(ws.project(), std::move(scheme));
    trends.TrendTick(*chart); // formulas kept after the first
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < ticks; ++i)
        trends.TrendTick(*chart);
    // Nanoseconds / 1000 / ticks gives microseconds per tick. Example: 100 ms spent over 2000
    // ticks is 50 µs.
    return t.nsecsElapsed() / 1000.0 / ticks;
}

// Heap bytes a series takes per point, as the allocator counts them.
double bytesPerPoint() {
    // uordblks is glibc's count of bytes in allocated chunks. The difference also includes the
    // TrendBuffer object itself and any unused capacity it holds, spread over its 100 000 points.
    const size_t before = mallinfo2().uordblks;
    auto b = std::make_unique<TrendBuffer>();
    for (int k = 0; k < kPoints * 10; ++k)
        b->append(k, k, k % 10 == 0 ? 0 : -1);
    const size_t after = mallinfo2().uordblks;
    return double(after - before) / double(b->size());
}

// Iterations(1) runs each body exactly once. The Qt Charts run gets only 3 rounds against 20 for
// the own chart.
void BM_OwnChart(benchmark::State& state) {
    for (auto _ : state)
        state.counters["rounds_per_s"] = ownRounds(20);
}
BENCHMARK(BM_OwnChart)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QtChartsLineSeries(benchmark::State& state) {
    for (auto _ : state)
        state.counters["rounds_per_s"] = qtChartsRounds(3);
}
BENCHMARK(BM_QtChartsLineSeries)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TrendTick50(benchmark::State& state) {
    for (auto _ : state)
        state.counters["us_per_tick"] = tickMicros(2000);
}
BENCHMARK(BM_TrendTick50)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is constructed, so "offscreen" has to be set before
    // that line. A value already set in the environment is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // After the library's runs, both charts are timed again and the ratio own/qt is printed
    // against the 10× target.
    const double own = ownRounds(30);
    const double qt = qtChartsRounds(3);
    std::printf("own chart: %.1f rounds/s (target >= 25)\n", own);
    std::printf("Qt Charts QLineSeries: %.2f rounds/s\n", qt);
    std::printf("ratio: %.1fx (target >= 10x)\n", own / qt);
    std::printf("one tick of %d expressions: %.1f us (target <= 50)\n", kSeries, tickMicros(5000));
    std::printf("bytes per stored point: %.1f (target <= 32)\n", bytesPerPoint());
    return 0;
}
