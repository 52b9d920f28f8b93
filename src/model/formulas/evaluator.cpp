#include "model/formulas/evaluator.h"

#include "common/clock.h"
#include "common/numbers.h"

#include <cmath>

namespace kordan {

using evalcomp::Node;
using evalcomp::Operand;
using evalcomp::Slot;
using evalcomp::Template;

namespace {

// A formula may pull in the formulas held by the names it uses; these bound
// the total so that a value such as "A+A" stored in A (doubling at each level)
// ends with an error instead of running for ever.
constexpr size_t kMaxBoundItems = 200000;
// Kept split structures; past this the cache starts over.
constexpr size_t kMaxCachedFormulas = 50000;

double clockPart(const QDateTime& now, Slot::Kind kind) {
    switch (kind) {
    case Slot::Year:
        return now.date().year();
    case Slot::Month:
        return now.date().month();
    case Slot::Day:
        return now.date().day();
    case Slot::Hour:
        return now.time().hour();
    case Slot::Min:
        return now.time().minute();
    case Slot::Sec:
        return now.time().second();
    case Slot::MSec:
        return now.time().msec();
    case Slot::Name:
        break;
    }
    return 0;
}

class Walker {
public:
    Walker(const Expression& e, double x, double y, double z)
        : slots_(e.values.data()), x_(x), y_(y), z_(z) {}

    double operand(const Template& t, const Operand& o, uint32_t base) const {
        switch (o.kind) {
        case Operand::Const:
            return o.value;
        case Operand::Node:
            return node(t, t.nodes[o.index], base);
        case Operand::Slot: {
            const Expression::SlotValue& s = slots_[base + o.index];
            return s.formula ? operand(*s.formula, s.formula->root, s.base) : s.value;
        }
        case Operand::X:
            return finite(x_);
        case Operand::Y:
            return finite(y_);
        case Operand::Z:
            return finite(z_);
        }
        return 0;
    }

private:
    double node(const Template& t, const Node& n, uint32_t base) const {
        const double l = operand(t, n.l, base);
        const double r = operand(t, n.r, base);
        double v;
        switch (n.op) { // the common ones without a call; the rest in one place
        case evalcomp::Op::Add:
            v = l + r;
            break;
        case evalcomp::Op::Sub:
            v = l - r;
            break;
        case evalcomp::Op::Mul:
            v = l * r;
            break;
        case evalcomp::Op::Div:
            if (r == 0) return 0;
            v = l / r;
            break;
        default:
            return evalcomp::apply(n.op, l, r);
        }
        if (!std::isfinite(v)) [[unlikely]]
            return evalcomp::apply(n.op, l, r); // raises the error
        return v;
    }
    static double finite(double v) {
        if (!std::isfinite(v)) throw EvalError::arithmetic(EvalError::InvalidOperation);
        return v;
    }

