#pragma once
// The operations of formula nodes. Each takes the left and the right operand
// (functions use only the left one) and returns a finite number or throws
// EvalError: infinities and NaNs never leave an operation.
#include <cstdint>

namespace kordan::evalcomp {

enum class Op : uint8_t {
    Ident,
    // binary operators, in the order the splitter tries them
    Ne,
    Le,
    Ge,
    Gt,
    Lt,
    Eq,
    Add,
    Sub,
    Eor,
    Or,
    Mul,
    Div,
    And,
    Mod,
    IDiv,
    Pow,
    Shl,
    Shr,
    // functions, in the order the splitter tries them
    Not,
    Sinc,
    Sinh,
    Cosh,
    Tanh,
    Coth,
    Sin,
    Cos,
    Tan,
    Cot,
    Sqrt,
    Sqr,
    ArcSinh,
    ArcCosh,
    ArcTanh,
    ArcCoth,
    ArcSin,
    ArcCos,
    ArcTan,
    ArcCot,
    Heavy,
    Sgn,
    Frac,
    Exp,
    Abs,
    Trunc,
    Ln,
    Odd,
    Pred,
    Succ,
    Round,
    Int,
    Fac,
    // drawn at each evaluation
    Rnd,
    RndBelow,
};

// Computes op(l, r). Rnd and RndBelow draw from RandomSource::instance().
double apply(Op op, double l, double r);

// The 64-bit integer of a value, truncated toward zero; values outside the
// 64-bit range raise an arithmetic error instead of wrapping.
int64_t truncToInt64(double v);

} // namespace kordan::evalcomp
