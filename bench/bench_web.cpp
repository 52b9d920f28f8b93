// The web server of a running workstation with 12 600 measurements whose
// values all change every cycle on the engine thread. Prints:
// - the size of the measurements page "/";
// - the time the engine thread spends taking and publishing a snapshot;
// - one client's page times, p50 and p99 (request sent to page received);
// - ten clients at once: pages per second and p99.
#include "archives/web/webpages.h"
#include "archives/web/webserver.h"
#include "host/workstation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include "benchsupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>

using namespace kordan;

namespace {

// 12 600 variables are grouped into substations of 20 by integer division in Site.
constexpr int kVars = 12600;

using kordan::bench::serveUntil;

using kordan::bench::percentile;

// A workstation in run mode with its web server on a free port, and the
// engine thread changing every value each 100 ms cycle.
struct Site {
    // Members are destroyed in reverse order. The server goes before the workstation it was built
    // from, and the temporary folder is removed last, after the workstation.
    QTemporaryDir dir;
    Workstation ws;
    std::unique_ptr<WebServer> server;
    QTimer cycle;
    int round = 0;

    Site() {
        ws.settings().programFolder = dir.path();
        // load.ini is written into the program folder before the server is constructed. A failed
        // open leaves no file and is not reported.
        QFile ini(dir.filePath(QStringLiteral("load.ini")));
        if (ini.open(QIODevice::WriteOnly)) ini.write("[Web]\r\nAddress=127.0.0.1\r\n");
        ini.close();
        for (int i = 1; i <= kVars; ++i) {
            Tx2 v;
            v.Perem = QStringLiteral("Feeder%1.P").arg(i);
            v.Rus_name = QStringLiteral("Активная мощность фидера %1").arg(i);
            // i/20 truncates: Feeder1..19 fall on PS0, Feeder20..39 on PS1, and so on.
            v.Obj_Eng_Name = QStringLiteral("PS%1").arg(i / 20);
            v.Obj_Rus_Name = QStringLiteral("Подстанция %1").arg(i / 20);
            v.slot = Slot_OPC;
            v.Value = QStringLiteral("0");
            ws.vars().append(v);
        }
        ws.project().Web.On = true;
        // Port 0 leaves the port to the server. fetch() reads the actual one back through port().
        ws.project().Web.Port = 0;
        server = std::make_unique<WebServer>(ws);
        ws.startRunMode();
        ws.Timer1.stop(); // the cycle below stands for the processing cycle
        QObject::connect(&cycle, &QTimer::timeout, [this] { changeAll(); });
        // The timer only fires while the main thread serves events, as serveUntil() does during
        // the client benchmarks.
        cycle.start(100);
    }
    ~Site() {
        cycle.stop();
        ws.closing = true;
        ws.returnToEditMode();
    }
    // Each round sets every value to round·0.37 + i·1.001 with three decimals, so all 12 600
    // values change every call. Example: round 1, i=1 gives "1.371".
    void changeAll() {
        ++round;
        for (int i = 1; i <= kVars; ++i)
            ws.vars().perem(i).Value = QString::number(round * 0.37 + i * 1.001, 'f', 3);
    }
};

// main() sets this before the benchmarks run and clears it before the Site on its stack is
// destroyed.
Site* g_site = nullptr;

// Values are changed first and outside the timer, so only publish() is measured. percentile(…,
// 1.0) gives the largest sample.
void BM_Snapshot(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        g_site->changeAll();
        QElapsedTimer t;
        t.start();
        g_site->server->publish();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["max_ms"] = percentile(ms, 1.0);
}

// Building the page "/" from a fresh snapshot (every row rendered), on this thread.
void BM_BuildPage(benchmark::State& state) {
    std::vector<double> ms;
    size_t bytes = 0;
    for (auto _ : state) {
        g_site->changeAll();
        g_site->server->publish();
        // The snapshot is fetched after publish() and before the timer starts. Only building and
        // wrapping the page are timed, for a fixed date.
        const auto snap = g_site->server->snapshot();
        QElapsedTimer t;
        t.start();
        const std::string page =
            web::wholePage(web::buildPage(web::WebPage::Measurements, {}, *snap, QDate(2015, 3, 10)));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        bytes = page.size();
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["page_bytes"] = double(bytes);
}

// `clients` threads fetch "/" for `seconds`; the engine thread keeps cycling.
void fetch(benchmark::State& state, int clients, double seconds) {
    // Every client thread owns one keep-alive connection and loops on its own clock for `seconds`.
    // Meanwhile the main thread serves Qt events, so the 100 ms cycle and the server keep running.
    const int port = g_site->server->port();
    std::vector<double> ms;
    std::mutex m;
    std::atomic<int> done{0};
    std::atomic<int64_t> pages{0}, failures{0}, bytes{0};
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            std::vector<double> mine;
            QElapsedTimer run;
            run.start();
            while (double(run.elapsed()) / 1000 < seconds) {
                QElapsedTimer t;
                t.start();
                auto r = client.Get("/");
                // failures++ returns the old count, so only the first failed request is printed.
                // Failed requests add no time sample.
                if (!r || r->status != 200) {
                    if (failures++ == 0)
                        std::fprintf(stderr, "bench_web: a request failed: %s\n",
                                     r ? std::to_string(r->status).c_str()
                                       : httplib::to_string(r.error()).c_str());
                    continue;
                }
                mine.push_back(double(t.nsecsElapsed()) / 1e6);
                // bytes keeps the size of the last page received, not a sum.
                bytes = int64_t(r->body.size());
                ++pages;
            }
            // Each thread merges its samples once, under the mutex, and only then counts itself
            // done.
            std::lock_guard lock(m);
            ms.insert(ms.end(), mine.begin(), mine.end());
            ++done;
        });
    // The wait gives up seconds·1000 + 30 000 ms after it starts. The join below still waits for
    // every thread.
    for (auto _ : state)
        serveUntil([&] { return done == clients; }, int(seconds * 1000) + 30000);
    for (std::thread& t : threads)
        t.join();
    state.counters["page_bytes"] = double(bytes);
    // Pages per second is measured over wall time from before the threads start until after all of
    // them are joined.
    state.counters["pages_per_s"] = double(pages) / (double(wall.elapsed()) / 1000);
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["failures"] = double(failures);
}

