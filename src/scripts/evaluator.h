#pragma once
// The expression evaluator: the language of every formula in a project
// (conversion formulas, computed variables, display formulas, script arguments).
#include "core/variabletable.h"

#include <QString>
#include <memory>
#include <stdexcept>

namespace kordan {

// Result of resolving a name.
struct TFind_Val {
    int32_t ErrorFlag = 1; // 0 found and numeric; 1 not found or not numeric
    QString ValueText;
    int32_t Index = 0; // variable index when the name was a variable
};

// The script context of the workstation: which variable is being processed.
struct ScriptContext {
    int Cur_Perem = 0;
    int Cur_Index = 0;
    QString Cur_Old_Value;
    QString Cur_Value;
};

// Drawn elements of open schemes, filled in by the scheme layer.
class DrawnElementLookup {
public:
    virtual ~DrawnElementLookup() = default;
    // True and the element's value text when an element of that name exists.
    virtual bool findElement(QStringView name, QString& valueText) const = 0;
};

// Arithmetic failures during evaluation. The message is the user-visible text.
class EvalError : public std::runtime_error {
public:
    enum Kind { Power, Factorial, Arithmetic, IntegerDivision, Depth };
    EvalError(Kind k, const QString& text) : std::runtime_error(text.toStdString()), kind(k), text(text) {}
    Kind kind;
    QString text;
};

class Expression; // a parsed tree; destroying it frees every node

class Evaluator {
public:
    Evaluator(VariableTable& vars, ScriptContext& ctx);
    ~Evaluator();

    void setElementLookup(const DrawnElementLookup* lookup) { elements_ = lookup; }

    // ORed with lookup errors; callers clear it before parsing.
    int Eval_Error = 0;

    TFind_Val FindValue(QStringView name);
    std::unique_ptr<Expression> ParseExpression(QStringView text);
    double EvaluateX(const Expression& e, double x);
    double EvaluateXYZ(const Expression& e, double x, double y, double z);

    // The caller sequence in one call: Eval_Error := 0, parse, evaluate.
    // Throws EvalError; the caller tests Eval_Error afterwards.
    double evaluate(QStringView text, double x, double y = 0, double z = 0);

private:
    VariableTable& vars_;
    ScriptContext& ctx_;
    const DrawnElementLookup* elements_ = nullptr;
};

} // namespace kordan
