// Reading and writing a scheme of 2000 objects of mixed classes.
// Prints the read and write times (target: under 200 ms each).
#include "schemes/objectkinds.h"
#include "schemes/schemefile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK(BM_ReadScheme)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteScheme)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
