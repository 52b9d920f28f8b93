// The DMZ link with a master and a slave workstation in one process on
// 127.0.0.1, 12 600 variables each. Prints:
// - values mirrored per second, from the master's hand-over of a message
//   with every variable changed to the last delivery on the slave;
// - the time a full refresh takes from hand-over to the slave;
// - the latency of single changes from the master's change handling to the
//   slave's, with the real 1 s DMZ timer, p50 and p99.
#include "host/workstation.h"
#include "slaves/dmzlinkservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>

using namespace kordan;

namespace {

// Fixed at 12600 here rather than taken from the table capacity.
constexpr int kVars = 12600;

// The one clock that all timestamps below are read from. main starts it before any benchmark runs.
QElapsedTimer g_clock;

// Listening on port 0 lets the system pick a free port. The server closes when s goes out of
// scope, and only the number is kept.
int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

using kordan::bench::serveUntil;

struct Pair {
    Workstation master, slave;
    DmzLinkService masterLink{master}, slaveLink{slave};
    int64_t slaveChanges = 0;

    Pair() {
        const int port = freePort();
        // Both sides get the same port and slave address. Master variables come from the OPC slot
        // and slave variables from the DMZ slot, in the same order with the same names.
        for (Workstation* ws : {&master, &slave}) {
            DmzSettings& d = ws->project().Dmz;
            d.On = true;
            d.Port = port;
            d.SlaveIp = QStringLiteral("127.0.0.1");
            for (int i = 1; i <= kVars; ++i) {
                Tx2 v;
                v.Perem = QStringLiteral("Feeder%1.P").arg(i);
                v.slot = uint8_t(ws == &master ? Slot_OPC : Slot_DMZ);
                ws->vars().append(v);
            }
        }
        master.project().Dmz.Role = 0;
        slave.project().Dmz.Role = 1;
        // BM_ChangeLatency replaces this counter with its own handler.
        slave.onChange = [this](int, const QString&, const QString&) { ++slaveChanges; };
        slave.startRunMode();
        master.startRunMode();
        // Only the DMZ timer drives the link here; the processing cycles stay out.
        master.Timer1.stop();
        slave.Timer1.stop();
        // Serves events for up to 5 s until the slave link has one client; the outcome is not
        // checked.
        serveUntil([&] { return slaveLink.clientCount() == 1; }, 5000);
    }
    ~Pair() {
        master.closing = slave.closing = true;
        master.returnToEditMode();
        slave.returnToEditMode();
    }
    // Values are round*100000+i, so every variable gets a new text each round; for example, round
    // 3 gives variable 12 the text "300012".
    void changeAll(int round) {
        for (int i = 1; i <= kVars; ++i)
            master.DeliverSourceValue(i, master.vars().perem(i).Perem, QString::number(round * 100000 + i));
    }
};

using kordan::bench::percentile;

void BM_MirrorAllChanged(benchmark::State& state) {
    Pair pair;
    // With the timer stopped, only the direct Timer_demil_zoneTimer calls below send messages.
    pair.master.Timer_demil_zone.stop();
    double seconds = 0;
    int64_t values = 0;
    std::vector<double> refreshMs;
    int round = 0;
    for (auto _ : state) {
        for (int r = 0; r < 10; ++r) {
            pair.changeAll(++round);
            // Single changes queue up to 10 001 at a time; the rest go with the next full refresh.
            const int queued = pair.master.dmzQueue().size();
            // The target is fixed before the hand-over, so the wait ends when every queued record
            // has been applied on the slave.
            const int64_t target = pair.slaveLink.recordsApplied() + queued;
            const qint64 t0 = g_clock.nsecsElapsed();
            pair.masterLink.Timer_demil_zoneTimer();
            // After 10 s without every record arriving, the run is marked failed and ends without
            // setting counters.
            if (!serveUntil([&] { return pair.slaveLink.recordsApplied() >= target; }, 10000)) {
                state.SkipWithError("slave did not receive every value");
                return;
            }
            seconds += double(g_clock.nsecsElapsed() - t0) / 1e9;
            values += queued;
        }
        for (int r = 0; r < 10; ++r) {
            // The target is taken before queuing the refresh, which adds exactly kVars records.
            const int64_t target = pair.slaveLink.recordsApplied() + kVars;
            pair.masterLink.QueueAllForDMZ();
            const qint64 t0 = g_clock.nsecsElapsed();
            pair.masterLink.Timer_demil_zoneTimer();
            if (!serveUntil([&] { return pair.slaveLink.recordsApplied() >= target; }, 10000)) {
                state.SkipWithError("slave did not receive the full refresh");
                return;
            }
            refreshMs.push_back(double(g_clock.nsecsElapsed() - t0) / 1e6);
        }
    }
    // Only the single-change rounds count here. For example, 10 rounds of 10001 values in 0.5 s
    // gives 200020 values/s.
    state.counters["values_per_second"] = double(values) / seconds;
    // Divides by 10 rounds, which holds because the benchmark runs exactly one iteration.
    state.counters["values_per_message"] = double(values) / 10;
    state.counters["full_refresh_ms_p50"] = percentile(refreshMs, 0.5);
    // A percentile of 1.0 gives the largest refresh time.
    state.counters["full_refresh_ms_max"] = percentile(refreshMs, 1.0);
}

void BM_ChangeLatency(benchmark::State& state) {
    Pair pair;
    // Keys join name and text. The texts come from a counter that only rises, so each change is
    // matched at most once, and slave changes without a master entry are ignored.
    QHash<QString, qint64> changedAt; // "name=value" -> when the master handled it
    std::vector<double> latencyMs;
    pair.master.onChange = [&](int, const QString& name, const QString& text) {
        changedAt.insert(name + u'=' + text, g_clock.nsecsElapsed());
    };
    pair.slave.onChange = [&](int, const QString& name, const QString& text) {
        const auto it = changedAt.constFind(name + u'=' + text);
        if (it != changedAt.constEnd()) latencyMs.push_back(double(g_clock.nsecsElapsed() - *it) / 1e6);
    };
    // A fixed seed makes the same variables change on every run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1, kVars);
    int counter = 0;
    QTimer changes;
    // Every 5 ms tick changes 20 random variables, nominally 4000 changes a second.
    QObject::connect(&changes, &QTimer::timeout, [&] {
        for (int k = 0; k < 20; ++k) {
            const int i = pick(rng);
            pair.master.DeliverSourceValue(i, pair.master.vars().perem(i).Perem, QString::number(++counter));
        }
    });
    for (auto _ : state) {
        changes.start(5);
        QElapsedTimer run;
        run.start();
        // Changes run for 8 s while events are served.
        serveUntil([&] { return run.elapsed() > 8000; }, 9000);
        changes.stop();
        // What is still on its way arrives with the next tick.
        serveUntil([&] { return false; }, 1300);
    }
    state.counters["changes"] = double(latencyMs.size());
    state.counters["p50_ms"] = percentile(latencyMs, 0.5);
    state.counters["p99_ms"] = percentile(latencyMs, 0.99);
}

// Each benchmark runs exactly once, which gives its name the "/iterations:1/real_time" suffix that
// main looks up.
BENCHMARK(BM_MirrorAllChanged)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    g_clock.start();
    benchmark::Initialize(&argc, argv);
    kordan::bench::CounterCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A missing name yields an empty map, which is why the printing below checks empty() first.
    auto& m = reporter.values["BM_MirrorAllChanged/iterations:1/real_time"];
    auto& l = reporter.values["BM_ChangeLatency/iterations:1/real_time"];
    std::printf("\n%d variables, master and slave on 127.0.0.1:\n", kVars);
    if (!m.empty())
        std::printf("mirrored: %.0f values/s in messages of %.0f changes, hand-over to the last delivery "
                    "(goal >= 200000)\n"
                    "full refresh: p50 %.1f ms, max %.1f ms (goal < 65 ms)\n",
                    m["values_per_second"], m["values_per_message"], m["full_refresh_ms_p50"],
                    m["full_refresh_ms_max"]);
    if (!l.empty())
        std::printf("change latency with the 1 s DMZ timer: p50 %.0f ms, p99 %.0f ms over %.0f changes "
                    "(goal p99 < 1200 ms)\n",
                    l["p50_ms"], l["p99_ms"], l["changes"]);
    benchmark::Shutdown();
    return 0;
}
