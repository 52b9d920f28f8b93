// The processing cycle on a full table: 12600 variables, each with a
// conversion formula and a register of the slave map.
//   FullCycle      every variable changes before each cycle
//   UnchangedCycle nothing changes (the cost of the scans alone)
// Prints the time of one MainCycle and the changes handled per second.
#include "core/workstation.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace kordan;

namespace {

constexpr int kVars = VariableTable::kMaxPerems;

struct Table {
    Workstation ws;
    std::vector<QString> raw[2];

    Table() {
        for (int i = 1; i <= kVars; ++i) {
            Tx2 v;
            v.Perem = QStringLiteral("TAG_%1").arg(i);
            v.slot = Slot_OPC;
            v.Conv_Formula = QStringLiteral("x*2+1");
            v.Slave_Type = 4;
            v.Slave_Addr = (i * 2) % 65536;
            v.Reg_Format = i % 7;
            ws.vars().append(std::move(v));
        }
        for (int k = 0; k < 2; ++k) {
            raw[k].resize(kVars + 1);
            for (int i = 1; i <= kVars; ++i)
                raw[k][size_t(i)] = QString::number(100.0 + i * 0.0137 + k, 'f', 4);
        }
    }
    void deliverAll(int k) {
        for (int i = 1; i <= kVars; ++i)
            ws.vars().perem(i).Value = raw[k][size_t(i)];
    }
};

Table& table() {
    static Table t;
    return t;
}

void FullCycle(benchmark::State& state) {
    Table& t = table();
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.deliverAll(k);
        k ^= 1;
        state.ResumeTiming();
        t.ws.MainCycle();
    }
    state.counters["changes_per_s"] =
        benchmark::Counter(double(kVars) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["variables"] = kVars;
}
BENCHMARK(FullCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

void UnchangedCycle(benchmark::State& state) {
    Table& t = table();
    t.ws.MainCycle(); // settle: every old text equals its value
    for (auto _ : state)
        t.ws.MainCycle();
    state.counters["variables"] = kVars;
}
BENCHMARK(UnchangedCycle)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("MainCycle on %d variables, each with a conversion formula and a slave register\n"
                "(target: full cycle under 25 ms, unchanged cycle under 1 ms)\n",
                kVars);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
