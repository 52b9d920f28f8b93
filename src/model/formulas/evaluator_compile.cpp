// Splitting a formula text into its tree. There is no tokenizer and no syntax
// error: the text is cut at the rightmost occurrence of the first operator
// string found, in a fixed order, and every other text is a function call, a
// built-in name or a variable. Existing formulas depend on each quirk of this
// scheme (substrings of names taken for operators, "2*-3" being -3), so it is
// kept step for step.
#include "model/formulas/evaluator_compile.h"

#include "common/numbers.h"
#include "model/formulas/evaluator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace kordan::evalcomp {
namespace {

struct Named {
    QStringView text;
    Op op;
};

// The order is the binding order: earlier strings bind more loosely.
const Named kBinary[] = {
    {u"<>", Op::Ne}, {u"<=", Op::Le},   {u">=", Op::Ge},   {u">", Op::Gt},    {u"<", Op::Lt},
    {u"=", Op::Eq},  {u"+", Op::Add},   {u"-", Op::Sub},   {u"eor", Op::Eor}, {u"or", Op::Or},
    {u"*", Op::Mul}, {u"/", Op::Div},   {u"and", Op::And}, {u"mod", Op::Mod}, {u"div", Op::IDiv},
    {u"^", Op::Pow}, {u"shl", Op::Shl}, {u"shr", Op::Shr},
};

// Compared with the start of the text, first match wins ("sinh" before "sin").
const Named kFunctions[] = {
    {u"not", Op::Not},         {u"sinc", Op::Sinc},       {u"sinh", Op::Sinh},
    {u"cosh", Op::Cosh},       {u"tanh", Op::Tanh},       {u"coth", Op::Coth},
    {u"sin", Op::Sin},         {u"cos", Op::Cos},         {u"tan", Op::Tan},
    {u"cot", Op::Cot},         {u"sqrt", Op::Sqrt},       {u"sqr", Op::Sqr},
    {u"arcsinh", Op::ArcSinh}, {u"arccosh", Op::ArcCosh}, {u"arctanh", Op::ArcTanh},
    {u"arccoth", Op::ArcCoth}, {u"arcsin", Op::ArcSin},   {u"arccos", Op::ArcCos},
    {u"arctan", Op::ArcTan},   {u"arccot", Op::ArcCot},   {u"heavy", Op::Heavy},
    {u"sgn", Op::Sgn},         {u"frac", Op::Frac},       {u"exp", Op::Exp},
    {u"abs", Op::Abs},         {u"trunc", Op::Trunc},     {u"ln", Op::Ln},
    {u"odd", Op::Odd},         {u"pred", Op::Pred},       {u"succ", Op::Succ},
    {u"round", Op::Round},     {u"int", Op::Int},         {u"fac", Op::Fac},
};

struct ClockName {
    QStringView text;
    Slot::Kind kind;
};
const ClockName kClockNames[] = {
    {u"year", Slot::Year}, {u"month", Slot::Month}, {u"day", Slot::Day},   {u"hour", Slot::Hour},
    {u"min", Slot::Min},   {u"sec", Slot::Sec},     {u"msec", Slot::MSec},
};

uint32_t firstCharBit(QChar c) {
    switch (c.unicode()) {
    case u'<':
        return 1u << 0;
    case u'>':
        return 1u << 1;
    case u'=':
        return 1u << 2;
    case u'+':
        return 1u << 3;
    case u'-':
        return 1u << 4;
    case u'e':
        return 1u << 5;
    case u'o':
        return 1u << 6;
    case u'*':
        return 1u << 7;
    case u'/':
        return 1u << 8;
    case u'a':
        return 1u << 9;
    case u'm':
        return 1u << 10;
    case u'd':
        return 1u << 11;
    case u'^':
        return 1u << 12;
    case u's':
        return 1u << 13;
    default:
        return 0;
    }
}

Operand constant(double v) {
    Operand o;
    o.value = v;
    return o;
}

class Compiler {
public:
    explicit Compiler(Template& t) : t_(t) {}
    std::vector<Node> nodes;

    // One side of a node: empty is 0, a number is stored, anything else is a child node.
    Operand side(QStringView text, int depth) {
        if (text.isEmpty()) return constant(0);
        if (auto v = parseFloat(text)) return constant(*v);
        return node(text, depth);
    }

