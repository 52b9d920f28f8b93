// Workbooks of the size a large project makes. A recording of 12600 listed
// variables after 24 ticks (heading + 24 rows, about 302 000 cells) written
// to its workbook, and a block transfer of a 25 x 12600 grid. Figures:
// seconds per workbook and cells/s (target: each workbook under 2 s), and the
// engine-thread time of one recording tick (target under 20 ms).
#include "archives/excel/excelexport.h"
#include "archives/excel/workbookfiles.h"
#include "common/clock.h"
#include "host/workstation.h"
#include "model/schemes/scheme.h"
#include "model/schemes/schemeobject.h"
#include "model/schemes/schemeset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

using namespace kordan;

namespace {

constexpr int kVars = 12600;
constexpr int kTicks = 24;

using Seconds = std::chrono::duration<double>;

Scheme& fill(Workstation& ws, const QString& folder) {
    ws.settings().programFolder = folder;
    VariableTable& t = ws.vars();
    auto s = std::make_unique<Scheme>();
    s->name = QStringLiteral("Подстанция");
    for (int i = 1; i <= kVars; ++i) {
        Tx2 v;
        v.Perem = QStringLiteral("V%1").arg(i);
        v.slot = Slot_Constant;
        v.Value = QString::number(i * 0.25);
        t.append(v);
        s->recording.excelVariables << v.Perem;
    }
    return addProjectScheme(ws.project(), std::move(s));
}

// One recording: 24 ticks, then its workbook written from the side file.
void BM_RecordingWorkbook(benchmark::State& state) {
    QTemporaryDir dir;
    Workstation ws;
    ws.setLog([](const QString&) {});
    fill(ws, dir.path());
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 5, 6), QTime(7, 0)));
    Clock::setInstance(clock);
    double tickMs = 0, writeS = 0;
    int ticks = 0, books = 0;
    for (auto _ : state) {
        ExcelExport excel(ws);
        excel.opener = [](const QString&) {};
        for (int k = 0; k < kTicks; ++k) {
            clock->advanceMs(1000);
            const auto t0 = std::chrono::steady_clock::now();
            excel.recordingTick();
            tickMs +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            ++ticks;
        }
        excel.flushWrites(); // the first row's write, shown to the user
        const auto t0 = std::chrono::steady_clock::now();
        excel.finishRecordings(); // the whole workbook, on the worker thread
        excel.flushWrites();
        writeS += Seconds(std::chrono::steady_clock::now() - t0).count();
        ++books;
    }
    Clock::setInstance(nullptr);
    const double cells = double(kTicks + 1) * kVars + double(kTicks) + 5;
    state.counters["s_per_workbook"] = writeS / books;
    state.counters["cells_per_s"] = cells * books / writeS;
    state.counters["engine_ms_per_tick"] = tickMs / ticks;
}
BENCHMARK(BM_RecordingWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 25 x 12600 grid handed over as one block.
void BM_BlockTransfer(benchmark::State& state) {
    QTemporaryDir dir;
    Workstation ws;
    ws.setLog([](const QString&) {});
    Scheme& s = fill(ws, dir.path());
    SchemeObject* grid = s.addObject(SchemeObject(QStringLiteral("TStringGrid"), QStringLiteral("Grid")));
    grid->setInteger(u"ColCount", 25);
    grid->setInteger(u"RowCount", kVars);
    for (int r = 0; r < kVars; ++r)
        for (int c = 0; c < 25; ++c)
            grid->setCell(c, r, c == 0 ? QStringLiteral("V%1").arg(r) : QString::number(r * 0.5 + c, 'f', 1));
    ExcelExport excel(ws);
    excel.opener = [](const QString&) {};
    double seconds = 0;
    int books = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        excel.gridToExcel(grid, QStringLiteral("Grid"), QString(), 0, 0, ExcelService::Transfer::Block,
                          QString());
        seconds += Seconds(std::chrono::steady_clock::now() - t0).count();
        ++books;
    }
    state.counters["s_per_workbook"] = seconds / books;
    state.counters["cells_per_s"] = 25.0 * kVars * books / seconds;
}
BENCHMARK(BM_BlockTransfer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Workbooks: a recording of %d variables after %d ticks (~302 000 cells) and a 25 x %d grid\n"
                "(targets: each workbook under 2 s, a recording tick under 20 ms of engine time)\n",
                kVars, kTicks, kVars);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
