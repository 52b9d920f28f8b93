// Operations of formula nodes. Transcendental functions are computed in long
// double (x87 extended precision on this platform) and rounded once to a
// double, so results such as 2^2 come out exact; every result is checked, and
// a fault the floating-point unit would trap (invalid operation, division by
// zero, overflow) becomes an EvalError instead of a NaN or an infinity.
#include "model/formulas/evaluator_ops.h"

#include "common/clock.h"
#include "common/numbers.h"
#include "model/formulas/evaluator.h"

#include <climits>
#include <cmath>

namespace kordan::evalcomp {
namespace {

using LD = long double;
// Half of pi to long-double precision; arcsinD returns it rounded for an argument of exactly 1,
// where the general formula would divide by zero.
constexpr LD kHalfPi = 1.570796326794896619231321691639751442L;
// Complements are taken in doubles, so arccos(1) is exactly 0.
constexpr double kHalfPiD = static_cast<double>(kHalfPi);

[[noreturn]] void invalidOp() {
    throw EvalError::arithmetic(EvalError::InvalidOperation);
}
[[noreturn]] void zeroDivide() {
    throw EvalError::arithmetic(EvalError::ZeroDivide);
}

// Rounds an extended result to a double; an infinite result is an overflow.
[[noreturn, gnu::noinline, gnu::cold]] void notFinite(double d) {
    // Only reached with a non-finite value; NaN is told apart first so that it reports
    // InvalidOperation rather than Overflow.
    if (std::isnan(d)) invalidOp();
    throw EvalError::arithmetic(EvalError::Overflow);
}

inline double fin(double d) {
    if (!std::isfinite(d)) [[unlikely]]
        notFinite(d);
    return d;
}

// NaN is caught before rounding. A finite long double beyond the double range rounds to infinity
// and so reports Overflow: exp(1000) is about 2e434 in extended precision but too large for a
// double.
double fin(LD v) {
    if (std::isnan(v)) invalidOp();
    return fin(static_cast<double>(v));
}

// Zero is a case of its own because the logarithm there is minus infinity, reported as a division
// by zero.
LD lnChecked(LD v) {
    if (v < 0 || std::isnan(v)) invalidOp();
    if (v == 0) zeroDivide();
    return std::log(v);
}

LD sqrtChecked(LD v) {
    if (v < 0 || std::isnan(v)) invalidOp();
    return std::sqrt(v);
}

LD divChecked(LD a, LD b) {
    if (b == 0) {
        if (a == 0) invalidOp();
        zeroDivide();
    }
    return a / b;
}

// Both exponentials are taken in long double, so for a = 800 the sum is still finite, and only the
// rounding to double in fin reports Overflow.
double sinhD(double a) {
    return fin((std::exp(LD(a)) - std::exp(-LD(a))) / 2);
}
double coshD(double a) {
    return fin((std::exp(LD(a)) + std::exp(-LD(a))) / 2);
}

// arcsin through atan(a / sqrt(1 - a²)): for a = 0.5 that is atan(0.5 / 0.866) = pi/6. For |a| >
// 1, t is negative, and sqrtChecked raises InvalidOperation.
double arcsinD(double a) {
    if (a == 1) return fin(kHalfPi);
    const LD t = 1 - LD(a) * LD(a);
    return fin(std::atan(divChecked(a, sqrtChecked(t))));
}

// Zero to any power gives 0. A positive base goes through exp(r·ln l), so 2^2 rounds to exactly 4.
// A negative base needs an integral exponent and takes its sign from the exponent's parity: (-2)^3
// gives 8 from |l| and then -8, while (-2)^0.5 throws the Power error.
double power(double l, double r) {
    if (l == 0) return 0;
    if (l > 0) return fin(std::exp(LD(r) * std::log(LD(l))));
    if (std::trunc(r) != r) throw EvalError(EvalError::Power, EvalError::powerText());
    const double v = fin(std::exp(LD(r) * std::log(-LD(l))));
    return (truncToInt64(r) & 1) ? -v : v;
}

// The argument is truncated first, so 3.7! is 3! = 6.
double factorial(double a) {
    if (a < 0) throw EvalError(EvalError::Factorial, EvalError::factorialText());
    const int64_t n = truncToInt64(a);
    double f = 1;
    // The product overflows past 170!, which ends the loop long before a large n would.
    for (int64_t i = 1; i <= n; ++i) {
        f *= static_cast<double>(i);
        if (std::isinf(f)) throw EvalError::arithmetic(EvalError::Overflow);
    }
    return f;
}

// The divisor is truncated before the zero test, so a divisor of 0.5 counts as 0 and is rejected.
int64_t intDivisor(double r) {
    const int64_t d = truncToInt64(r);
    if (d == 0) throw EvalError(EvalError::IntegerDivision, EvalError::integerDivisionText());
    return d;
}

// The value is shifted as unsigned, so a right shift brings in zeros: -1 shr 1 gives 2^63 - 1.
// Counts outside 0..63 give 0, since C++ leaves shifts that far undefined.
double shift(double l, double r, bool left) {
    const uint64_t v = static_cast<uint64_t>(truncToInt64(l));
    const int64_t n = truncToInt64(r);
    if (n < 0 || n >= 64) return 0;
    return static_cast<double>(static_cast<int64_t>(left ? v << n : v >> n));
}

} // namespace

int64_t truncToInt64(double v) {
    // 2^63 is the first value outside the range on either side once -2^63 is
    // excluded too, which keeps INT64_MIN (and its overflowing negation) away.
    if (!(std::fabs(v) < 9223372036854775808.0)) invalidOp();
    return static_cast<int64_t>(v);
}

double apply(Op op, double l, double r) {
    switch (op) {
    case Op::Ident:
        return l;
    case Op::Ne:
        return l != r ? 1 : 0;
    case Op::Le:
        return l > r ? 0 : 1;
    case Op::Ge:
        return l >= r ? 1 : 0;
    case Op::Gt:
        return l > r ? 1 : 0;
    case Op::Lt:
        return l >= r ? 0 : 1;
    case Op::Eq:
        return l == r ? 1 : 0;
    case Op::Add:
        return fin(l + r);
    case Op::Sub:
        return fin(l - r);
    case Op::Eor:
        return static_cast<double>(truncToInt64(l) ^ truncToInt64(r));
    case Op::Or:
        return static_cast<double>(truncToInt64(l) | truncToInt64(r));
    case Op::Mul:
        return fin(l * r);
    case Op::Div:
        // Division by zero gives 0 here, not an error, unlike the integer mod and div below.
        return r == 0 ? 0 : fin(l / r);
    case Op::And:
        return static_cast<double>(truncToInt64(l) & truncToInt64(r));
    case Op::Mod: {
        const int64_t a = truncToInt64(l);
        // C++ % keeps the sign of the dividend, so -7 mod 2 gives -1. As truncToInt64 never yields
        // INT64_MIN, neither % nor / by -1 can overflow.
        return static_cast<double>(a % intDivisor(r));
    }
    case Op::IDiv: {
        const int64_t a = truncToInt64(l);
        return static_cast<double>(a / intDivisor(r));
    }
    case Op::Pow:
        return power(l, r);
    case Op::Shl:
        return shift(l, r, true);
    case Op::Shr:
        return shift(l, r, false);

    case Op::Not:
        return static_cast<double>(~truncToInt64(l));
    case Op::Sinc:
        return l == 0 ? 1 : fin(std::sin(LD(l)) / LD(l));
    case Op::Sinh:
        return sinhD(l);
    case Op::Cosh:
        return coshD(l);
    case Op::Tanh:
        return fin(LD(sinhD(l)) / LD(coshD(l)));
    case Op::Coth:
        return fin(divChecked(coshD(l), sinhD(l)));
    case Op::Sin:
        return fin(std::sin(LD(l)));
    case Op::Cos:
        return fin(std::cos(LD(l)));
    case Op::Tan:
        return fin(divChecked(std::sin(LD(l)), std::cos(LD(l))));
    case Op::Cot:
        return fin(divChecked(std::cos(LD(l)), std::sin(LD(l))));
    case Op::Sqrt:
        return fin(sqrtChecked(l));
    case Op::Sqr:
        return fin(l * l);
    case Op::ArcSinh:
        return fin(lnChecked(LD(l) + sqrtChecked(LD(l) * LD(l) + 1)));
    case Op::ArcCosh: {
        // The sign picks the branch l + sqrt(l² - 1). For |l| < 1 the root fails, and for l <= -1
        // the logarithm gets a negative argument, so only l >= 1 gives a value (1 gives 0).
        const LD s = sqrtChecked(LD(l) * LD(l) - 1);
        const LD sg = l > 0 ? 1 : (l < 0 ? -1 : 0);
        return fin(lnChecked(LD(l) + sg * s));
    }
    case Op::ArcTanh:
        // For 0.5 this gives ln 3 / 2 ≈ 0.549. At 1 the division is by zero, at -1 the logarithm
        // of zero is taken, and for |l| > 1 the quotient is negative, giving InvalidOperation.
        return fin(lnChecked(divChecked(1 + LD(l), 1 - LD(l))) / 2);
    case Op::ArcCoth:
        return fin(lnChecked(divChecked(1 - LD(l), 1 + LD(l))) / 2);
    case Op::ArcSin:
        return arcsinD(l);
    case Op::ArcCos:
        return fin(kHalfPiD - arcsinD(l));
    case Op::ArcTan:
        return fin(std::atan(LD(l)));
    case Op::ArcCot:
        return fin(kHalfPiD - fin(std::atan(LD(l))));
    case Op::Heavy:
        return l > 0 ? 1 : 0;
    case Op::Sgn:
        return l == 0 ? 0 : (l > 0 ? 1 : -1);
    case Op::Frac:
        return l - std::trunc(l);
    case Op::Exp:
        return fin(std::exp(LD(l)));
    case Op::Abs:
        return std::fabs(l);
    case Op::Trunc:
        // Trunc goes through the 64-bit integer and fails from 2^63 up, unlike Int below, which
        // truncates any finite value.
        return static_cast<double>(truncToInt64(l));
    case Op::Ln:
        return fin(lnChecked(l));
    case Op::Odd:
        return (truncToInt64(l) & 1) ? 1 : 0;
    case Op::Pred:
        return static_cast<double>(truncToInt64(l) - 1);
    case Op::Succ:
        return static_cast<double>(truncToInt64(l) + 1);
    case Op::Round: {
        const double v = roundHalfEven(l);
        truncToInt64(v); // the integer must exist
        return v;
    }
    case Op::Int:
        return std::trunc(l);
    case Op::Fac:
        return factorial(l);

    case Op::Rnd:
        return RandomSource::instance().nextReal();
    case Op::RndBelow: {
        const int64_t n = truncToInt64(l);
        // The count is clamped to the int range the random source takes: 5e9 becomes INT_MAX, and
        // any negative count becomes 0.
        const int bound = n > INT_MAX ? INT_MAX : (n < 0 ? 0 : static_cast<int>(n));
        return RandomSource::instance().next(bound);
    }
    }
    return 0;
}

} // namespace kordan::evalcomp