void BM_OneClient(benchmark::State& state) {
    fetch(state, 1, 5);
}
void BM_TenClients(benchmark::State& state) {
    fetch(state, 10, 5);
}

// The run names these produce, with the "/iterations:N/real_time" suffixes, are the keys main()
// looks up in the collector.
BENCHMARK(BM_Snapshot)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPage)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneClient)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Site site;
    g_site = &site;
    if (!site.server->listening()) {
        std::fputs("bench_web: the web server did not start\n", stderr);
        return 1;
    }
    kordan::bench::CounterCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] creates an empty entry for a benchmark that did not run, for example one excluded
    // by a filter, so the empty() checks below skip its line.
    auto& s = reporter.values["BM_Snapshot/iterations:50/real_time"];
    auto& build = reporter.values["BM_BuildPage/iterations:20/real_time"];
    auto& one = reporter.values["BM_OneClient/iterations:1/real_time"];
    auto& ten = reporter.values["BM_TenClients/iterations:1/real_time"];
    std::printf("\n%d measurements changing every 100 ms cycle, page \"/\" over 127.0.0.1:\n", kVars);
    if (!one.empty()) std::printf("page size: %.0f bytes\n", one["page_bytes"]);
    if (!s.empty())
        std::printf("snapshot on the engine thread: p50 %.2f ms, max %.2f ms (target <= 2 ms)\n", s["p50_ms"],
                    s["max_ms"]);
    if (!build.empty())
        std::printf("page built from a fresh snapshot: p50 %.1f ms (later requests of the same snapshot "
                    "reuse its rows)\n",
                    build["p50_ms"]);
    if (!one.empty())
        std::printf("one client: p50 %.1f ms, p99 %.1f ms per page (goal p99 < 50 ms), %.0f failures\n",
                    one["p50_ms"], one["p99_ms"], one["failures"]);
    if (!ten.empty())
        std::printf(
            "ten clients: %.0f pages/s (target >= 100), p99 %.1f ms (target < 200 ms), %.0f failures\n",
            ten["pages_per_s"], ten["p99_ms"], ten["failures"]);
    benchmark::Shutdown();
    g_site = nullptr;
    return 0;
}
