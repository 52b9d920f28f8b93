// Operator control through the rules, without widgets, on a full table of
// 12600 variables:
//   Switching    one switching of a breaker through the switching dialog and
//                a confirmation (scripted answers), with its interlock
//                evaluated, the write, the command journal and the update of
//                the 100 pictures bound to the state variable
//   SliderChange one value set by hand on a slider: the rights check (a
//                registered operator is required), the write and its
//                propagation to the 10 objects bound to the variable
// Prints the time of one switching and the slider changes handled per second.
#include "host/workstation.h"
#include "model/schemes/schemeset.h"
#include "schemes/control.h"
#include "schemes/displayservice.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace kordan;

namespace {

constexpr int kVars = VariableTable::kMaxPerems;

// Counts command journal entries instead of writing them; main prints the count.
struct NoJournal : HistoryService {
    int entries = 0;
    void historyRecord(const QString&, int, int, double) override {}
    void journalRecord(const QString&, int, const QString&) override {}
    void writeJournal(int, const QString&, bool, const QString&) override { ++entries; }
};

struct Station {
    Workstation ws;
    SchemeDisplay display{ws};
    ScriptedPrompts prompts;
    NoJournal journal;
    SchemeControl control{ws};
    // These point into the scheme once the project holds it, and they are set only in the
    // constructor.
    Scheme* scheme = nullptr;
    SchemeObject* breaker = nullptr;
    SchemeObject* slider = nullptr;

    Station() {
        // Prompts and journal are attached before any scheme, user or registration is set up.
        ws.setPrompts(&prompts);
        ws.services().history = &journal;
        for (int i = 1; i <= kVars; ++i) {
            Tx2 v;
            v.Perem = QStringLiteral("TAG_%1").arg(i);
            v.slot = Slot_Constant;
            v.Value = QStringLiteral("0");
            v.Rus_name = QStringLiteral("Выключатель %1").arg(i);
            ws.vars().append(v);
        }
        auto s = std::make_unique<Scheme>();
        // The state variable sits in the middle of the table and the set variable is the
        // next-to-last entry.
        const QString state = ws.vars().perem(kVars / 2).Perem;
        const QString set = ws.vars().perem(kVars - 1).Perem;
        // All 100 switch pictures share one state variable and ask before switching. Their
        // interlocks name TAG_17 and TAG_18, which hold "0" like every other variable.
        for (int i = 1; i <= 100; ++i) {
            SchemeObject o(QStringLiteral("TimageVS"), QStringLiteral("Q%1").arg(i));
            o.setBoolean(u"Switch", true);
            o.setNamePerem(state);
            o.setBoolean(u"Ask_before_Switch", true);
            o.setString(u"ActionMessageON", QStringLiteral("Включить?"));
            o.setString(u"ActionMessageOFF", QStringLiteral("Отключить?"));
            o.setString(u"BlokirovkaON", QStringLiteral("TAG_17>5"));
            o.setString(u"BlokirovkaOFF", QStringLiteral("TAG_18>5"));
            s->addObject(std::move(o));
        }
        for (int i = 1; i <= 10; ++i) {
            // Only S1 is a track bar; S2..S10 are static texts bound to the same variable, and
            // together they are the ten objects the slider change reaches.
            SchemeObject o(i == 1 ? QStringLiteral("TPTrackBarVs") : QStringLiteral("TStaticTextVs"),
                           QStringLiteral("S%1").arg(i));
            o.setNamePerem(set);
            o.setInteger(u"Max", 1000);
            s->addObject(std::move(o));
        }
        // The project takes the scheme; the objects are found by name afterwards.
        scheme = &addProjectScheme(ws.project(), std::move(s));
        breaker = scheme->findObject(u"Q1");
        slider = scheme->findObject(u"S1");
        // Bindings are built after all 110 objects are added, so every one of them is bound.
        display.buildBindings();
        // Sliders need a registered operator.
        ws.project().Users.ControlRequiresOperator = true;
        ws.project().Users.Users.push_back(
            TUsers{QStringLiteral("op"), PasswordHash(QStringLiteral("pw")), {}, {}});
        // The scripted registration is queued before RegisterOperator, so the operator login is
        // answered from the script.
        prompts.registrations.push_back({QStringLiteral("op"), QStringLiteral("pw")});
        ws.RegisterOperator();
    }
};

// Benchmark functions receive only their State, so the station is reached through this pointer.
// main sets it before the runs and clears it before the station is destroyed.
Station* g_station = nullptr;

void Switching(benchmark::State& state) {
    Station& st = *g_station;
    bool on = true;
    for (auto _ : state) {
        // The first answer alternates between Yes and No on each iteration; the second is always
        // Yes.
        st.prompts.answers = {on ? Answer::Yes : Answer::No, Answer::Yes};
        st.control.switchPicture(st.scheme, *st.breaker);
        on = !on;
        // The record of asked prompts is trimmed past 1000 entries so that it does not grow with
        // the iteration count.
        if (st.prompts.asked.size() > 1000) st.prompts.asked.clear();
    }
    state.counters["bound_objects"] = 100;
}
BENCHMARK(Switching)->Unit(benchmark::kMicrosecond)->UseRealTime();

void SliderChange(benchmark::State& state) {
    Station& st = *g_station;
    int pos = 0;
    for (auto _ : state) {
        // Positions step by 7 modulo 1000: 0, 7, ..., 994, then 1001 % 1000 = 1. Each change
        // therefore moves to a new value within 0..999, under the slider's Max of 1000.
        st.slider->setPosition(pos = (pos + 7) % 1000);
        st.control.valueChanged(st.scheme, *st.slider);
    }
    // kIsRate divides the iteration count by the elapsed time, giving changes per second.
    state.counters["changes_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SliderChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct Figures : benchmark::ConsoleReporter {
    double switchUs = 0, slidersPerS = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // GetAdjustedRealTime is in the benchmark's unit, microseconds here; main divides it
            // by 1000 to print milliseconds.
            if (r.benchmark_name().find("Switching") != std::string::npos) switchUs = r.GetAdjustedRealTime();
            if (r.benchmark_name().find("SliderChange") != std::string::npos) {
                auto it = r.counters.find("changes_per_s");
                if (it != r.counters.end()) slidersPerS = it->second.value;
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Station station;
    g_station = &station;
    Figures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    std::printf("\none switching action (dialog, confirmation, interlock, write, journal, 100 bound "
                "pictures) on %d variables: %.3f ms (target < 0.3 ms)\n",
                kVars, figures.switchUs / 1000.0);
    std::printf("slider changes handled per second (rights check, write, 10 bound objects): %.0f "
                "(target >= 20000)\n",
                figures.slidersPerS);
    // Both counts accumulate over every iteration of both benchmarks.
    std::printf("writes made: %d, command journal entries: %d\n", station.control.writes(),
                station.journal.entries);
    g_station = nullptr;
    benchmark::Shutdown();
    return 0;
}
