#include "model/formulas/evaluator.h"

#include "common/clock.h"
#include "common/numbers.h"
#include "reference_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kordan;

namespace {

// What one evaluation produced, errors included, so runs can be compared.
struct Outcome {
    bool threw = false;
    int kind = -1;
    QString errorText;
    double value = 0;
    int flag = 0;
    bool operator==(const Outcome& o) const {
        return threw == o.threw && kind == o.kind && errorText == o.errorText && flag == o.flag &&
               (threw || value == o.value);
    }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    if (o.threw) return os << "error " << o.kind << " '" << o.errorText.toStdString() << "' flag " << o.flag;
    return os << o.value << " flag " << o.flag;
}

template <class F> Outcome run(int& flag, F&& f) {
    Outcome o;
    try {
        o.value = f();
    } catch (const EvalError& e) {
        o.threw = true;
        o.kind = e.kind;
        o.errorText = e.text;
    }
    o.flag = flag;
    return o;
}

class Elements : public DrawnElementLookup {
public:
    bool findElement(QStringView name, QString& valueText) const override {
        if (name != u"Q1") return false;
        valueText = QStringLiteral("1");
        return true;
    }
};

class EvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 15), QTime(7, 8, 9, 123)));
        Clock::setInstance(clock);
    }
    void TearDown() override { Clock::setInstance(nullptr); }

    int add(const QString& name, const QString& value) {
        Tx2 v;
        v.Perem = name;
        v.Value = value;
        return vars.append(std::move(v));
    }
    Outcome eval(const QString& text, double x = 0, double y = 0, double z = 0) {
        return run(ev.Eval_Error, [&] { return ev.evaluate(text, x, y, z); });
    }

    std::shared_ptr<FixedClock> clock;
    VariableTable vars;
    ScriptContext ctx;
    Evaluator ev{vars, ctx};
};

struct ValueCase {
    const char* text;
    double x;
    double value;
    int flag;
};

