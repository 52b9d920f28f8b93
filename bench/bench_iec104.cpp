// The IEC 60870-5-104 station under a full table: 15000 signals (10000
// telesignals, 5000 measured values) and one controlling station with k 12,
// w 8 that acknowledges every w I-frames. The controlling station is the
// tests' own peer, on the same event loop as the station.
// Prints the time from the interrogation command to its termination and the
// latency from a variable's change (ProcessChange) to its frame arriving on
// the client's socket, p50/p99 over 10000 changes.
#include "../tests/support/iec104peer.h"
#include "host/workstation.h"
#include "slaves/iec104station.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace kordan;
using namespace kordan::test;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kTelesignals = 10000;
constexpr int kMeasured = 5000;
constexpr int kChanges = 10000;

struct Figures {
    double interrogationMs = 0;
    int interrogationObjects = 0;
    double p50Ms = 0, p99Ms = 0;
    int lost = 0;
};
Figures g_figures;

double ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void run() {
    Workstation ws;
    Iec104Station station(ws);
    Project& p = ws.project();
    p.Slave.Address = 1;
    p.Iec104.On = true;
    p.Iec104.K = 12;
    p.Iec104.W = 8;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        p.Iec104.Port = probe.serverPort();
    }
    // The variable table holds 12600 at most: each telesignal variable feeds
    // two rows of the discrete inputs, each signal its own object address.
    constexpr int kPointVars = kTelesignals / 2;
    for (int i = 1; i <= kPointVars + kMeasured; ++i) {
        Tx2 v;
        v.Perem = QStringLiteral("V%1").arg(i);
        v.slot = Slot_ModbusMaster;
        ws.vars().append(v);
        if (i > kPointVars)
            p.Slave.Registers.push_back({v.Perem, {}, kTelesignals + i - kPointVars, 0, 0, 5, 1});
    }
    for (int k = 1; k <= kTelesignals; ++k)
        p.Slave.DiscreteInputs.push_back(
            {QStringLiteral("V%1").arg((k - 1) % kPointVars + 1), {}, k, 0, 0, 0, 1});
    ws.startRunMode();
    const int firstMeasured = kPointVars + 1;
    for (int i = 1; i <= kPointVars + kMeasured; ++i)
        ws.DeliverSourceValue(i, ws.vars().perem(i).Perem,
                              i < firstMeasured ? QString::number(i % 2) : QString::number(i * 0.5));

    Iec104Peer peer;
    peer.autoAck = true;
    peer.w = 8;
    if (!peer.connectTo(quint16(p.Iec104.Port)) || !peer.startDt()) {
        std::fprintf(stderr, "cannot reach the station\n");
        return;
    }
    // The changes made before the connection arrive first as spontaneous objects.
    waitUntil([&] { return peer.objects(36, 3).size() >= size_t(kMeasured); }, 20000);
    peer.frames.clear();

    Steady::time_point done{};
    int objects = 0;
    peer.onFrame = [&](const PeerFrame& f) {
        if (f.format == 'I' && f.cot == 20) objects += f.count;
        if (f.format == 'I' && f.type == 100 && f.cot == 10) done = Steady::now();
    };
    const auto start = Steady::now();
    peer.sendI(hexBytes("64 01 06 00 01 00 00 00 00 14"));
    waitUntil([&] { return done != Steady::time_point{}; }, 20000);
    g_figures.interrogationMs = done == Steady::time_point{} ? -1 : ms(done - start);
    g_figures.interrogationObjects = objects;
    peer.frames.clear();

    // One change at a time: a measured value takes a new value and the
    // latency runs until its frame is read from the socket.
    std::vector<double> latencies;
    latencies.reserve(kChanges);
    uint32_t expected = 0;
    Steady::time_point arrived{};
    peer.onFrame = [&](const PeerFrame& f) {
        if (f.format == 'I' && f.type == 36 && !f.objects.empty() && f.objects[0].ioa == expected)
            arrived = Steady::now();
    };
    for (int n = 0; n < kChanges; ++n) {
        const int index = firstMeasured + n % kMeasured;
        expected = uint32_t(kTelesignals + 1 + n % kMeasured);
        arrived = {};
        const auto t0 = Steady::now();
        ws.DeliverSourceValue(index, ws.vars().perem(index).Perem, QString::number(100000 + n));
        // Served without a polling timer: the socket's event wakes the loop.
        const auto deadline = t0 + std::chrono::seconds(2);
        while (arrived == Steady::time_point{} && Steady::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (arrived == Steady::time_point{}) {
            ++g_figures.lost;
            continue;
        }
        latencies.push_back(ms(arrived - t0));
        if (peer.frames.size() > 1000) peer.frames.clear();
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        g_figures.p50Ms = latencies[latencies.size() / 2];
        g_figures.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    ws.closing = true;
    ws.returnToEditMode();
}

void BM_Iec104Station(benchmark::State& state) {
    for (auto _ : state)
        run();
    state.counters["gi_ms"] = g_figures.interrogationMs;
    state.counters["p50_ms"] = g_figures.p50Ms;
    state.counters["p99_ms"] = g_figures.p99Ms;
}

} // namespace

BENCHMARK(BM_Iec104Station)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%d signals (%d telesignals, %d measured values), one client, k 12, w 8:\n",
                kTelesignals + kMeasured, kTelesignals, kMeasured);
    std::printf("interrogation C_IC_NA_1 to ACTTERM: %.1f ms for %d objects (goal < 300 ms)\n",
                g_figures.interrogationMs, g_figures.interrogationObjects);
    std::printf(
        "change to frame on the client's socket over %d changes: p50 %.3f ms, p99 %.3f ms (goal p99 < 50 "
        "ms)%s\n",
        kChanges, g_figures.p50Ms, g_figures.p99Ms,
        g_figures.lost ? qPrintable(QStringLiteral(", %1 not seen").arg(g_figures.lost)) : "");
    return 0;
}
