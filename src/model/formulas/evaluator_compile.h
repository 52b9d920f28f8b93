#pragma once
// The split structure of one formula text. Splitting depends on the text
// alone, so the structure can be kept and shared; what depends on the moment
// of parsing (variable values, the clock) is left as slots that are filled in
// each time the formula is parsed.
#include "model/formulas/evaluator_ops.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

namespace kordan::evalcomp {

// Nesting levels of one formula, counting through names whose values are
// themselves formulas. Deep enough for any hand-written formula, shallow
// enough that neither parsing nor evaluation can exhaust the stack.
constexpr int kMaxDepth = 1000;

struct Operand {
    enum Kind : uint8_t { Const, Node, Slot, X, Y, Z };
    Kind kind = Const;
    uint32_t index = 0; // node or slot number
    double value = 0;   // Const
};

struct Node {
    Op op = Op::Ident;
    Operand l, r;
};

// A value fixed when the formula is parsed.
struct Slot {
    enum Kind : uint8_t { Name, Year, Month, Day, Hour, Min, Sec, MSec };
    Kind kind = Name;
    int depth = 0; // nesting level of the name's node; its value's formula hangs below it
    QString name;

    // What the name gave last time, so an unchanged numeric value is not
    // looked up and converted again. Holding a copy of the value text keeps
    // its buffer shared: the variable's text is the same as long as it still
    // points at that buffer, because changing a shared text copies it first.
    struct Memo {
        int index = 0;           // variable found
        uint64_t generation = 0; // the table's name generation when index was taken
        QString perem;           // the variable's name text, shared with the table
        QString value;           // the variable's value text as it was read
        double number = 0;       // value, when numeric
        bool valid = false;
    };
    mutable Memo memo;
};

// The fields a parse and an evaluation touch come first, and short formulas
// keep their nodes inside the object: a pass over thousands of formulas then
// costs about one trip to memory per formula rather than several.
struct Template {
    static constexpr size_t kInlineNodes = 4;

    Operand root;
    const Node* nodes = nullptr; // inlineNodes or heapNodes
    uint32_t nodeCount = 0;
    int maxDepth = 1;        // deepest node, the root being level 1
    std::vector<Slot> names; // in the order the names are met: depth first, left before right
    Node inlineNodes[kInlineNodes];
    std::vector<Node> heapNodes;
    QString text; // the formula as given

    Template() = default;
    Template(const Template&) = delete; // nodes may point into the object
    Template& operator=(const Template&) = delete;
};

// Splits a text into its structure. Throws EvalError (Depth) when the text
// nests deeper than kMaxDepth.
std::shared_ptr<const Template> compile(QStringView text);

// Position of the rightmost occurrence of op outside unbalanced parentheses
// (the text after the operator's first character must hold as many "(" as
// ")"), or -1.
qsizetype findOperator(QStringView text, QStringView op);

} // namespace kordan::evalcomp