    Operand node(QStringView text, int depth) {
        if (depth > kMaxDepth) throw EvalError::depth();
        t_.maxDepth = std::max(t_.maxDepth, depth);
        QString buffer;
        QStringView s = text;
        if (s.contains(u' ')) {
            QString stripped = s.toString();
            stripped.remove(u' ');
            buffer = std::move(stripped);
            s = buffer;
        }
        if (s.isEmpty()) return constant(0);
        if (auto v = parseFloat(s)) return constant(*v);
        // One pass notes which first characters occur, so that absent
        // operators cost nothing on long texts.
        uint32_t present = 0;
        for (const QChar c : s)
            present |= firstCharBit(c);
        for (const Named& b : kBinary) {
            if (!(present & firstCharBit(b.text.front()))) continue;
            const qsizetype pos = findOperator(s, b.text);
            if (pos < 0) continue;
            return split(b.op, s, 0, pos, s.size(), b.text.size(), depth);
        }
        if (s.front() == u'(') return peel(s, present, depth);
        return leaf(s, depth);
    }

private:
    Operand split(Op op, QStringView s, qsizetype from, qsizetype pos, qsizetype to, qsizetype len,
                  int depth) {
        const Operand l = side(s.sliced(from, pos - from), depth + 1);
        const Operand r = side(s.sliced(pos + len, to - pos - len), depth + 1);
        return push(op, l, r);
    }

    // A text in brackets loses its first and last character, whatever the
    // last one is, and is split again, until an operator stands outside all
    // brackets or the text no longer begins with "(". Each peel is a level of
    // nesting. The cut is found before the recursion into the parts, so the
    // lookup tables of one level are gone before the next level builds its own.
    Operand peel(QStringView s, uint32_t present, int depth) {
        const Cut c = peeledCut(s, present, depth);
        switch (c.kind) {
        case Cut::Constant:
            return constant(c.value);
        case Cut::Split:
            return split(kBinary[c.op].op, s, c.from, c.pos, c.to, kBinary[c.op].text.size(), c.depth);
        case Cut::Leaf:
            break;
        }
        return leaf(s.sliced(c.from, c.to - c.from), c.depth);
    }

    struct Cut {
        enum Kind { Constant, Split, Leaf } kind = Constant;
        double value = 0;
        size_t op = 0;
        qsizetype from = 0, pos = 0, to = 0;
        int depth = 0;
    };

    // One peel costs a pass over the text; from the second peel on, the
    // operators are looked up by the bracket balance after them instead, so
    // peeling however many pairs stays one pass over the text.
    Cut peeledCut(QStringView s, uint32_t present, int depth) {
        const qsizetype n = s.size();
        qsizetype from = 0, to = n;
        auto peelOnce = [&]() {
            if (to - from >= 2) {
                ++from;
                --to;
            } else {
                from = to;
            }
            if (++depth > kMaxDepth) throw EvalError::depth();
            t_.maxDepth = std::max(t_.maxDepth, depth);
        };
        auto ends = [&](QStringView cur, Cut& c) {
            c.from = from;
            c.to = to;
            c.depth = depth;
            if (cur.isEmpty()) return true; // the constant 0
            if (auto v = parseFloat(cur)) {
                c.value = *v;
                return true;
            }
            return false;
        };
        Cut c;
        peelOnce();
        QStringView cur = s.sliced(from, to - from);
        if (ends(cur, c)) return c;
        uint32_t inside = 0;
        for (const QChar ch : cur)
            inside |= firstCharBit(ch);
        for (size_t b = 0; b < std::size(kBinary); ++b) {
            if (!(inside & firstCharBit(kBinary[b].text.front()))) continue;
            const qsizetype pos = findOperator(cur, kBinary[b].text);
            if (pos < 0) continue;
            c.kind = Cut::Split;
            c.op = b;
            c.pos = from + pos;
            return c;
        }
        if (cur.isEmpty() || cur.front() != u'(') {
            c.kind = Cut::Leaf;
            return c;
        }

        // balance[i]: "(" minus ")" in s[0, i).
        std::vector<int> balance(size_t(n) + 1, 0);
        for (qsizetype i = 0; i < n; ++i)
            balance[size_t(i) + 1] = balance[size_t(i)] + (s[i] == u'(') - (s[i] == u')');
        // An operator at p stands outside the brackets of s[from, to) when
        // balance[p + 1] == balance[to]: its positions by that balance, ascending.
        constexpr size_t kOps = std::size(kBinary);
        std::array<std::unordered_map<int, std::vector<qsizetype>>, kOps> at;
        for (size_t b = 0; b < kOps; ++b) {
            const QStringView op = kBinary[b].text;
            if (!(present & firstCharBit(op.front()))) continue;
            for (qsizetype p = from; p + op.size() <= to; ++p)
                if (s[p] == op.front() && s.sliced(p, op.size()) == op)
                    at[b][balance[size_t(p) + 1]].push_back(p);
        }
        for (;;) {
            peelOnce();
            cur = s.sliced(from, to - from);
            c = Cut();
            if (ends(cur, c)) return c;
            for (size_t b = 0; b < kOps; ++b) {
                const auto found = at[b].find(balance[size_t(to)]);
                if (found == at[b].end()) continue;
                const std::vector<qsizetype>& where = found->second;
                const qsizetype len = kBinary[b].text.size();
                // The rightmost position whose operator ends inside cur.
                auto it = std::upper_bound(where.begin(), where.end(), to - len);
                if (it == where.begin() || *(it - 1) < from) continue;
                c.kind = Cut::Split;
                c.op = b;
                c.pos = *(it - 1);
                return c;
            }
            if (cur.front() != u'(') {
                c.kind = Cut::Leaf;
                return c;
            }
        }
    }

