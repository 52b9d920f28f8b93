// Formula evaluation as value propagation does it: one parse and one
// evaluation per value change, over the conversion formulas of a full table,
// taken in table order; every formula text is a heap string, as the table's are.
// Prints evaluations per second with the kept split structures and with a
// fresh split at every use, and their ratio twice: with the named constants
// unchanged, and with every one of them changing before each pass (so no
// name's value is taken from what its slot remembers). x*0.1 alone is timed too.
// Kept formulas with names: the mix, whose constants are names resolved
// through the table's index; and formulas that each name two variables spread
// over the table (Tag_a*0.5+Tag_b), with all values changing every pass, once
// more with a rename before each pass so that every name is looked up in the
// table's name index again.
#include "model/formulas/evaluator.h"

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
    QStringList named; // each names two variables
    QStringList constantValues[2];
    QStringList tagValues[2];
    std::vector<int> constants; // where K1..K200 are

    Setup() {
        // A full table: the constants K1..K200 spread among the other variables.
        int k = 0;
        for (int i = 1; i <= kFormulas; ++i) {
            Tx2 v;
            if (i % (kFormulas / kConstants) == 0 && k < kConstants) {
                ++k;
                constants.push_back(i);
                for (int c = 0; c < 2; ++c)
                    constantValues[c] << QString::number(0.5 + k * 0.25 + c);
                v.Perem = QStringLiteral("K%1").arg(k);
                v.Value = QString::number(0.5 + k * 0.25);
            } else {
                v.Perem = QStringLiteral("Tag_%1").arg(i);
                v.Value = QString::number(i);
            }
            vars.append(std::move(v));
            for (int c = 0; c < 2; ++c)
                tagValues[c] << QString::number(i + c * 0.5);
        }
        for (int i = 0; i < kFormulas; ++i) {
            const int a = 1 + int((uint64_t(i) * 7919) % kFormulas);
            const int b = 1 + int((uint64_t(i) * 104729 + 17) % kFormulas);
            named << vars.perem(a).Perem + QStringLiteral("*0.5+") + vars.perem(b).Perem;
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

// What happens at the start of each pass over the formulas.
enum class EachPass { Nothing, NewValues, NewValuesAndRename };

void evaluate(benchmark::State& state, const QStringList& formulas, bool caching, EachPass each,
              int step = 1) {
    Setup& s = setup();
    Evaluator ev(s.vars, s.ctx);
    ev.setCaching(caching);
    int i = static_cast<int>(state.range(0));
    int pass = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += ev.evaluate(formulas[i], i & 63);
        i += step;
        if (i >= kFormulas) {
            i -= kFormulas;
            if (each == EachPass::Nothing) continue;
            pass ^= 1;
            // New texts for every variable the formulas name: the constants
            // for the mix, all the others for the named formulas.
            if (&formulas == &s.formulas) {
                for (size_t k = 0; k < s.constants.size(); ++k)
                    s.vars.perem(s.constants[k]).Value = s.constantValues[pass][qsizetype(k)];
            } else {
                for (int v = 1; v <= kFormulas; ++v)
                    s.vars.perem(v).Value = s.tagValues[pass][v - 1];
            }
            if (each == EachPass::NewValuesAndRename) {
                // Renamed and back: every remembered variable must be looked up again.
                const QString name = s.vars.perem(1).Perem;
                s.vars.rename(1, QStringLiteral("renamed"));
                s.vars.rename(1, name);
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void BM_MixKept(benchmark::State& state) {
    evaluate(state, setup().formulas, true, EachPass::Nothing);
}
void BM_MixFresh(benchmark::State& state) {
    evaluate(state, setup().formulas, false, EachPass::Nothing);
}
void BM_MixKeptChanging(benchmark::State& state) {
    evaluate(state, setup().formulas, true, EachPass::NewValues);
}
void BM_MixFreshChanging(benchmark::State& state) {
    evaluate(state, setup().formulas, false, EachPass::NewValues);
}
void BM_NamedKeptChanging(benchmark::State& state) {
    evaluate(state, setup().named, true, EachPass::NewValues);
}
void BM_NamedKeptLookedUp(benchmark::State& state) {
    evaluate(state, setup().named, true, EachPass::NewValuesAndRename);
}
void BM_NamedFreshChanging(benchmark::State& state) {
    evaluate(state, setup().named, false, EachPass::NewValues);
}

// x*0.1 from a heap string, as a stored formula is, kept and split afresh.
void timesPointOne(benchmark::State& state, bool caching) {
    Setup& s = setup();
    Evaluator ev(s.vars, s.ctx);
    ev.setCaching(caching);
    const QString f = QStringLiteral("x*%1").arg(0.1);
    double x = 0, sum = 0;
    for (auto _ : state) {
        sum += ev.evaluate(f, x);
        x += 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
void BM_TimesPointOneKept(benchmark::State& state) {
    timesPointOne(state, true);
}
void BM_TimesPointOneFresh(benchmark::State& state) {
    timesPointOne(state, false);
}

// One shape at a time (x*0.1, (x-4)/16*100, x*K1+K2, the comparison).
void BM_ShapeKept(benchmark::State& state) {
    evaluate(state, setup().formulas, true, EachPass::Nothing, 4);
}
void BM_ShapeFresh(benchmark::State& state) {
    evaluate(state, setup().formulas, false, EachPass::Nothing, 4);
}
BENCHMARK(BM_ShapeKept)->DenseRange(0, 3);
BENCHMARK(BM_ShapeFresh)->DenseRange(0, 3);
BENCHMARK(BM_MixKept)->Arg(0);
BENCHMARK(BM_MixFresh)->Arg(0);
BENCHMARK(BM_MixKeptChanging)->Arg(0);
BENCHMARK(BM_MixFreshChanging)->Arg(0);
BENCHMARK(BM_NamedKeptChanging)->Arg(0);
BENCHMARK(BM_NamedKeptLookedUp)->Arg(0);
BENCHMARK(BM_NamedFreshChanging)->Arg(0);
BENCHMARK(BM_TimesPointOneKept);
BENCHMARK(BM_TimesPointOneFresh);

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
    auto rate = [&](const char* name) { return reporter.rates[name]; };
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const double kept = rate("BM_MixKept/0"), fresh = rate("BM_MixFresh/0");
    const double keptChanging = rate("BM_MixKeptChanging/0"), freshChanging = rate("BM_MixFreshChanging/0");
    const double named = rate("BM_NamedKeptChanging/0"), lookedUp = rate("BM_NamedKeptLookedUp/0");
    const double namedFresh = rate("BM_NamedFreshChanging/0");
    const double simple = rate("BM_TimesPointOneKept"), simpleFresh = rate("BM_TimesPointOneFresh");
    std::printf("\n%d distinct formulas (heap strings), evaluations/s:\n", kFormulas);
    std::printf("  constants unchanged: kept %.0f, fresh parse %.0f, ratio %.1f\n", kept, fresh,
                ratio(kept, fresh));
    std::printf("  constants changing every pass: kept %.0f, fresh parse %.0f, ratio %.1f\n", keptChanging,
                freshChanging, ratio(keptChanging, freshChanging));
    std::printf("kept with names (the mix, whose names are resolved through the table's index, its\n"
                "  constants changing every pass): %.0f, kept/with names %.2f (target under 3)\n",
                keptChanging, ratio(kept, keptChanging));
    std::printf("two of the 12600 variables named by each formula, all values changing every pass: %.0f, "
                "kept/this %.1f\n",
                named, ratio(kept, named));
    std::printf("  the same, every name looked up in the index again each pass (after a rename): %.0f, "
                "kept/this %.1f\n",
                lookedUp, ratio(kept, lookedUp));
    std::printf("  the same, split afresh: %.0f\n", namedFresh);
    std::printf("x*0.1 (heap string): kept %.0f, fresh parse %.0f, ratio %.1f\n", simple, simpleFresh,
                ratio(simple, simpleFresh));
    benchmark::Shutdown();
    return 0;
}
