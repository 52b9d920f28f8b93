// Placeholder until the evaluator lands: every text evaluates to its number or 0.
#include "scripts/evaluator.h"

#include "common/numbers.h"

namespace kordan {

// Turns a formula text into an Expression and evaluates it: a text that is exactly "x" yields the
// x argument, and any other text yields its number, or 0 when it does not parse. The y and z
// arguments are not used. FindValue resolves a name through the variable table.
class Expression {
public:
    double value = 0;
    bool isX = false;
};

Evaluator::Evaluator(VariableTable& vars, ScriptContext& ctx) : vars_(vars), ctx_(ctx) {}
Evaluator::~Evaluator() = default;

TFind_Val Evaluator::FindValue(QStringView name) {
    TFind_Val r;
    const int i = vars_.FindPerem(name);
    // Variable indices start at 1, so 0 means the name is not a variable and r keeps its defaults:
    // error flag 1 and empty text.
    if (i > 0) {
        r.Index = i;
        r.ValueText = vars_.perem(i).Value;
        r.ErrorFlag = parseFloatOrBool(r.ValueText) ? 0 : 1;
    }
    return r;
}

std::unique_ptr<Expression> Evaluator::ParseExpression(QStringView text) {
    auto e = std::make_unique<Expression>();
    e->isX = text == u"x";
    e->value = strToFloatDef(text, 0);
    return e;
}

double Evaluator::EvaluateX(const Expression& e, double x) { return e.isX ? x : e.value; }
double Evaluator::EvaluateXYZ(const Expression& e, double x, double, double) { return EvaluateX(e, x); }

double Evaluator::evaluate(QStringView text, double x, double y, double z) {
    Eval_Error = 0;
    auto e = ParseExpression(text);
    return EvaluateXYZ(*e, x, y, z);
}

} // namespace kordan
