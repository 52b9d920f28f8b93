// libFuzzer target for the evaluator: any text must evaluate to a finite
// number or a typed error, never crash or hang, and the kept, the fresh and
// the plain reference evaluator must agree. The build links it with the plain
// driver; tests/fuzz/README.md has the libFuzzer command line.
#include "../scripts/reference_evaluator.h"
#include "common/clock.h"
#include "model/formulas/evaluator.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kordan;

namespace {

// The result of one evaluation: whether an EvalError was thrown and its kind, the value otherwise,
// and the evaluator's error flag read afterwards.
struct Outcome {
    bool threw = false;
    int kind = -1;
    double value = 0;
    int flag = 0;
};

// A non-finite result aborts. Only EvalError is caught, so any other exception escapes and counts
// as a fault.
template <class F> Outcome run(int& flag, F&& f) {
    Outcome o;
    try {
        o.value = f();
        if (!std::isfinite(o.value)) std::abort();
    } catch (const EvalError& e) {
        o.threw = true;
        o.kind = e.kind;
    }
    o.flag = flag;
    return o;
}

bool same(const Outcome& a, const Outcome& b) {
    // Values are compared exactly, and only when neither run threw.
    return a.threw == b.threw && a.kind == b.kind && a.flag == b.flag && (a.threw || a.value == b.value);
}

// Both evaluators share one variable table and one context and differ only in caching, which the
// fresh one has off. Several values are formulas over other names, and Self refers to itself.
struct World {
    VariableTable vars;
    ScriptContext ctx;
    Evaluator kept{vars, ctx};
    Evaluator fresh{vars, ctx};
    World() {
        // A fixed clock gives every evaluator the same result from time functions.
        Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 15), QTime(7, 8, 9, 123))));
        const char* table[][2] = {{"K1", "2.5"}, {"Kor", "3"},  {"tank", "7"},
                                  {"A", "x*2"},  {"B", "K1+A"}, {"C", "1,5"},
                                  {"T", "1"},    {"S", "abc"},  {"Self", "Self+1"}};
        for (const auto& [name, value] : table) {
            Tx2 v;
            v.Perem = name;
            v.Value = value;
            vars.append(std::move(v));
        }
        ctx.Cur_Value = "4";
        fresh.setCaching(false);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs longer than 300 bytes are skipped.
    if (size > 300) return 0;
    // The world is built once and kept across inputs, so the kept evaluator carries its cache from
    // earlier inputs into each new one.
    static World w;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const double x = 1.25;
    // Reseeding with the same value before each run hands every evaluator the same random numbers.
    RandomSource::instance().seed(size);
    const Outcome a = run(w.kept.Eval_Error, [&] { return w.kept.evaluate(text, x, 2, -3); });
    RandomSource::instance().seed(size);
    const Outcome b = run(w.fresh.Eval_Error, [&] { return w.fresh.evaluate(text, x, 2, -3); });
    if (!same(a, b)) {
        std::fprintf(stderr, "kept and fresh differ on '%s'\n", text.toUtf8().constData());
        std::abort();
    }
    // Texts naming Self, and runs that ended in a depth error, are not checked against the
    // reference.
    if (!text.contains("Self") && !(a.threw && a.kind == EvalError::Depth)) {
        // The reference is built over the fresh evaluator, so its flag is read from fresh's
        // Eval_Error.
        reference::ReferenceEvaluator plain(w.fresh);
        RandomSource::instance().seed(size);
        const Outcome c = run(w.fresh.Eval_Error, [&] { return plain.evaluate(text, x, 2, -3); });
        if (!same(a, c)) {
            std::fprintf(stderr, "kept and plain differ on '%s'\n", text.toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