    const Expression::SlotValue* slots_;
    double x_, y_, z_;
};

} // namespace

QString EvalError::arithmeticText(Fault f) {
    switch (f) {
    case InvalidOperation:
        return QStringLiteral("Недопустимая операция с плавающей точкой");
    case ZeroDivide:
        return QStringLiteral("Деление на ноль с плавающей точкой");
    case Overflow:
        return QStringLiteral("Переполнение с плавающей точкой");
    }
    return QString();
}

Evaluator::Evaluator(VariableTable& vars, ScriptContext& ctx)
    : vars_(vars), ctx_(ctx), scratch_(std::make_unique<Expression>()) {}
Evaluator::~Evaluator() = default;

TFind_Val Evaluator::FindValue(QStringView name) {
    TFind_Val r;
    if (name == u"Всегда" || name == u"всегда") {
        r.ErrorFlag = 0;
        r.ValueText = QStringLiteral("1");
        return r;
    }
    if (name == u"Value" || name == u"value" || name == u"Текущая_переменная" ||
        name == u"текущая_переменная") {
        r.ErrorFlag = 0;
        r.ValueText = ctx_.Cur_Value;
        return r;
    }
    if (name == u"Value_Old" || name == u"value_old" || name == u"Тек_пер_стар_зн-е" ||
        name == u"тек_пер_стар_зн-е") {
        r.ErrorFlag = 0;
        r.ValueText = ctx_.Cur_Old_Value;
        return r;
    }
    if (const int i = vars_.FindPerem(name); i > 0) {
        QString& value = vars_.perem(i).Value;
        // Booleans read as numbers from here on: the table itself is rewritten.
        if (value.size() == 4 && value == u"True")
            value = QStringLiteral("1");
        else if (value.size() == 5 && value == u"False")
            value = QStringLiteral("0");
        r.ValueText = value;
        r.Index = i;
        r.ErrorFlag = strToFloatDef(value, -12345) == -12345 ? 1 : 0;
        return r;
    }
    if (elements_) {
        QString text;
        if (elements_->findElement(name, text)) {
            r.ErrorFlag = 0;
            r.ValueText = text;
            return r;
        }
    }
    r.ErrorFlag = 1;
    return r;
}

Evaluator::HeldTime::HeldTime(Evaluator& ev) : ev_(ev), outer_(ev.heldTime_) {
    if (!outer_) ev_.heldTime_ = &time_;
}

Evaluator::HeldTime::~HeldTime() {
    ev_.heldTime_ = outer_;
}

void Evaluator::clearCache() {
    if (scratchBusy_) { // evaluate() is using kept formulas: clear when it is done
        clearPending_ = true;
        return;
    }
    cache_.clear();
    textMemo_.clear();
    memoHeld_.clear();
    memoUsed_ = 0;
}

const Template* Evaluator::formulaFor(QStringView text, Expression& e, const QString* stored) {
    if (!caching_) {
        e.formulas.push_back(evalcomp::compile(text));
        return e.formulas.back().get();
    }
    // Open addressing on the address of the characters; the table starts
    // over when half full, so stale addresses of passing texts cannot pile up.
    constexpr size_t kMemoSize = size_t(1) << 15;
    if (textMemo_.empty()) {
        textMemo_.resize(kMemoSize);
        memoHeld_.resize(kMemoSize);
    }
    // Texts allocated one after the other (the formulas of a project) land in
    // neighbouring entries, which keeps a pass over all variables cache friendly.
    const size_t home = (reinterpret_cast<uintptr_t>(text.data()) >> 4) & (kMemoSize - 1);
    size_t at = home;
    for (;; at = (at + 1) & (kMemoSize - 1)) {
        const TextMemo& m = textMemo_[at];
        if (!m.data) break;
        if (m.data == text.data() && m.size == text.size()) {
            if (!e.owning && (m.held || QStringView(m.formula->text) == text)) {
                // The formula's lines are needed right away: ask for them together.
                const char* p = reinterpret_cast<const char*>(m.formula);
                for (int line = 0; line < 4; ++line)
                    __builtin_prefetch(p + 64 * line);
                return m.formula;
            }
            break; // the same address holds another text now, or an owner is needed: look it up
        }
    }
    const Template* t;
    if (const auto it = cache_.find(text); it != cache_.end()) {
        t = it->second.get();
        if (e.owning) e.formulas.push_back(it->second);
    } else {
        TemplatePtr made = evalcomp::compile(text);
        t = made.get();
        if (e.owning) e.formulas.push_back(made);
        cache_.emplace(text.toString(), std::move(made));
    }
    if (!textMemo_[at].data && ++memoUsed_ > kMemoSize / 2) {
        std::fill(textMemo_.begin(), textMemo_.end(), TextMemo{});
        std::fill(memoHeld_.begin(), memoHeld_.end(), QString());
        memoUsed_ = 1;
        at = home;
    }
    TextMemo& m = textMemo_[at];
    // A text without a counted buffer (raw or static data) may change under
    // the same address, so it is only ever compared by content.
    const bool hold = stored && stored->capacity() > 0 && stored->constData() == text.data();
    m = TextMemo{text.data(), t, text.size(), hold};
    memoHeld_[at] = hold ? *stored : QString();
    return t;
}

// Resolves a name slot: the variable's index, or 0 when the name is not a
// variable (then text and flag come from FindValue). A slot remembers the
// variable it found; while no delete, rename or clear has happened since
// (the table's name generation) and the variable still holds the same name
// buffer, that index is still the first of the name and no lookup is made.
int Evaluator::findNamed(const Slot& s, int& flag, QString& text) {
    Slot::Memo& memo = s.memo;
    if (memo.valid && memo.generation == vars_.nameGeneration() && memo.index <= vars_.PeremCount()) {
        const int i = memo.index;
        Tx2& v = vars_.perem(i);
        // Same buffer as the name we found is the same name (see Memo).
        if (v.Perem.constData() == memo.perem.constData() && v.Perem.size() == memo.perem.size()) {
            QString& value = v.Value;
            if (value.constData() == memo.value.constData() && value.size() == memo.value.size()) {
                flag = 0;
                return -i; // numeric and unchanged: memo.number holds it
            }
            // The variable is known; only its value is read again, as FindValue would.
            if (value.size() == 4 && value == u"True")
                value = QStringLiteral("1");
            else if (value.size() == 5 && value == u"False")
                value = QStringLiteral("0");
            const std::optional<double> number = parseFloat(value);
            flag = number && *number != -12345 ? 0 : 1;
            if (flag == 0 && !value.contains(u',')) {
                memo.value = value;
                memo.number = *number;
                return -i;
            }
            memo.valid = false;
            text = value;
            return i;
        }
    }
    const TFind_Val f = FindValue(s.name);
    flag = f.ErrorFlag;
    text = f.ValueText;
    memo.valid = false;
    remember(memo, f.Index, flag, text);
    return f.Index;
}

void Evaluator::remember(Slot::Memo& memo, int index, int flag, const QString& text) {
    memo.valid = false;
    if (index <= 0 || flag != 0 || text.contains(u',')) return;
    if (const auto v = parseFloat(text)) {
        const Tx2& var = vars_.perem(index);
        memo = Slot::Memo{index, vars_.nameGeneration(), var.Perem, var.Value, *v, true};
    }
}

// Fills in the slots of t (and of the formulas its names hold) at the end of
// e.values, in the order the names appear, and returns where they start.
uint32_t Evaluator::bind(Expression& e, const Template& t, int base, size_t& budget) {
    if (base + t.maxDepth > evalcomp::kMaxDepth) throw EvalError::depth();
    budget += t.nodeCount + t.names.size() + 1;
    if (budget > kMaxBoundItems) throw EvalError::depth();
    const uint32_t first = static_cast<uint32_t>(e.values.size());
    if (t.names.empty()) return first;
    e.values.resize(first + t.names.size());
    for (size_t k = 0; k < t.names.size(); ++k) {
        const Slot& s = t.names[k];
        const size_t at = first + k;
        if (s.kind != Slot::Name) {
            if (heldTime_) {
                if (!heldTime_->isValid()) *heldTime_ = Clock::instance().now();
                e.values[at].value = clockPart(*heldTime_, s.kind);
            } else {
                e.values[at].value = clockPart(Clock::instance().now(), s.kind);
            }
            continue;
        }
        int flag = 1;
        QString text;
        if (findNamed(s, flag, text) < 0) {
            e.values[at].value = s.memo.number;
            continue;
        }
        Eval_Error |= flag;
        if (text.contains(u',')) text.replace(u',', u'.');
        if (text.isEmpty()) continue; // value 0
        if (auto v = parseFloat(text)) {
            e.values[at].value = *v;
            continue;
        }
        // The value is itself a formula; it hangs below the name's node. A name
        // met again inside its own value would be expanded for ever (values do
        // not change during a parse), so that ends at once with the depth error.
        for (const QString* open : expanding_)
            if (*open == s.name) throw EvalError::depth();
        const Template* sub = formulaFor(text, e);
        expanding_.push_back(&s.name);
        const uint32_t subBase = bind(e, *sub, base + s.depth, budget);
        expanding_.pop_back();
        e.values[at].formula = sub;
        e.values[at].base = subBase;
    }
    return first;
}

void Evaluator::parseInto(Expression& e, QStringView text, const QString* stored) {
    // Only here, between parses, may the kept formulas start over.
    if (cache_.size() >= kMaxCachedFormulas && !scratchBusy_) clearCache();
    e.top = formulaFor(text, e, stored);
    expanding_.clear();
    size_t budget = 0;
    bind(e, *e.top, 0, budget);
}

std::unique_ptr<Expression> Evaluator::ParseExpression(QStringView text) {
    auto e = std::make_unique<Expression>();
    parseInto(*e, text);
    return e;
}

double Evaluator::EvaluateX(const Expression& e, double x) {
    return EvaluateXYZ(e, x, 0, 0);
}

double Evaluator::EvaluateXYZ(const Expression& e, double x, double y, double z) {
    if (!e.top) return 0;
    return Walker(e, x, y, z).operand(*e.top, e.top->root, 0);
}

double Evaluator::evaluate(QStringView text, double x, double y, double z) {
    return evaluateScratch(text, nullptr, x, y, z);
}

double Evaluator::evaluate(const QString& text, double x, double y, double z) {
    return evaluateScratch(text, &text, x, y, z);
}

double Evaluator::evaluateScratch(QStringView text, const QString* stored, double x, double y, double z) {
    Eval_Error = 0;
    if (scratchBusy_) { // called again from inside a lookup
        auto e = ParseExpression(text);
        return EvaluateXYZ(*e, x, y, z);
    }
    struct Release {
        Evaluator& ev;
        ~Release() {
            Expression& s = *ev.scratch_;
            s.top = nullptr;
            s.values.clear();
            s.formulas.clear();
            ev.scratchBusy_ = false;
            if (ev.clearPending_) {
                ev.clearPending_ = false;
                ev.clearCache();
            }
        }
    } release{*this};
    Expression& s = *scratch_;
    s.owning = !caching_;
    if (caching_ && cache_.size() >= kMaxCachedFormulas) clearCache();
    scratchBusy_ = true;
    parseInto(s, text, stored);
    return EvaluateXYZ(s, x, y, z);
}

} // namespace kordan