    // A text without operators outside brackets: a function, a built-in name or a variable.
    Operand leaf(QStringView s, int depth) {
        for (const Named& f : kFunctions) {
            if (s.startsWith(f.text))
                return push(f.op, side(s.sliced(f.text.size()), depth + 1), constant(0));
        }
        if (s == u"rnd") return push(Op::Rnd, constant(0), constant(0));
        for (const ClockName& c : kClockNames) {
            if (s == c.text) return slot(c.kind, depth, QString());
        }
        if (s.startsWith(u"rnd")) return push(Op::RndBelow, side(s.sliced(3), depth + 1), constant(0));
        if (s == u"x") return param(Operand::X);
        if (s == u"y") return param(Operand::Y);
        if (s == u"z") return param(Operand::Z);
        if (s == u"pi") return constant(3.14159265358979323846);
        if (s == u"e") return constant(2.71828182845904523536);
        return slot(Slot::Name, depth, s.toString());
    }

    Operand push(Op op, Operand l, Operand r) {
        nodes.push_back(Node{op, l, r});
        Operand o;
        o.kind = Operand::Node;
        o.index = static_cast<uint32_t>(nodes.size() - 1);
        return o;
    }
    Operand slot(Slot::Kind kind, int depth, QString name) {
        Slot s;
        s.kind = kind;
        s.depth = depth;
        s.name = std::move(name);
        t_.names.push_back(std::move(s));
        Operand o;
        o.kind = Operand::Slot;
        o.index = static_cast<uint32_t>(t_.names.size() - 1);
        return o;
    }
    static Operand param(Operand::Kind k) {
        Operand o;
        o.kind = k;
        return o;
    }

    Template& t_;
};

} // namespace

qsizetype findOperator(QStringView s, QStringView op) {
    const qsizetype n = s.size(), len = op.size();
    const QChar first = op.front();
    int balance = 0; // "(" minus ")" in s[pos + 1 ..]
    for (qsizetype pos = n - 1; pos >= 0; --pos) {
        const QChar c = s[pos];
        if (c == first && balance == 0 && pos + len <= n && s.sliced(pos, len) == op) return pos;
        if (c == u'(')
            ++balance;
        else if (c == u')')
            --balance;
    }
    return -1;
}

std::shared_ptr<const Template> compile(QStringView text) {
    auto t = std::make_shared<Template>();
    t->text = text.toString();
    Compiler c(*t);
    t->root = c.node(text, 1);
    t->nodeCount = static_cast<uint32_t>(c.nodes.size());
    if (c.nodes.size() <= Template::kInlineNodes) {
        std::copy(c.nodes.begin(), c.nodes.end(), t->inlineNodes);
        t->nodes = t->inlineNodes;
    } else {
        t->heapNodes = std::move(c.nodes);
        t->nodes = t->heapNodes.data();
    }
    return t;
}

} // namespace kordan::evalcomp
