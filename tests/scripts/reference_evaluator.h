/*
 * Parses a formula into a tree of nodes, then evaluates it with x, y and z bound. evaluate clears
 * the wrapped Evaluator's error flag, build asks split to cut the text at one operator or peel
 * outer brackets, and side either stores a literal operand or recurses into a child one level
 * deeper. eval walks the tree children first and hands each node's operation and operand values to
 * evalcomp::apply. Name lookups go through the Evaluator, whose error flag gathers their failures.
 */
#pragma once
// A second evaluator written the plain way: split the text, copy substrings,
// build a tree of nodes with names looked up as they are met, walk it. It
// shares only the arithmetic of the operations and the name lookup with the
// real evaluator, so comparing the two checks the kept split structures, the
// slot filling and the walking of the real one.
#include "common/clock.h"
#include "common/numbers.h"
#include "model/formulas/evaluator.h"

#include <memory>

namespace kordan::reference {

class ReferenceEvaluator {
public:
    // Holds a reference to ev_ for name lookup and its Eval_Error flag, so the Evaluator must
    // outlive this object.
    explicit ReferenceEvaluator(Evaluator& ev) : ev_(ev) {}

    // Eval_Error := 0, parse, evaluate, like the callers do.
    double evaluate(const QString& text, double x, double y = 0, double z = 0) {
        ev_.Eval_Error = 0;
        // The whole tree is built, every name looked up, before x, y and z are stored; they are
        // read only while walking.
        auto root = build(text, 1);
        x_ = x, y_ = y, z_ = z;
        return eval(*root);
    }

private:
    // A tree node: a nonzero param selects x, y or z, and otherwise op is applied to the two
    // operands, each taken from a child when present or else from its stored value.
    struct Node {
        evalcomp::Op op = evalcomp::Op::Ident;
        int param = 0; // 1..3: x, y, z
        std::unique_ptr<Node> left, right;
        double leftValue = 0, rightValue = 0;
    };
    struct Split {
        evalcomp::Op op = evalcomp::Op::Ident;
        int param = 0;
        QString left, right;
        int peels = 0; // brackets taken off around the whole text, each a level of nesting
    };

    // True when the text after pos holds as many ( as ), which skips operators inside a bracket
    // opened before them.
    static bool balancedAfter(const QString& t, qsizetype pos) {
        const QStringView rest = QStringView(t).mid(pos + 1);
        return rest.count(u'(') == rest.count(u')');
    }

    // Tries the operators in table order, each from the right end leftward, so a-b-c splits into
    // a-b and c. For (1+2)*3 the + is skipped because 2)*3 follows it unbalanced and the cut falls
    // at *; the left part (1+2) then finds no operator, loses its brackets with peels 1 and splits
    // at +.
    Split split(QString t) {
        int peels = 0;
        using evalcomp::Op;
        static const std::pair<const char*, Op> binary[] = {
            {"<>", Op::Ne}, {"<=", Op::Le},   {">=", Op::Ge},   {">", Op::Gt},    {"<", Op::Lt},
            {"=", Op::Eq},  {"+", Op::Add},   {"-", Op::Sub},   {"eor", Op::Eor}, {"or", Op::Or},
            {"*", Op::Mul}, {"/", Op::Div},   {"and", Op::And}, {"mod", Op::Mod}, {"div", Op::IDiv},
            {"^", Op::Pow}, {"shl", Op::Shl}, {"shr", Op::Shr}};
        for (;;) {
            t.remove(u' ');
            if (t.isEmpty()) return {Op::Ident, 0, "0", "", peels};
            if (parseFloat(t)) return {Op::Ident, 0, t, "", peels};
            // Longer operators precede their prefixes, <> and <= before <, eor before or, so the
            // longer form matches first.
            for (const auto& [text, op] : binary) {
                const QString o = QString::fromLatin1(text);
                for (qsizetype pos = t.size() - o.size(); pos >= 0; --pos)
                    if (QStringView(t).mid(pos, o.size()) == o && balancedAfter(t, pos))
                        return {op, 0, t.left(pos), t.mid(pos + o.size()), peels};
            }
            // Peeling drops the first and last characters and repeats from the space removal; text
            // not starting with ( goes to leafSplit.
            if (!t.startsWith(u'(')) break;
            t = t.size() >= 2 ? t.mid(1, t.size() - 2) : QString();
            ++peels;
        }
        Split leaf = leafSplit(t);
        leaf.peels = peels;
        return leaf;
    }

