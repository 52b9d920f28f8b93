// The processing cycle on a full table of 12600 variables, with a scheme
// display attached: one scheme of 1000 value texts, each bound to a variable,
// is updated with every change of its variable.
//   FullCycle      every variable has a conversion formula and a register of
//                  the slave map, and changes before each cycle
//   UnchangedCycle the same table with nothing changed (the cost of the scans alone)
//   ComputedCycle  every variable is computed by a formula naming two other
//                  variables and the time, so all change at every cycle
// Prints the time of one MainCycle, the changes handled per second, and for
// the computed cycle the time per formula.
//
// bench_propagation --write-project FILE writes the computed table as a
// project file (cycle of 1000 ms) and exits: the same load for `kordan run`,
// to measure the whole process.
#include "host/workstation.h"
#include "model/projectfile.h"
#include "model/schemes/schemeset.h"
#include "schemes/displayservice.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

using namespace kordan;

namespace {

constexpr int kVars = VariableTable::kMaxPerems;
constexpr int kBoundObjects = 1000;

// A workstation with the scheme display and its bound value texts.
struct Station {
    Workstation ws;
    SchemeDisplay display{ws};

    void bindObjects() {
        auto scheme = std::make_unique<Scheme>();
        for (int i = 1; i <= kBoundObjects; ++i) {
            SchemeObject o(QStringLiteral("TStaticTextVs"), QStringLiteral("txt%1").arg(i));
            o.setNamePerem(ws.vars().perem(i * (kVars / kBoundObjects)).Perem);
            scheme->addObject(std::move(o));
        }
        addProjectScheme(ws.project(), std::move(scheme));
        display.buildBindings();
    }
};

struct Table : Station {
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
        bindObjects();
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

// Each value grows at every cycle, so every formula sees new values.
void fillComputed(VariableTable& vars) {
    for (int i = 1; i <= kVars; ++i) {
        Tx2 v;
        v.Perem = QStringLiteral("CALC_%1").arg(i);
        v.slot = Slot_Computed;
        const int a = 1 + (i * 7919) % kVars, b = 1 + (i * 104729 + 17) % kVars;
        v.Path = QStringLiteral("(CALC_%1+CALC_%2)*0.5+sec+1").arg(a).arg(b);
        v.Conv_Formula = v.Path; // as the start of run mode sets it
        v.Value = QStringLiteral("0");
        vars.append(std::move(v));
    }
}

struct Computed : Station {
    Computed() {
        fillComputed(ws.vars());
        bindObjects();
    }
};

Computed& computed() {
    static Computed c;
    return c;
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

void ComputedCycle(benchmark::State& state) {
    Computed& c = computed();
    for (auto _ : state)
        c.ws.MainCycle();
    state.counters["variables"] = kVars;
}
BENCHMARK(ComputedCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the computed cycle's times for the summary line.
class Collector : public benchmark::ConsoleReporter {
public:
    double computedWallMs = 0, computedCpuMs = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.benchmark_name().rfind("ComputedCycle", 0) != 0 || r.iterations == 0) continue;
            computedWallMs = r.real_accumulated_time * 1e3 / double(r.iterations);
            computedCpuMs = r.cpu_accumulated_time * 1e3 / double(r.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--write-project") {
        Project p;
        fillComputed(p.vars);
        p.ProcessingInterval = 1000;
        QString error;
        if (!saveProject(p, QString::fromLocal8Bit(argv[2]), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    std::printf("MainCycle on %d variables, a display attached with %d bound value texts\n"
                "(targets: full cycle under 25 ms, unchanged cycle under 1 ms,\n"
                " computed cycle (two names and the time each) under 10 ms)\n",
                kVars, kBoundObjects);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.computedWallMs > 0)
        std::printf("\ncomputed cycle: %.2f ms wall, %.2f ms CPU; %.3f us wall per formula (%.3f us CPU)\n",
                    reporter.computedWallMs, reporter.computedCpuMs, reporter.computedWallMs * 1e3 / kVars,
                    reporter.computedCpuMs * 1e3 / kVars);
    benchmark::Shutdown();
    return 0;
}