// Results of the language on numbers alone, quirks included.
const ValueCase kValueCases[] = {
    {"", 0, 0, 0},
    {"   ", 0, 0, 0},
    {"(2+3)*4", 0, 20, 0},
    {"((5))", 0, 5, 0},
    {"8-2-1", 0, 5, 0},
    {"2^3^2", 0, 64, 0},
    {"2*3+4", 0, 10, 0},
    {"2+3*4", 0, 14, 0},
    {"10-4+2", 0, 8, 0},
    {"7*5 div 2", 0, 14, 0}, // "*" is tried before "div": 7*(5 div 2)
    {"1<2", 0, 1, 0},
    {"3=3", 0, 1, 0},
    {"1<2=1", 0, 0, 0}, // "<" is tried before "=": 1<(2=1)
    {"5<>3", 0, 1, 0},
    {"5<=3", 0, 0, 0},
    {"3>=3", 0, 1, 0},
    {"2>3", 0, 0, 0},
    {"-2^2", 0, -4, 0},
    {"2*-3", 0, -3, 0},
    {"2*(-3)", 0, -6, 0},
    {"2^-2", 0, -1, 0},
    {"2^(-2)", 0, 0.25, 0},
    {"+5", 0, 5, 0},
    {"-x", 4, -4, 0},
    {"7 mod 3", 0, 1, 0},
    {"-7 mod 3", 0, -1, 0},
    {"(-7) mod 3", 0, -1, 0},
    {"7 div 2", 0, 3, 0},
    {"(-7) div 2", 0, -3, 0},
    {"1 shl 4", 0, 16, 0},
    {"16 shr 2", 0, 4, 0},
    {"1 shl 64", 0, 0, 0},
    {"(0-1) shr 60", 0, 15, 0},
    {"5 and 3", 0, 1, 0},
    {"5 or 3", 0, 7, 0},
    {"5 eor 3", 0, 6, 0},
    {"not 0", 0, -1, 0},
    {"not 1", 0, -2, 0},
    {"5/0", 0, 0, 0},
    {"0^0", 0, 0, 0},
    {"(-2)^3", 0, -8, 0},
    {"(-2)^2", 0, 4, 0},
    {"2^2=4", 0, 1, 0},
    {"2^0.5", 0, std::sqrt(2.0), 0},
    {"round(2.5)", 0, 2, 0},
    {"round(3.5)", 0, 4, 0},
    {"round(-2.5)", 0, -2, 0},
    {"trunc(-2.7)", 0, -2, 0},
    {"int(-2.7)", 0, -2, 0},
    {"frac(-2.7)", 0, -2.7 + 2, 0},
    {"fac(5)", 0, 120, 0},
    {"fac(0.5)", 0, 1, 0},
    {"fac(20)", 0, 2432902008176640000.0, 0},
    {"sin(x)", 0, 0, 0},
    {"sinx", 0, 0, 0},
    {"sin(x)^2", 2, std::sin(2.0) * std::sin(2.0), 0},
    {"cos(0)", 0, 1, 0},
    {"tan(0)", 0, 0, 0},
    {"sinc(0)", 0, 1, 0},
    {"sinc(2)", 0, std::sin(2.0) / 2, 0},
    {"sinh(0)+cosh(0)+tanh(0)", 0, 1, 0},
    {"sqrt(16)", 0, 4, 0},
    {"sqr(3)", 0, 9, 0},
    {"abs(-3)", 0, 3, 0},
    {"sgn(-5)", 0, -1, 0},
    {"sgn(0)", 0, 0, 0},
    {"heavy(0)", 0, 0, 0},
    {"heavy(0.1)", 0, 1, 0},
    {"exp(0)", 0, 1, 0},
    {"exp", 0, 1, 0}, // a function of the empty text, which is 0
    {"ln(1)", 0, 0, 0},
    {"odd(3)", 0, 1, 0},
    {"odd(-3)", 0, 1, 0},
    {"pred(5.9)", 0, 4, 0},
    {"succ(5.9)", 0, 6, 0},
    {"arcsin(1)", 0, M_PI / 2, 0},
    {"arccos(1)", 0, 0, 0},
    {"arctan(1)", 0, M_PI / 4, 0},
    {"arccot(0)", 0, M_PI / 2, 0},
    {"arcsinh(0)", 0, 0, 0},
    {"arccosh(1)", 0, 0, 0},
    {"arccoth(0.5)+arctanh(0.5)", 0, 0, 0},
    {"pi", 0, M_PI, 0},
    {"e", 0, M_E, 0},
    {"1e-5", 0, 1e-5, 0},
    {"2.5E2", 0, 250, 0},
    {"1E3+1", 0, 1001, 0},
    {"x*1e-5", 1, -5, 1}, // split at "-": x*"1e" - 5, and "1e" is an unknown name
    {"(1", 0, 0, 0},      // the first and the last character go, whatever they are
    {"2+", 0, 2, 0},
    {"*", 0, 0, 0},
    {"x+y*z", 1, 7, 0},
    {"SIN(x)", 0, 0, 1},
    {"minute", 0, 0, 1},
};

} // namespace

TEST_F(EvaluatorTest, LanguageOnNumbers) {
    for (const auto& c : kValueCases) {
        const Outcome o = eval(QString::fromUtf8(c.text), c.x, 2, 3);
        ASSERT_FALSE(o.threw) << c.text << ": " << o;
        EXPECT_DOUBLE_EQ(o.value, c.value) << c.text;
        EXPECT_EQ(o.flag, c.flag) << c.text;
    }
}