    Split leafSplit(const QString& t) {
        using evalcomp::Op;
        // Functions match as prefixes and keep the rest as the operand, as sin(x) gives Sin with
        // (x), so sinc and sinh precede sin, sqrt precedes sqr and arcsinh precedes arcsin.
        static const std::pair<const char*, Op> functions[] = {
            {"not", Op::Not},         {"sinc", Op::Sinc},       {"sinh", Op::Sinh},
            {"cosh", Op::Cosh},       {"tanh", Op::Tanh},       {"coth", Op::Coth},
            {"sin", Op::Sin},         {"cos", Op::Cos},         {"tan", Op::Tan},
            {"cot", Op::Cot},         {"sqrt", Op::Sqrt},       {"sqr", Op::Sqr},
            {"arcsinh", Op::ArcSinh}, {"arccosh", Op::ArcCosh}, {"arctanh", Op::ArcTanh},
            {"arccoth", Op::ArcCoth}, {"arcsin", Op::ArcSin},   {"arccos", Op::ArcCos},
            {"arctan", Op::ArcTan},   {"arccot", Op::ArcCot},   {"heavy", Op::Heavy},
            {"sgn", Op::Sgn},         {"frac", Op::Frac},       {"exp", Op::Exp},
            {"abs", Op::Abs},         {"trunc", Op::Trunc},     {"ln", Op::Ln},
            {"odd", Op::Odd},         {"pred", Op::Pred},       {"succ", Op::Succ},
            {"round", Op::Round},     {"int", Op::Int},         {"fac", Op::Fac}};
        for (const auto& [text, op] : functions) {
            const QString f = QString::fromLatin1(text);
            if (t.left(f.size()) == f) return {op, 0, t.mid(f.size()), ""};
        }
        // Date and time names become the clock's current fields as number text, so a fixed clock
        // fixes their values.
        const QDateTime now = Clock::instance().now();
        if (t == "rnd") return {Op::Rnd, 0, "", ""};
        if (t == "year") return {Op::Ident, 0, QString::number(now.date().year()), ""};
        if (t == "month") return {Op::Ident, 0, QString::number(now.date().month()), ""};
        if (t == "day") return {Op::Ident, 0, QString::number(now.date().day()), ""};
        if (t == "hour") return {Op::Ident, 0, QString::number(now.time().hour()), ""};
        if (t == "min") return {Op::Ident, 0, QString::number(now.time().minute()), ""};
        if (t == "sec") return {Op::Ident, 0, QString::number(now.time().second()), ""};
        if (t == "msec") return {Op::Ident, 0, QString::number(now.time().msec()), ""};
        // rnd alone is Rnd; rnd followed by more text is RndBelow with that text as its operand.
        if (t.left(3) == "rnd") return {Op::RndBelow, 0, t.mid(3), ""};
        if (t == "x") return {Op::Ident, 1, "", ""};
        if (t == "y") return {Op::Ident, 2, "", ""};
        if (t == "z") return {Op::Ident, 3, "", ""};
        if (t == "pi") return {Op::Ident, 0, "3.14159265358979323846264338", ""};
        if (t == "e") return {Op::Ident, 0, "2.71828182845904523536028747", ""};
        // Any other text is looked up through the Evaluator; its error bits are ORed into
        // Eval_Error and a comma in the value becomes a dot before it is read as a number.
        TFind_Val f = ev_.FindValue(t);
        ev_.Eval_Error |= f.ErrorFlag;
        return {Op::Ident, 0, f.ValueText.replace(u',', u'.'), ""};
    }

    // Depth starts at 1, grows by the peeled brackets and by one per child level, and going past
    // evalcomp::kMaxDepth throws EvalError::depth.
    std::unique_ptr<Node> build(const QString& text, int depth) {
        if (depth > evalcomp::kMaxDepth) throw EvalError::depth();
        auto n = std::make_unique<Node>();
        Split s = split(text);
        depth += s.peels;
        if (depth > evalcomp::kMaxDepth) throw EvalError::depth();
        n->op = s.op;
        n->param = s.param;
        side(s.left, n->left, n->leftValue, depth);
        side(s.right, n->right, n->rightValue, depth);
        return n;
    }
    // An empty operand counts as 0, a number is stored as the node's value, and anything else
    // becomes a child one level deeper.
    void side(const QString& text, std::unique_ptr<Node>& child, double& value, int depth) {
        if (text.isEmpty())
            value = 0;
        else if (auto v = parseFloat(text))
            value = *v;
        else
            child = build(text, depth + 1);
    }

    // Children are evaluated first; then a parameter node returns x, y or z and any other node
    // hands op and both operands to evalcomp::apply.
    double eval(const Node& n) {
        const double l = n.left ? eval(*n.left) : n.leftValue;
        const double r = n.right ? eval(*n.right) : n.rightValue;
        if (n.param) return n.param == 1 ? x_ : n.param == 2 ? y_ : z_;
        return evalcomp::apply(n.op, l, r);
    }

    Evaluator& ev_;
    double x_ = 0, y_ = 0, z_ = 0;
};

} // namespace kordan::reference
