// The history writers under load. 12600 variables with the change archive and
// the event journal switched on, each changing once per round through
// ProcessChange. Figures: records/s handed to the OS (target >= 200 000),
// engine-thread time per round (target <= 63 ms), journal lines/s; and
// loading a day of one variable (86 400 records) into the table rows and the
// thinned chart series (target <= 50 ms).
#include "archives/archives.h"
#include "archives/historyread.h"
#include "common/clock.h"
#include "host/workstation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>

using namespace kordan;

namespace {

// The count sets both the size of the variable table and the number of records per round, so 20
// rounds hand 252 000 records to the history writers.
constexpr int kVars = 12600;

void fill(Workstation& ws, const QString& folder) {
    // The project file name and the program folder are both placed inside the temporary directory
    // handed in, which is removed when the benchmark's QTemporaryDir goes out of scope.
    ws.project().fileName = folder + QStringLiteral("/bench.kpr");
    ws.settings().programFolder = folder;
    VariableTable& t = ws.vars();
    for (int i = 1; i <= kVars; ++i) {
        Tx2 v;
        v.Perem = QStringLiteral("V%1").arg(i);
        v.slot = Slot_Constant;
        v.Value = QStringLiteral("0");
        v.Arch_Izmen = 1;
        v.Arch_Ghurnal = 1;
        v.Obj_Rus_Name = QStringLiteral("ПС-%1").arg(i % 40);
        v.Rus_name = QStringLiteral("Выключатель %1").arg(i);
        // The benchmark later addresses variable i as index i, so appending to an empty table is
        // expected to give indices 1..kVars in order.
        const int k = t.append(v);
        // The old value is seeded to match Value, so round 0's "1" is seen as a change from "0".
        t.oldValue(k) = QStringLiteral("0");
    }
}

void BM_HistoryRound(benchmark::State& state) {
    QTemporaryDir dir;
    Workstation ws;
    fill(ws, dir.path());
    Archives archives(ws);
    VariableTable& t = ws.vars();
    int round = 0;
    double engineMs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Round 0 gives "1", round 1 gives "0", round 2 gives "1" again, so every variable's value
        // differs from its old value in each round.
        const QString text = (round++ % 2) ? QStringLiteral("0") : QStringLiteral("1");
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 1; i <= kVars; ++i) {
            Tx2& v = t.perem(i);
            v.Value = text;
            ws.ProcessChange(v.Perem, i, text, t.oldValue(i), QString());
            // The old value is updated only after ProcessChange has seen the previous one, so the
            // next round's old text equals this round's new text.
            t.oldValue(i) = text;
        }
        // Only the ProcessChange loop is added here; the final flush below counts in the wall time
        // but not in the engine time.
        engineMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    // The flush comes before the clock is read, so the records-per-second figure includes the time
    // to push out whatever the pool still held.
    archives.files().pool().flush(); // everything reached the OS
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double records = double(round) * kVars;
    state.counters["records_per_s_to_os"] = records / seconds;
    // This is computed from the same record count as the line above, one journal line per change.
    state.counters["journal_lines_per_s"] = records / seconds;
    state.counters["engine_ms_per_round"] = engineMs / round;
    state.counters["open_files"] = archives.files().pool().openFiles();
}
// A fixed 20 iterations keeps round at 20, so the per-round average divides by a known count.
BENCHMARK(BM_HistoryRound)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadDay(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("V1.dtx"));
    // Each record is 24 bytes, so the buffer is 2 073 600 bytes. It starts zero-filled, so bytes
    // 17..23 of each record stay zero.
    QByteArray b(86400 * 24, '\0');
    for (int s = 0; s < 86400; ++s) {
        // Time advances by 1/86400 per record, one record a second. The value cycles 0..999, so
        // record 1500 holds 500.
        const double when = 45418.0 + s / 86400.0, value = s % 1000;
        std::memcpy(b.data() + s * 24, &when, 8);
        std::memcpy(b.data() + s * 24 + 8, &value, 8);
        b[s * 24 + 16] = 1;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size()) {
        state.SkipWithError("cannot write the day file");
        return;
    }
    f.close();
    const QDate day(2024, 5, 6);
    const QDateTime later(QDate(2024, 5, 7), QTime(12, 0));
    size_t rows = 0, points = 0;
    for (auto _ : state) {
        qsizetype inFile = 0;
        // The record count found in the file comes back through inFile and is handed on to
        // historySeries. The returned records are dereferenced without a check.
        const auto records = readHistoryDay(path, day, &inFile);
        const auto table = historyTable(*records);
        const auto series = historySeries(*records, inFile, day, 0, later);
        rows = table.size();
        points = series.size();
        // This keeps the series' buffer observable, so the series construction cannot be dropped
        // as unused work.
        benchmark::DoNotOptimize(series.data());
    }
    state.counters["rows"] = double(rows);
    state.counters["points"] = double(points);
}
BENCHMARK(BM_LoadDay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The application object exists before any benchmark builds a Workstation or writes files
    // through Qt.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("History of %d variables, each changing once per round (targets: >= 200000 records/s,\n"
                " <= 63 ms engine time per round); one day of 86400 records loaded (target <= 50 ms)\n",
                kVars);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
