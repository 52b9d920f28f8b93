// The OPC client delivering into the engine. There is no independent OPC peer,
// so the figures are absolute. The simulation server runs in a thread of its
// own; the client, DeliverSourceValue and ProcessChange run on this (main)
// thread, whose CPU time gives its busy share.
// - Rate500: 12600 items on four servers (two local sockets, two names on one
//   TCP endpoint), group rate 500 ms, every item changing every period:
//   items/s into ProcessChange (goal 25 200/s, no period missed) and the main
//   thread's busy share (goal <= 20 %).
// - Ceiling: all items changing every millisecond at the shortest rate
//   (100 ms): items/s delivered, the main thread's busy share, and the
//   ceiling, delivered / busy share (goal >= 200 000/s).
// - Latency: one item changed by the server, time until its ProcessChange,
//   p50/p99, at rate 100 ms (goal p99 <= 110 ms) and with the period wait
//   taken out (each change stamped at the moment its period ends: p99 <= 2 ms).
#include "acquisition/opcclientservice.h"
#include "acquisition/opcsimserver.h"
#include "host/workstation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>

using namespace kordan;
using namespace kordan::opc;

namespace {

constexpr int kItems = 12600;
const QStringList kNames = {"Bench.L1", "Bench.L2", "Bench.T1", "Bench.T2"};

double threadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The server in its own thread. `perName` items per name, each an int.
class ServerThread {
public:
    ServerThread(int perName, int changeMs) {
        server_ = new OpcSimServer;
        for (const QString& n : kNames) {
            SimSpace& s = server_->addServer(n, false);
            for (int i = 0; i < perName; ++i)
                s.addItem(QStringLiteral("I%1").arg(i), Value::Int, SimItem::Ramp, false);
        }
        server_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            server_,
            [this, changeMs] {
                QString e;
                server_->listenLocal(&e);
                server_->listenTcp(QHostAddress::LocalHost, 0, &e);
                port_ = server_->tcpPort();
                server_->setChangeInterval(changeMs);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    quint16 port() const { return port_; }
    OpcSimServer* server() { return server_; }
    template <class F> void run(F f) { QMetaObject::invokeMethod(server_, f, Qt::BlockingQueuedConnection); }

private:
    QThread thread_;
    OpcSimServer* server_;
    quint16 port_ = 0;
};

struct Client {
    Workstation ws;
    OpcClientService opc{ws};
    int64_t changes = 0;
    // Deliveries of each group come in bursts, one per period.
    int perName_ = 1;
    std::vector<int64_t> lastMs, bursts;
    QElapsedTimer clock;
    Client(int perName, quint16 port, int rate) {
        perName_ = perName;
        lastMs.assign(size_t(kNames.size()), -1000);
        bursts.assign(size_t(kNames.size()), 0);
        clock.start();
        LoadIniSettings ini;
        ini.OPCUpdateRate = rate;
        opc.setSettings(ini);
        for (int n = 0; n < kNames.size(); ++n)
            for (int i = 0; i < perName; ++i) {
                Tx2 v;
                v.Perem = QStringLiteral("V%1_%2").arg(n).arg(i);
                v.slot = Slot_OPC;
                v.AppName = kNames[n];
                v.Path = n < 2 ? QString() : QStringLiteral("127.0.0.1:%1").arg(port);
                v.TopicName = QStringLiteral("I%1").arg(i);
                ws.vars().append(v);
            }
        ws.onChange = [this](int index, const QString&, const QString&) {
            ++changes;
            const size_t g = size_t((index - 1) / perName_);
            const int64_t now = clock.elapsed();
            if (now - lastMs[g] > 200) ++bursts[g];
            lastMs[g] = now;
        };
        ws.Run_Mode = 1;
        opc.ConnectOPC();
    }
    ~Client() {
        opc.DisconnectOPC();
        ws.Run_Mode = 0;
    }
};

// Serves events for `ms` without polling, so idle time costs no CPU.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Rate500(benchmark::State& state) {
    QTemporaryDir rt;
    qputenv("XDG_RUNTIME_DIR", rt.path().toUtf8());
    for (auto _ : state) {
        ServerThread server(kItems / 4, 500);
        Client client(kItems / 4, server.port(), 500);
        spin(1500); // the first full sends
        client.changes = 0;
        std::fill(client.bursts.begin(), client.bursts.end(), 0);
        const double cpu0 = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        spin(10000);
        const double seconds = wall.elapsed() / 1000.0;
        const double busy = (threadCpuMs() - cpu0) / (seconds * 10.0);
        state.counters["items_per_s"] = double(client.changes) / seconds;
        state.counters["busy_pct"] = busy;
        // 20 periods in 10 s; the window's two ends may cut one.
        const int64_t fewest = *std::min_element(client.bursts.begin(), client.bursts.end());
        state.counters["periods_min_of_20"] = double(fewest);
    }
}

void Ceiling(benchmark::State& state) {
    QTemporaryDir rt;
    qputenv("XDG_RUNTIME_DIR", rt.path().toUtf8());
    for (auto _ : state) {
        // Every item changes every millisecond and the groups run at the
        // shortest rate (100 ms): 126 000 items/s offered, the most 12600
        // variables can take through periods. The ceiling is what the main
        // thread would deliver if it did nothing else: delivered / busy share.
        ServerThread server(kItems / 4, 1);
        Client client(kItems / 4, server.port(), 100);
        spin(1000);
        client.changes = 0;
        const double cpu0 = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        spin(4000);
        const double seconds = wall.elapsed() / 1000.0;
        const double busy = (threadCpuMs() - cpu0) / (seconds * 1000.0);
        const double delivered = double(client.changes) / seconds;
        state.counters["items_per_s"] = delivered;
        state.counters["busy_pct"] = busy * 100.0;
        state.counters["ceiling_items_per_s"] = busy > 0 ? delivered / busy : 0;
    }
}

void Latency(benchmark::State& state) {
    const bool periodOut = state.range(0) == 1;
    QTemporaryDir rt;
    qputenv("XDG_RUNTIME_DIR", rt.path().toUtf8());
    for (auto _ : state) {
        ServerThread server(1, 0);
        Workstation ws;
        OpcClientService opc{ws};
        LoadIniSettings ini;
        ini.OPCUpdateRate = 100;
        opc.setSettings(ini);
        Tx2 v;
        v.Perem = "L";
        v.slot = Slot_OPC;
        v.AppName = kNames[0];
        v.TopicName = "I0";
        ws.vars().append(v);
        std::vector<double> lat;
        ws.onChange = [&](int, const QString&, const QString& text) {
            const int64_t sent = text.toLongLong();
            if (sent > 1000) lat.push_back(double(nowUs() - sent) / 1000.0);
        };
        ws.Run_Mode = 1;
        opc.ConnectOPC();
        spin(300);
        if (periodOut) {
            // Each value is stamped the moment its period ends and it goes out.
            server.run([&server] {
                server.server()->beforeSend = [](SimModel& m) {
                    const int64_t t = nowUs();
                    m.space(kNames[0])->set(0, Value::ofInt(t), kQualityGood, t / 1000);
                };
            });
            spin(8000);
        } else {
            // Changes at odd moments: each waits for the end of its period.
            QTimer change;
            QObject::connect(&change, &QTimer::timeout, [&server] {
                server.run([&server] {
                    const int64_t t = nowUs();
                    server.server()->model().space(kNames[0])->set(0, Value::ofInt(t), kQualityGood, t / 1000);
                    server.server()->changed();
                });
            });
            change.start(37);
            spin(8000);
        }
        opc.DisconnectOPC();
        ws.Run_Mode = 0;
        std::sort(lat.begin(), lat.end());
        if (!lat.empty()) {
            state.counters["p50_ms"] = lat[lat.size() / 2];
            state.counters["p99_ms"] = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
            state.counters["samples"] = double(lat.size());
        }
    }
}

} // namespace

BENCHMARK(Rate500)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Ceiling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Latency)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
