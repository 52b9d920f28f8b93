#pragma once
// The expression evaluator: the language of every formula in a project
// (conversion formulas, computed variables, display formulas, script arguments).
//
// A formula is parsed at every use: names, date and time names, "pi" and "e"
// take their values when the formula is parsed, "x", "y", "z" and "rnd" when
// it is evaluated. Splitting a text only depends on the text, so the split
// structure is kept per text and only the names are looked up again at each
// parse; results are the same as splitting anew (setCaching(false) does that).
#include "common/texthash.h"
#include "model/formulas/evaluator_compile.h"
#include "model/variabletable.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace kordan {

// Result of resolving a name.
struct TFind_Val {
    int32_t ErrorFlag = 1; // 0 found and numeric; 1 not found or not numeric
    QString ValueText;
    int32_t Index = 0; // variable index when the name was a variable
};

// The script context of the workstation: which variable is being processed.
struct ScriptContext {
    QString Cur_Perem; // name of the changed variable or element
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

// Failures during parsing or evaluation. The message is the user-visible text.
class EvalError : public std::runtime_error {
public:
    enum Kind { Power, Factorial, Arithmetic, IntegerDivision, Depth };
    // What an arithmetic error was about.
    enum Fault { InvalidOperation, ZeroDivide, Overflow };

    EvalError(Kind k, const QString& text) : std::runtime_error(text.toStdString()), kind(k), text(text) {}
    Kind kind;
    QString text;

    static QString powerText() { return QStringLiteral(" Немогу вычислить x^y "); }
    static QString factorialText() { return QStringLiteral(" Немогу вычислить факториал "); }
    static QString integerDivisionText() { return QStringLiteral("Целочисленное деление на ноль"); }
    static QString depthText() { return QStringLiteral("Слишком сложное выражение"); }
    static QString arithmeticText(Fault f);
    static EvalError arithmetic(Fault f) { return EvalError(Arithmetic, arithmeticText(f)); }
    static EvalError depth() { return EvalError(Depth, depthText()); }
};

// A parsed formula: its split structure with every name's value filled in.
class Expression {
public:
    struct SlotValue {
        double value = 0;
        const evalcomp::Template* formula = nullptr; // the name's value is itself a formula
        uint32_t base = 0;                           // where that formula's slots start
    };
    const evalcomp::Template* top = nullptr;
    std::vector<SlotValue> values;
    // Keeps the formulas alive for as long as the expression lives (empty
    // while evaluate() works on kept formulas, which stay put during the call).
    std::vector<std::shared_ptr<const evalcomp::Template>> formulas;
    bool owning = true;
};

class Evaluator {
public:
    Evaluator(VariableTable& vars, ScriptContext& ctx);
    ~Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    void setElementLookup(const DrawnElementLookup* lookup) { elements_ = lookup; }

    // ORed with lookup errors; callers clear it before parsing.
    int Eval_Error = 0;

    TFind_Val FindValue(QStringView name);
    // Throws EvalError (Depth) for formulas nested too deep; never for malformed text.
    std::unique_ptr<Expression> ParseExpression(QStringView text);
    double EvaluateX(const Expression& e, double x);
    double EvaluateXYZ(const Expression& e, double x, double y, double z);

    // The caller sequence in one call: Eval_Error := 0, parse, evaluate.
    // Throws EvalError; the caller tests Eval_Error afterwards.
    double evaluate(QStringView text, double x, double y = 0, double z = 0);
    // The same for a stored formula text; finds its kept formula by the
    // identity of the text's buffer, without reading the characters.
    double evaluate(const QString& text, double x, double y = 0, double z = 0);

    // While one is alive, the date and time names of every parse take one
    // instant, read from the clock at the first of them: the formulas of one
    // processing cycle see one time (and the clock is read once, not per formula).
    class HeldTime {
    public:
        explicit HeldTime(Evaluator& ev);
        ~HeldTime();
        HeldTime(const HeldTime&) = delete;
        HeldTime& operator=(const HeldTime&) = delete;

    private:
        Evaluator& ev_;
        QDateTime* outer_;
        QDateTime time_;
    };

    // Off: every parse splits the text anew, as if nothing had been kept.
    void setCaching(bool on) { caching_ = on; }
    bool caching() const { return caching_; }
    void clearCache();
    size_t cachedFormulas() const { return cache_.size(); }

private:
    using TemplatePtr = std::shared_ptr<const evalcomp::Template>;

    const evalcomp::Template* formulaFor(QStringView text, Expression& e, const QString* stored = nullptr);
    double evaluateScratch(QStringView text, const QString* stored, double x, double y, double z);
    int findNamed(const evalcomp::Slot& s, int& flag, QString& text);
    void remember(evalcomp::Slot::Memo& memo, int index, int flag, const QString& text);
    void parseInto(Expression& e, QStringView text, const QString* stored = nullptr);
    uint32_t bind(Expression& e, const evalcomp::Template& t, int base, size_t& budget);

    VariableTable& vars_;
    ScriptContext& ctx_;
    const DrawnElementLookup* elements_ = nullptr;
    QDateTime* heldTime_ = nullptr; // the instant of a HeldTime; invalid until first read

    bool caching_ = true;
    TextMap<TemplatePtr> cache_;
    // Where each caller's formula text was found last time, by the address
    // of its characters: repeated evaluations of one stored formula skip hashing.
    // A memo made from a stored QString holds a copy of it: while the buffer
    // is shared it cannot change, so the same buffer means the same text.
    struct TextMemo {
        const QChar* data = nullptr;
        const evalcomp::Template* formula = nullptr;
        qsizetype size : 63 = 0;
        bool held : 1 = false; // data belongs to a shared, hence unchanging, buffer
    };
    std::vector<TextMemo> textMemo_;
    std::vector<QString> memoHeld_; // the held texts, beside the entries to keep these small
    size_t memoUsed_ = 0;
    std::vector<const QString*> expanding_; // names whose values are being bound
    std::unique_ptr<Expression> scratch_;   // reused by evaluate()
    bool scratchBusy_ = false;
    bool clearPending_ = false;
};

} // namespace kordan