TEST_F(EvaluatorTest, ErrorsAreTypedAndCarryTheirText) {
    const struct {
        const char* text;
        EvalError::Kind kind;
        QString errorText;
    } cases[] = {
        {"(-8)^(1/3)", EvalError::Power, " Немогу вычислить x^y "},
        {"fac(-1)", EvalError::Factorial, " Немогу вычислить факториал "},
        {"fac(-0.5)", EvalError::Factorial, " Немогу вычислить факториал "},
        {"sqrt(-1)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::InvalidOperation)},
        {"ln(-1)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::InvalidOperation)},
        {"arcsin(2)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::InvalidOperation)},
        {"arccosh(0.5)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::InvalidOperation)},
        {"ln(0)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::ZeroDivide)},
        {"coth(0)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::ZeroDivide)},
        {"cot(0)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::ZeroDivide)},
        {"arcsin(-1)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::ZeroDivide)},
        {"arctanh(1)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::ZeroDivide)},
        {"fac(171)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::Overflow)},
        {"fac(1e18)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::Overflow)},
        {"exp(1000)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::Overflow)},
        {"1e308*10", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::Overflow)},
        {"1e308+1e308", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::Overflow)},
        {"10^400", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::Overflow)},
        {"1e19 or 1", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::InvalidOperation)},
        {"trunc(1e30)", EvalError::Arithmetic, EvalError::arithmeticText(EvalError::InvalidOperation)},
        {"5 mod 0", EvalError::IntegerDivision, EvalError::integerDivisionText()},
        {"5 div 0.5", EvalError::IntegerDivision, EvalError::integerDivisionText()},
    };
    for (const auto& c : cases) {
        const Outcome o = eval(QString::fromUtf8(c.text));
        ASSERT_TRUE(o.threw) << c.text << " gave " << o;
        EXPECT_EQ(o.kind, c.kind) << c.text;
        EXPECT_EQ(o.errorText, c.errorText) << c.text;
    }
    // Large but finite values pass, and values far below the smallest double vanish.
    EXPECT_EQ(eval("fac(170)").threw, false);
    EXPECT_EQ(eval("exp(-1000)").value, 0);
    EXPECT_EQ(eval("1/1e300/1e300").value, 0);
    // "-" splits before "*": 1e-300*1e-300 is (1e-300*1e) - 300.
    EXPECT_EQ(eval("1e-300*1e-300").value, -300);
}

TEST_F(EvaluatorTest, NamesFromTableContextAndSchemes) {
    add("K1", "2.5");
    add("K1", "99"); // duplicates: the first one wins
    add("C", "12,5");
    add("T", "True");
    add("F", "False");
    add("M", "-12345");
    add("S", "abc");
    add("E", "");
    ctx.Cur_Value = "7";
    ctx.Cur_Old_Value = "6";
    Elements elements;
    ev.setElementLookup(&elements);

    const struct {
        const char* text;
        double value;
        int flag;
    } cases[] = {
        {"K1*2", 5, 0},
        {"C", 12.5, 1}, // the comma is read as a point, but the value is not a number as it stands
        {"T+F", 1, 0},
        {"M", -12345, 1},
        {"S", 0, 1},
        {"E", 0, 1}, // an empty value is not a number either
        {"Value+value", 14, 0},
        {"Текущая_переменная", 7, 0},
        {"Value_Old", 6, 0},
        {"Всегда+всегда", 2, 0},
        {"Q1", 1, 0},
        {"Q2", 0, 1},
        {"year", 2026, 0},
        {"month", 3, 0},
        {"day", 15, 0},
        {"hour", 7, 0},
        {"min", 8, 0},
        {"sec", 9, 0},
        {"msec", 123, 0},
    };
    for (const auto& c : cases) {
        const Outcome o = eval(QString::fromUtf8(c.text));
        ASSERT_FALSE(o.threw) << c.text << ": " << o;
        EXPECT_EQ(o.value, c.value) << c.text;
        EXPECT_EQ(o.flag, c.flag) << c.text;
    }
    // The boolean texts were rewritten in the table itself.
    EXPECT_EQ(vars.perem(vars.FindPerem(u"T")).Value, "1");
    EXPECT_EQ(vars.perem(vars.FindPerem(u"F")).Value, "0");

    const TFind_Val k = ev.FindValue(u"K1");
    EXPECT_EQ(k.Index, 1);
    EXPECT_EQ(k.ValueText, "2.5");
    EXPECT_EQ(k.ErrorFlag, 0);
    const TFind_Val none = ev.FindValue(u"nothing");
    EXPECT_EQ(none.ErrorFlag, 1);
    EXPECT_TRUE(none.ValueText.isEmpty());
}

TEST_F(EvaluatorTest, NamesHoldingOperatorLettersAreSplit) {
    add("tank", "7");
    add("motor", "3");
    add("band", "3");
    add("model", "3");
    add("divider", "3");
    add("K", "4");
    add("Kor", "5");
    // tank is tan(k); motor is "mot" or ""; band is "b" and "": unknown names, flag set.
    for (const char* t : {"tank", "motor", "band"}) {
        const Outcome o = eval(t);
        EXPECT_FALSE(o.threw) << t;
        EXPECT_EQ(o.flag, 1) << t;
    }
    EXPECT_EQ(eval("Kor"), (Outcome{false, -1, {}, 4, 0})); // K or "" = 4 or 0
    // "" mod el and "" div ider divide by an unknown name, which is 0.
    EXPECT_EQ(eval("model").kind, EvalError::IntegerDivision);
    EXPECT_EQ(eval("divider").kind, EvalError::IntegerDivision);
    // The spaces go first, so words run together.
    EXPECT_EQ(eval("K mod 3").value, 1);
}

TEST_F(EvaluatorTest, ValuesThatAreFormulas) {
    add("A", "x*2");
    add("B", "A+1");
    add("N", "K");
    add("K", "3");
    add("Self", "Self");
    add("Twice", "Twice+Twice");
    EXPECT_EQ(eval("A", 5), (Outcome{false, -1, {}, 10, 1}));
    EXPECT_EQ(eval("B*2", 5), (Outcome{false, -1, {}, 22, 1}));
    EXPECT_EQ(eval("N", 0), (Outcome{false, -1, {}, 3, 1}));
    // Names that refer to themselves end with an error, not a crash or a hang.
    EXPECT_EQ(eval("Self").kind, EvalError::Depth);
    EXPECT_EQ(eval("Twice").kind, EvalError::Depth);
    ev.setCaching(false);
    EXPECT_EQ(eval("Self").kind, EvalError::Depth);
    EXPECT_EQ(eval("Twice").kind, EvalError::Depth);
    // A long chain of distinct names is bounded by the nesting limit.
    for (int i = 0; i < 1200; ++i)
        add(QString("V%1").arg(i), QString("V%1").arg(i + 1));
    add("V1200", "8");
    EXPECT_EQ(eval("V1100"), (Outcome{false, -1, {}, 8, 1}));
    EXPECT_EQ(eval("V0").kind, EvalError::Depth);
}

TEST_F(EvaluatorTest, PathologicalNestingEndsCleanly) {
    const int n = 5000;
    // Brackets around the whole text are levels of nesting like any other:
    // the root is level 1, so 999 pairs are the most a formula may carry.
    auto brackets = [](int pairs, const QString& inside) {
        return QString(pairs, u'(') + inside + QString(pairs, u')');
    };
    EXPECT_EQ(eval(brackets(999, "1")).value, 1);
    EXPECT_EQ(eval(brackets(1000, "1")).kind, EvalError::Depth);
    EXPECT_EQ(eval(brackets(997, "(2)*(3)")).value, 6);
    EXPECT_EQ(eval(brackets(998, "(2)*(3)")).kind, EvalError::Depth);
    // A value of 100000 pairs ends at the limit at once rather than after
    // peeling every pair.
    EXPECT_EQ(eval(brackets(100000, "1")).kind, EvalError::Depth);
    QString nested;
    for (int i = 0; i < n; ++i)
        nested += "1+(";
    nested += "1" + QString(n, u')');
    EXPECT_EQ(eval(nested).kind, EvalError::Depth);
    QString chain = "1";
    for (int i = 0; i < n; ++i)
        chain += "+1";
    EXPECT_EQ(eval(chain).kind, EvalError::Depth);
    EXPECT_EQ(eval(QString("sin").repeated(n) + "x").kind, EvalError::Depth);
    // Long formulas within the limit still work.
    QString sum = "1";
    for (int i = 0; i < 500; ++i)
        sum += "+1";
    EXPECT_EQ(eval(sum).value, 501);
}

TEST_F(EvaluatorTest, ParseFreezesNamesAndEvaluationReadsParameters) {
    const int k = add("K", "2");
    auto e = ev.ParseExpression(u"x*K+sec");
    vars.perem(k).Value = "10";
    clock->advanceMs(1000);
    EXPECT_EQ(ev.EvaluateX(*e, 3), 3 * 2 + 9);
    EXPECT_EQ(ev.EvaluateXYZ(*e, 4, 1, 1), 4 * 2 + 9);
    // The next parse of the same text, kept or not, sees the new values.
    EXPECT_EQ(ev.evaluate(u"x*K+sec", 3), 3 * 10 + 10);
    ev.setCaching(false);
    EXPECT_EQ(ev.evaluate(u"x*K+sec", 3), 3 * 10 + 10);

    // A value rewritten from "True" is rewritten again at the next parse of a kept formula.
    ev.setCaching(true);
    vars.perem(k).Value = "True";
    EXPECT_EQ(ev.evaluate(u"K+1", 0), 2);
    vars.perem(k).Value = "True";
    EXPECT_EQ(ev.evaluate(u"K+1", 0), 2);
    EXPECT_EQ(vars.perem(k).Value, "1");

    // rnd is drawn at each evaluation of one parsed tree.
    auto r = ev.ParseExpression(u"rnd+rnd1000000*0");
    RandomSource::instance().seed(1);
    const double a = ev.EvaluateX(*r, 0);
    const double b = ev.EvaluateX(*r, 0);
    EXPECT_NE(a, b);
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 1);
    RandomSource::instance().seed(5);
    for (int i = 0; i < 200; ++i) {
        const double v = ev.evaluate(u"rnd(10)", 0);
        EXPECT_TRUE(v >= 0 && v < 10 && v == std::trunc(v)) << v;
    }
}

TEST_F(EvaluatorTest, KeptAndFreshParsesAgree) {
    add("K1", "0.5");
    add("K2", "-4");
    add("A", "x*K1+K2");
    add("W", "12,5");
    add("B", "True");
    const char* formulas[] = {
        "x*0.1",
        "(x-4)/16*100",
        "x*K1+K2",
        "(x>10)and(x<20)",
        "A*2",
        "A+A-W",
        "B*x",
        "sin(x)^2+cos(x)^2",
        "x^y",
        "year*10000+month*100+day",
        "unknown+1",
        "x mod 0",
        "(-x)^0.5",
        "2*-3",
        "  K1 * ( x + 1 ) ",
    };
    for (const char* f : formulas) {
        for (double x : {0.0, 3.0, 12.5, -2.0}) {
            ev.setCaching(true);
            const Outcome kept1 = eval(f, x, 2);
            const Outcome kept2 = eval(f, x, 2); // from the cache
            ev.setCaching(false);
            const Outcome fresh = eval(f, x, 2);
            EXPECT_EQ(kept1, fresh) << f << " x=" << x;
            EXPECT_EQ(kept2, fresh) << f << " x=" << x;
        }
    }
    ev.setCaching(true);
    EXPECT_GT(ev.cachedFormulas(), 0u);
    ev.clearCache();
    EXPECT_EQ(ev.cachedFormulas(), 0u);
}

TEST_F(EvaluatorTest, KeptFormulasStartOverWithoutHarmingParsedTrees) {
    add("A", "x+1");
    auto held = ev.ParseExpression(u"A*2");
    size_t most = 0;
    for (int i = 0; i < 60000; ++i) {
        const QString f = QString("x*%1").arg(i);
        ASSERT_EQ(ev.evaluate(f, 2), 2.0 * i);
        most = std::max(most, ev.cachedFormulas());
    }
    EXPECT_LT(ev.cachedFormulas(), 60000u); // it started over on the way
    EXPECT_LE(most, 50000u);
    EXPECT_EQ(ev.EvaluateX(*held, 3), 8);
}

TEST_F(EvaluatorTest, RememberedNamesFollowTheTable) {
    const int a = add("A", "1");
    add("B", "2");
    add("A", "3");
    EXPECT_EQ(ev.evaluate(u"A*10+B", 0), 12);
    vars.rename(a, "Z"); // the first A is gone; the second A takes over
    EXPECT_EQ(ev.evaluate(u"A*10+B", 0), 32);
    EXPECT_EQ(ev.evaluate(u"A*10+B+Z", 0), 33);
    vars.remove(1); // the last entry moves into the freed place
    EXPECT_EQ(ev.FindValue(u"A").Index, 1);
    EXPECT_EQ(ev.evaluate(u"A*10+B", 0), 32);
    vars.perem(1).Value = "4"; // a new value of a remembered variable
    EXPECT_EQ(ev.evaluate(u"A*10+B", 0), 42);
    add("C", "5");
    EXPECT_EQ(ev.evaluate(u"C", 0), 5);
    EXPECT_EQ(ev.Eval_Error, 0);
}

// The formulas of one cycle take one instant: the clock is read at the first
// time name and held until the hold ends.
TEST_F(EvaluatorTest, HeldTimeIsOneInstantForEveryFormula) {
    clock->set(QDateTime(QDate(2026, 3, 15), QTime(7, 8, 58)));
    {
        const Evaluator::HeldTime held(ev);
        EXPECT_EQ(ev.evaluate(u"sec", 0), 58);
        clock->advanceMs(1500);
        EXPECT_EQ(ev.evaluate(u"sec+min*100", 0), 858);
        const Evaluator::HeldTime inner(ev); // a nested hold keeps the outer instant
        EXPECT_EQ(ev.evaluate(u"sec", 0), 58);
    }
    EXPECT_EQ(ev.evaluate(u"sec+min*100", 0), 859);
}

// Random texts from an alphabet of operators, names, digits and parentheses:
// no crash, no hang, and the kept, the fresh and the plain reference
// evaluator agree on every result, error and flag.
TEST_F(EvaluatorTest, RandomTextsAgreeWithThePlainEvaluator) {
    add("K1", "2.5");
    add("Kor", "3");
    add("tank", "7");
    add("A", "x*2");
    add("B", "K1+A");
    add("C", "1,5");
    add("T", "True");
    add("S", "abc");
    add("Self", "Self+1");
    ctx.Cur_Value = "4";
    const char* alphabet[] = {
        "0",   "1",    "2",   "7",   ".",    "5",    "e",   "E",     "-",      "+",      "*",   "/",
        "^",   "<",    ">",   "=",   "<>",   "<=",   "(",   "(",     ")",      ")",      " ",   ",",
        "x",   "y",    "z",   "pi",  "rnd",  "year", "sec", "mod",   "div",    "and",    "or",  "eor",
        "shl", "shr",  "not", "sin", "sqrt", "ln",   "fac", "round", "arcsin", "tan",    "exp", "K1",
        "Kor", "tank", "A",   "B",   "C",    "T",    "S",   "Value", "Self",   "Всегда", "q",
    };
    const int alphabetSize = static_cast<int>(std::size(alphabet));
    std::mt19937 gen(20261212);
    reference::ReferenceEvaluator plainEvaluator(ev);
    for (int i = 0; i < 4000; ++i) {
        const int len = 1 + static_cast<int>(gen() % 16);
        QString text;
        for (int j = 0; j < len; ++j)
            text += QString::fromUtf8(alphabet[gen() % alphabetSize]);
        const double x = static_cast<double>(gen() % 200) / 8 - 10;
        const bool selfRef = text.contains("Self");

        ev.setCaching(true);
        RandomSource::instance().seed(i);
        const Outcome kept = eval(text, x, 1.5, -2);
        ev.setCaching(false);
        RandomSource::instance().seed(i);
        const Outcome fresh = eval(text, x, 1.5, -2);
        EXPECT_EQ(kept, fresh) << text.toStdString();
        if (selfRef) continue; // the plain evaluator would only stop at the depth limit, much later
        RandomSource::instance().seed(i);
        const Outcome plain = run(ev.Eval_Error, [&] { return plainEvaluator.evaluate(text, x, 1.5, -2); });
        EXPECT_EQ(kept, plain) << text.toStdString();
        if (!kept.threw) {
            EXPECT_TRUE(std::isfinite(kept.value)) << text.toStdString();
        }
    }
}

TEST(FindOperator, RightmostOutsideParentheses) {
    using evalcomp::findOperator;
    EXPECT_EQ(findOperator(u"a+b+c", u"+"), 3);
    EXPECT_EQ(findOperator(u"a+(b+c)", u"+"), 1);
    EXPECT_EQ(findOperator(u"(a+b)", u"+"), -1);
    EXPECT_EQ(findOperator(u"motor", u"or"), 3);
    EXPECT_EQ(findOperator(u"x<>y", u"<>"), 1);
    EXPECT_EQ(findOperator(u"x", u"<>"), -1);
    // Only the text after the operator's first character counts.
    EXPECT_EQ(findOperator(u"(1)+(2)", u"+"), 3);
    EXPECT_EQ(findOperator(u"1+(2", u"+"), -1);
    EXPECT_EQ(findOperator(u"1+2)", u"+"), -1);
}

// Kept formulas and remembered names must follow every change of the texts
// they were taken from: a step-by-step script of changes is applied to one
// table, and after each step a kept evaluator and a fresh one must agree.
TEST_F(EvaluatorTest, KeptFormulasFollowChangesOfTextsAndVariables) {
    const int k = add("K", "2");
    add("L", "3");
    Evaluator fresh(vars, ctx);
    fresh.setCaching(false);

    QString formula = "x*K+L";
    char16_t raw[] = u"x*K+9";
    const QString rawText = QString::fromRawData(reinterpret_cast<const QChar*>(raw), 5);
    auto same = [&](const char* step) {
        for (double x : {0.0, 1.5}) {
            const Outcome a = eval(formula, x);
            const Outcome b = run(fresh.Eval_Error, [&] { return fresh.evaluate(formula, x); });
            EXPECT_EQ(a, b) << step;
            const Outcome c = run(ev.Eval_Error, [&] { return ev.evaluate(rawText, x); });
            const Outcome d = run(fresh.Eval_Error, [&] { return fresh.evaluate(rawText, x); });
            EXPECT_EQ(c, d) << step;
            const Outcome e = run(ev.Eval_Error, [&] { return ev.evaluate(QStringView(raw, 5), x); });
            EXPECT_EQ(e, d) << step;
        }
    };
    same("start");
    vars.perem(k).Value = "5";
    same("new value");
    vars.perem(k).Value[0] = u'7'; // changed in place
    same("value changed in place");
    vars.perem(k).Value = "True";
    same("boolean value");
    vars.perem(k).Value = "K2";
    same("value that is a formula");
    vars.perem(k).Value = "4";
    formula[2] = u'L'; // x*L+L, same buffer
    same("formula changed in place");
    formula = "x*K+L";
    raw[4] = u'8'; // the raw buffer changes under the same address
    same("raw formula changed");
    vars.rename(k, "Q");
    same("variable renamed away");
    add("K", "11");
    same("another variable takes the name");
    vars.rename(k, "K"); // a rename that puts a name ahead of its namesake
    same("renamed back ahead");
    vars.remove(k);
    same("variable removed");
}
