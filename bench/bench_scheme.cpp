// Reading and writing a scheme of 2000 objects of mixed classes (target:
// under 200 ms each), and one value applied to 1000 value texts bound to one
// variable (target: under 5 ms). Writing is timed as the bytes alone and as
// the whole file with its atomic commit. Reading is timed at 500 and 6000
// objects too: the time per object must stay about the same (linear, target
// within 1.5x). Prints the times and that ratio.
#include "model/formulas/evaluator.h"
#include "model/schemes/objectkinds.h"
#include "model/schemes/schemefile.h"
#include "model/variabletable.h"
#include "schemes/display.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace kordan;

namespace {

Scheme makeScheme(int count) {
    Scheme s;
    s.name = QStringLiteral("Подстанция 110 кВ");
    RandomSource random;
    random.seed(42);
    const int kinds[] = {133, 136, 105, 106, 151, 131, 114, 175};
    for (int i = 0; i < count; ++i) {
        const int kind = kinds[i % 8];
        SchemeObject o =
            createObject(kind, 10 + i % 50 * 20, 10 + i / 50 * 20,
                         QLatin1String(objectKind(kind)->prefix) + QString::number(i), 1, random);
        o.setWidth(80);
        o.setHeight(24);
        o.setNamePerem(QStringLiteral("Ток_фазы_%1").arg(i));
        o.setHint(QStringLiteral("Ток фазы А, присоединение %1").arg(i));
        o.setFontName(QStringLiteral("Arial"));
        o.setFontSize(10);
        o.setFontStyle({QStringLiteral("fsBold")});
        if (kind == 133) {
            o.setReal(u"HiLevel", 100.5);
            o.setReal(u"LoLevel", 10);
            o.setString(u"AlarmText", QStringLiteral("Авария"));
            o.setString(u"NormalText", QStringLiteral("Норма"));
        } else if (kind == 105) {
            o.setScriptLines({QStringLiteral("SetValue(\"Q1\", 1)"), QStringLiteral("Beep")});
        } else if (kind == 106) {
            TextObject series;
            series.name = QStringLiteral("Series%1").arg(i);
            series.className = QStringLiteral("TLineSeries");
            series.props.push_back(
                {QStringLiteral("SeriesColor"), PropValue::ofIdent(QStringLiteral("clRed"))});
            o.text().children.push_back(series);
        } else if (kind == 136) {
            QImage img(16, 16, QImage::Format_RGB32);
            img.fill(Qt::green);
            o.setPicture(u"PicOn", img);
        }
        s.addObject(std::move(o));
    }
    return s;
}

void BM_ReadScheme(benchmark::State& state) {
    Scheme s = makeScheme(int(state.range(0)));
    const QByteArray bytes = schemeFileBytes(s);
    for (auto _ : state) {
        Scheme r;
        const SchemeFileResult res = readSchemeBytes(r, bytes, QString());
        if (!res.ok || r.objectCount() != s.objectCount()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.counters["file_kB"] = double(bytes.size()) / 1024.0;
    state.counters["objects"] = double(s.objectCount());
}

// The file's bytes alone, without writing them.
void BM_SchemeBytes(benchmark::State& state) {
    Scheme s = makeScheme(int(state.range(0)));
    for (auto _ : state) {
        const QByteArray bytes = schemeFileBytes(s);
        benchmark::DoNotOptimize(bytes.constData());
    }
}

void BM_WriteScheme(benchmark::State& state) {
    Scheme s = makeScheme(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.shm"));
    for (auto _ : state) {
        const SchemeFileResult res = writeSchemeFile(s, path);
        if (!res.ok) state.SkipWithError("write failed");
    }
}

// 1000 value texts with levels, texts and a sound file, as a busy scheme has
// them; every update goes through formatting, the level check and the caption.
void BM_ApplyValueTo1000ValueTexts(benchmark::State& state) {
    Scheme s;
    RandomSource random;
    random.seed(7);
    std::vector<SchemeObject*> bound;
    for (int i = 0; i < 1000; ++i) {
        SchemeObject o =
            createObject(133, i % 40 * 30, i / 40 * 20, QStringLiteral("SttxVs%1").arg(i), 1, random);
        o.setNamePerem(QStringLiteral("Ток_фазы_А"));
        o.setWidth(60);
        o.setHeight(18);
        o.setReal(u"LoLoLevel", 10);
        o.setReal(u"LoLevel", 20);
        o.setReal(u"HiLevel", 80);
        o.setReal(u"HiHiLevel", 90);
        o.setString(u"AlarmText", QStringLiteral("Авария"));
        o.setString(u"NormalText", QStringLiteral("Норма"));
        o.setString(u"LevelWave", QStringLiteral("Sounds\\warn.wav"));
        bound.push_back(s.addObject(std::move(o)));
    }
    VariableTable vars;
    ScriptContext ctx;
    Evaluator eval(vars, ctx);
    DisplayRules rules(&eval);
    const QString values[] = {QStringLiteral("50.125"), QStringLiteral("85.5"), QStringLiteral("3.25")};
    int k = 0;
    for (auto _ : state)
        rules.updateObjects(bound, values[k++ % 3], QStringLiteral("Ток_фазы_А"));
    state.counters["objects"] = double(bound.size());
}

} // namespace

BENCHMARK(BM_ApplyValueTo1000ValueTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScheme)->Arg(500)->Arg(2000)->Arg(6000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchemeBytes)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteScheme)->Arg(2000)->Unit(benchmark::kMillisecond);

namespace {

// Keeps the time per object of each read for the summary line.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> perObject; // CPU microseconds
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("objects");
            if (it == r.counters.end() || r.iterations == 0 || it->second.value <= 0) continue;
            perObject[r.benchmark_name()] =
                r.cpu_accumulated_time * 1e6 / double(r.iterations) / it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.perObject["BM_ReadScheme/500"];
    const double large = reporter.perObject["BM_ReadScheme/6000"];
    if (small > 0 && large > 0)
        std::printf(
            "\nreading: %.1f us CPU per object at 500 objects, %.1f at 6000: ratio %.2f (target under 1.5)\n",
            small, large, large / small);
    benchmark::Shutdown();
    return 0;
}
