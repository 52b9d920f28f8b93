// The alarm check of one processing tick over a full table of 12600
// variables, with 100 definitions and with 12600 (one per variable,
// "Tag_i>90"):
//   Quiet/N       no condition changes (every condition evaluated, nothing drawn)
//   QuietFresh/N  the same with every condition split anew at each evaluation
//   Raise/Clear   a tick raising all 12600, one clearing them (journal off)
//   RaiseJournal  a tick raising all 12600 with the journal on, each message
//                 appended to a real file (figure only)
// Prints the figures with their targets and the ratio of fresh to kept parses.
#include "alarms/alarmengine.h"
#include "common/cp1251.h"
#include "host/workstation.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace kordan;

namespace {

// Each station fills the table to this capacity, so the count serves both as the variable count
// and as the number of definitions in the one-per-variable case.
constexpr int kVars = VariableTable::kMaxPerems;

// The event journal as a file: one free-event line per message, kept open.
struct FileJournal : HistoryService {
    QTemporaryDir dir;
    // Declared after dir because members initialise in declaration order, so the temporary
    // directory exists before its path is taken.
    QFile file{dir.filePath("reg.txt")};
    FileJournal() { file.open(QIODevice::WriteOnly | QIODevice::Append); }
    // History and journal records are dropped; only writeJournal reaches the file.
    void historyRecord(const QString&, int, int, double) override {}
    void journalRecord(const QString&, int, const QString&) override {}
    void writeJournal(int, const QString& text, bool, const QString&) override {
        // Each message gets a fixed time prefix and a CRLF ending and is written as CP1251.
        // Nothing is flushed here; RaiseJournal flushes after each check.
        file.write(toCp1251(QStringLiteral("07:08:09 ") + text + QStringLiteral("\r\n")));
    }
};

// Every variable starts at "50" and every condition tests above 90, so a new station has no alarm
// raised. Priorities cycle through 0..10 (i % 11).
struct Station {
    Workstation ws;
    AlarmEngine engine{ws};
    explicit Station(int definitions, bool journal = false) {
        for (int i = 1; i <= kVars; ++i) {
            Tx2 v;
            v.Perem = QStringLiteral("Tag_%1").arg(i);
            v.Value = QStringLiteral("50");
            ws.vars().append(std::move(v));
        }
        for (int i = 1; i <= definitions; ++i) {
            TAlarm_Type a;
            a.Name = QStringLiteral("A%1").arg(i);
            a.Message = QStringLiteral("Tag_%1 выше 90").arg(i);
            a.Condition = QStringLiteral("Tag_%1>90").arg(i);
            a.Priority = i % 11;
            a.Journal = journal ? 1 : 0;
            ws.project().Alarms.push_back(a);
        }
        // One run start and one check at construction, so the first pass over the definitions is
        // never inside a measured loop.
        engine.startRun();
        engine.checkAlarms();
    }
    // Moving every value between "50" and "95" turns all conditions false or true at once.
    void setAll(const QString& value) {
        for (int i = 1; i <= kVars; ++i)
            ws.vars().perem(i).Value = value;
    }
};

// Built once per definition count and kept for the whole process. Quiet, QuietFresh, Raise and
// Clear therefore share stations, and Raise and Clear share the one with kVars definitions, which
// is why each of their iterations first sets a known state.
Station& station(int definitions) {
    static std::map<int, std::unique_ptr<Station>> s;
    auto& p = s[definitions];
    if (!p) p = std::make_unique<Station>(definitions);
    return *p;
}

void Quiet(benchmark::State& state) {
    Station& s = station(int(state.range(0)));
    s.ws.evaluator().setCaching(true);
    for (auto _ : state)
        s.engine.checkAlarms();
}
BENCHMARK(Quiet)->Arg(100)->Arg(kVars)->Unit(benchmark::kMicrosecond)->UseRealTime();

void QuietFresh(benchmark::State& state) {
    Station& s = station(int(state.range(0)));
    // Caching is switched back on after the loop, so later benchmarks on the same shared station
    // see kept parses again.
    s.ws.evaluator().setCaching(false);
    for (auto _ : state)
        s.engine.checkAlarms();
    s.ws.evaluator().setCaching(true);
}
BENCHMARK(QuietFresh)->Arg(100)->Arg(kVars)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Raise(benchmark::State& state) {
    Station& s = station(kVars);
    for (auto _ : state) {
        // The clearing check and the value change are untimed, so only the check that raises all
        // kVars alarms is measured.
        state.PauseTiming();
        s.setAll(QStringLiteral("50"));
        s.engine.checkAlarms();
        s.setAll(QStringLiteral("95"));
        state.ResumeTiming();
        s.engine.checkAlarms();
    }
    // After the last iteration every alarm must be up, or the run is reported as failed.
    if (s.engine.AlarmCount() != kVars) state.SkipWithError("not all raised");
}
BENCHMARK(Raise)->Unit(benchmark::kMillisecond)->UseRealTime();

void Clear(benchmark::State& state) {
    Station& s = station(kVars);
    for (auto _ : state) {
        state.PauseTiming();
        s.setAll(QStringLiteral("95"));
        s.engine.checkAlarms();
        s.setAll(QStringLiteral("50"));
        state.ResumeTiming();
        s.engine.checkAlarms();
    }
    // After the last iteration no alarm may remain, or the run is reported as failed.
    if (s.engine.AlarmCount() != 0) state.SkipWithError("not all cleared");
}
BENCHMARK(Clear)->Unit(benchmark::kMillisecond)->UseRealTime();

void RaiseJournal(benchmark::State& state) {
    // This station and its journal are static and separate from the cache, so they survive
    // repeated calls. The journal is attached after construction, when every value is still "50".
    static Station s(kVars, true);
    static FileJournal journal;
    s.ws.services().history = &journal;
    for (auto _ : state) {
        state.PauseTiming();
        s.setAll(QStringLiteral("50"));
        s.engine.checkAlarms();
        // This flush is untimed, so buffered lines from the clearing tick are not charged to the
        // next measured check. The flush after the timed check is counted.
        journal.file.flush();
        s.setAll(QStringLiteral("95"));
        state.ResumeTiming();
        s.engine.checkAlarms();
        journal.file.flush();
    }
}
BENCHMARK(RaiseJournal)->Unit(benchmark::kMillisecond)->UseRealTime();

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> us; // mean wall time per tick
    void ReportRuns(const std::vector<Run>& runs) override {
        // real_accumulated_time is in seconds; for example, 0.5 s over 1000 iterations gives 0.5 *
        // 1e6 / 1000 = 500 us per tick. Runs with zero iterations are skipped, so there is no
        // division by zero.
        for (const Run& r : runs)
            if (r.iterations > 0) us[r.benchmark_name()] = r.real_accumulated_time * 1e6 / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Alarm check of one tick over %d variables\n", kVars);
    Collector r;
    benchmark::RunSpecifiedBenchmarks(&r);
    // A benchmark that was filtered out reads as 0.
    auto at = [&](const char* name) { return r.us.count(name) ? r.us[name] : 0.0; };
    const std::string big = std::to_string(kVars);
    // The names carry "/real_time" because every benchmark here uses UseRealTime.
    std::printf("\nquiet tick, 100 definitions:   %8.1f us (target <= 20 us)\n", at("Quiet/100/real_time"));
    std::printf("quiet tick, %s definitions: %8.1f us (target <= 2000 us)\n", big.c_str(),
                at(("Quiet/" + big + "/real_time").c_str()));
    std::printf("tick raising all %s:        %8.2f ms (target <= 50 ms)\n", big.c_str(), at("Raise/real_time") / 1e3);
    std::printf("tick clearing all %s:       %8.2f ms (target <= 50 ms)\n", big.c_str(), at("Clear/real_time") / 1e3);
    std::printf("tick raising all, journalled to a file: %.2f ms\n", at("RaiseJournal/real_time") / 1e3);
    // Fresh time over kept time: for example, 300 us fresh against 15 us kept prints 20.0x. The
    // line is skipped when Quiet did not run.
    for (const std::string& n : {std::string("100"), big}) {
        const double kept = at(("Quiet/" + n + "/real_time").c_str());
        const double fresh = at(("QuietFresh/" + n + "/real_time").c_str());
        if (kept > 0)
            std::printf("parse at every evaluation, %s definitions: %.1f us, %.1fx the kept parses (target >= 10x)\n",
                        n.c_str(), fresh, fresh / kept);
    }
    benchmark::Shutdown();
    return 0;
}
