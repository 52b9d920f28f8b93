// The script interpreter on a real workstation.
//   FailingLine   a line whose condition fails: lines per second
//   WritingLine   Записать_значение_в_переменную("Всегда","K","Value*2") into a
//                 variable without a script: lines per second
//   MixedScript   a 5-line script (two failing conditions, two writes, one
//                 text change on a scheme): lines per second
//   Cycle/0, /1   the processing cycle of 12600 variables that all change,
//                 without and with a 3-line script on every variable: time
//                 per change; after the runs the added cost per change is printed.
#include "common/commatext.h"
#include "host/workstation.h"
#include "model/schemes/schemeset.h"
#include "scripts/interpreter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace kordan;

namespace {

constexpr int kVars = VariableTable::kMaxPerems;

// Provides the constants K and L that the script lines write, and the object St1 whose text one
// line changes. Every runLines call builds a fresh Station, so values written in one benchmark
// never reach another.
struct Station {
    Workstation ws;
    Station() {
        for (const char* name : {"K", "L"}) {
            Tx2 v;
            v.Perem = QString::fromLatin1(name);
            v.slot = Slot_Constant;
            v.Value = QStringLiteral("0");
            ws.vars().append(v);
        }
        auto s = std::make_unique<Scheme>();
        s->addObject(SchemeObject(QStringLiteral("TStaticText"), QStringLiteral("St1")));
        addProjectScheme(ws.project(), std::move(s));
        ws.scriptContext().Cur_Value = QStringLiteral("21");
    }
};

// Joins the lines into one comma text and runs the whole script, with the value "21", once per
// iteration. The rate counter is iterations times line count; for example, 1000 runs of a 5-line
// script in 0.01 s give 500000 lines/s.
void runLines(benchmark::State& state, const QStringList& lines) {
    Station st;
    const QString script = toCommaText(lines);
    for (auto _ : state)
        st.ws.interpreter().RunScript(script, QStringLiteral("21"));
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations()) * lines.size(), benchmark::Counter::kIsRate);
}

// With the value 21 the condition Value>50 is false, so only the test itself is timed.
void FailingLine(benchmark::State& state) {
    runLines(state, {QStringLiteral("Показать_сообщение(\"Value>50\",\"Нет данных\")")});
}
BENCHMARK(FailingLine);

void WritingLine(benchmark::State& state) {
    runLines(state, {QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"K\",\"Value*2\")")});
}
BENCHMARK(WritingLine);

void MixedScript(benchmark::State& state) {
    runLines(state, {QStringLiteral("Показать_сообщение(\"Value>50\",\"Много\")"),
                     QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"K\",\"Value*2\")"),
                     QStringLiteral("Записать_значение_в_переменную(\"K>10\",\"L\",\"K+1\",\"1\")"),
                     QStringLiteral("Изменить_текст(\"Всегда\",\"St1\",\"K\")"),
                     QStringLiteral("Перейти_на_схему(\"0\",\"Панель 1\")")});
}
BENCHMARK(MixedScript);

// 12600 variables that all change at every cycle; with scripts, each has three lines.
struct CycleTable {
    // Holds kVars-1 TAG variables plus OUT, which is the only target of their script writes and
    // has no script of its own.
    Workstation ws;
    explicit CycleTable(bool scripts) {
        const QString script =
            toCommaText({QStringLiteral("Показать_сообщение(\"Value>1000000\",\"Много\")"),
                         QStringLiteral("Записать_значение_в_переменную(\"Value<0\",\"OUT\",\"0\")"),
                         QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"OUT\",\"Value\")")});
        // Stops one short of kVars to leave room for OUT, so the table holds exactly kMaxPerems
        // variables.
        for (int i = 1; i < kVars; ++i) {
            Tx2 v;
            v.Perem = QStringLiteral("TAG_%1").arg(i);
            v.slot = Slot_Constant;
            if (scripts) v.Script = script;
            ws.vars().append(v);
        }
        Tx2 out;
        out.Perem = QStringLiteral("OUT");
        out.slot = Slot_Constant;
        ws.vars().append(out);
        // Both sets are indexed from 1. They differ by 0.5 at every index, so switching sets
        // changes every TAG value.
        values[0].resize(kVars + 1);
        values[1].resize(kVars + 1);
        for (int i = 1; i <= kVars; ++i) {
            values[0][size_t(i)] = QString::number(i);
            values[1][size_t(i)] = QString::number(i + 0.5);
        }
    }
    // Writes set k into every TAG variable (never OUT) and then runs one MainCycle. Callers
    // alternate k, so each call changes all kVars-1 values.
    void cycle(int k) {
        for (int i = 1; i < kVars; ++i)
            ws.vars().perem(i).Value = values[k][size_t(i)];
        ws.MainCycle();
    }
    std::vector<QString> values[2];
};

// Arg 0 builds the table without scripts and arg 1 with them; the table is built outside the timed
// loop.
void Cycle(benchmark::State& state) {
    CycleTable t(state.range(0) != 0);
    int k = 0;
    for (auto _ : state) {
        t.cycle(k);
        k ^= 1;
    }
    // kInvert turns the rate of changes per second into seconds per change.
    state.counters["per change"] = benchmark::Counter(
        double(state.iterations()) * (kVars - 1), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Cycle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Runs one untimed cycle with set 1 first, so the first timed round, which uses set 0, still
// changes every value. Returns the mean seconds per cycle over 10 rounds.
double cycleSeconds(bool scripts) {
    CycleTable t(scripts);
    t.cycle(1);
    QElapsedTimer clock;
    clock.start();
    const int rounds = 10;
    for (int r = 0; r < rounds; ++r)
        t.cycle(r & 1);
    return double(clock.nsecsElapsed()) / 1e9 / rounds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Rejects unknown arguments before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Measured separately from the benchmarks; the difference is divided over kVars-1 changes. For
    // example, 30 ms with scripts and 20 ms without over 12599 changes gives about 0.79 us.
    const double without = cycleSeconds(false), with = cycleSeconds(true);
    std::printf(
        "3-line variable script: %.2f us added per change (cycle %.1f ms without scripts, %.1f ms with)\n",
        (with - without) / (kVars - 1) * 1e6, without * 1e3, with * 1e3);
    return 0;
}
