// Formula evaluation as value propagation does it: one parse and one
// evaluation per value change, over the conversion formulas of a full table,
// taken in table order. Prints evaluations per second with the kept split
// structures and with a fresh split at every use, their ratio, and the rate
// of x*0.1 alone. Names are found through the name index, as in run mode; one
// more run shows the cost of scanning the table for each name instead.
#include "scripts/evaluator.h"

#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace kordan;

namespace {

constexpr int kFormulas = VariableTable::kMaxPerems;
constexpr int kConstants = 200;

struct Setup {
    VariableTable vars;
    ScriptContext ctx;
    QStringList formulas;

    Setup() {
        // A full table: the constants K1..K200 spread among the other variables.
        int k = 0;
        for (int i = 1; i <= kFormulas; ++i) {
            Tx2 v;
            if (i % (kFormulas / kConstants) == 0 && k < kConstants) {
                ++k;
                v.Perem = QStringLiteral("K%1").arg(k);
                v.Value = QString::number(0.5 + k * 0.25);
            } else {
                v.Perem = QStringLiteral("Tag_%1").arg(i);
                v.Value = QString::number(i);
            }
            vars.append(std::move(v));
        }
        for (int i = 0; i < kFormulas; ++i) {
            switch (i % 4) {
            case 0:
                formulas << QStringLiteral("x*%1").arg(0.1 + i * 1e-5, 0, 'g', 10);
                break;
            case 1:
                formulas << QStringLiteral("(x-%1)/16*100").arg(4 + i);
                break;
            case 2:
                formulas << QStringLiteral("x*K%1+K%2").arg(1 + i % kConstants).arg(1 + (i / 7) % kConstants);
                break;
            default:
                formulas << QStringLiteral("(x>%1)and(x<%2)").arg(i % 100).arg(i % 100 + 50);
                break;
            }
        }
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void evaluateMix(benchmark::State& state, bool caching, bool nameIndex, int step = 1) {
    Setup& s = setup();
    Evaluator ev(s.vars, s.ctx);
    ev.setCaching(caching);
    ev.setNameIndex(nameIndex);
    int i = static_cast<int>(state.range(0));
    double sum = 0;
    for (auto _ : state) {
        sum += ev.evaluate(s.formulas[i], i & 63);
        i += step;
        if (i >= kFormulas) i -= kFormulas;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_MixKept(benchmark::State& state) {
    evaluateMix(state, true, true);
}
void BM_MixFresh(benchmark::State& state) {
    evaluateMix(state, false, true);
}
void BM_MixKeptScanningNames(benchmark::State& state) {
    evaluateMix(state, true, false);
}

void BM_TimesPointOne(benchmark::State& state) {
    Setup& s = setup();
    Evaluator ev(s.vars, s.ctx);
    const QString f = QStringLiteral("x*0.1");
    double x = 0, sum = 0;
    for (auto _ : state) {
        sum += ev.evaluate(f, x);
        x += 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

// One shape at a time (x*0.1, (x-4)/16*100, x*K1+K2, the comparison).
void BM_ShapeKept(benchmark::State& state) {
    evaluateMix(state, true, true, 4);
}
void BM_ShapeFresh(benchmark::State& state) {
    evaluateMix(state, false, true, 4);
}
BENCHMARK(BM_ShapeKept)->DenseRange(0, 3);
BENCHMARK(BM_ShapeFresh)->DenseRange(0, 3);
BENCHMARK(BM_MixKept)->Arg(0);
BENCHMARK(BM_MixFresh)->Arg(0);
BENCHMARK(BM_MixKeptScanningNames)->Arg(0);
BENCHMARK(BM_TimesPointOne);

// Keeps the rates for the summary line.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setup();
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double kept = reporter.rates["BM_MixKept/0"];
    const double fresh = reporter.rates["BM_MixFresh/0"];
    const double scan = reporter.rates["BM_MixKeptScanningNames/0"];
    const double simple = reporter.rates["BM_TimesPointOne"];
    std::printf(
        "\n%d distinct formulas: kept %.0f evaluations/s, fresh parse %.0f evaluations/s, ratio %.1f\n",
        kFormulas, kept, fresh, fresh > 0 ? kept / fresh : 0.0);
    std::printf("kept, names found by scanning the table: %.0f evaluations/s\n", scan);
    std::printf("x*0.1: %.0f evaluations/s\n", simple);
    benchmark::Shutdown();
    return 0;
}
