/*
 * Checks an engineer's input in two layers. First a character scan of the formula with blanks
 * removed checks bracket balance and operator pairs. Then a real compile catches excessive nesting
 * through its EvalError and yields the formula's name slots, each of which is looked up in the
 * variable table. Variable names are checked separately for blanks, a leading digit, operator
 * characters and the operator words the splitter cuts at.
 */
#include "model/formulas/formulacheck.h"

#include "model/formulas/evaluator.h"
#include "model/formulas/evaluator_compile.h"

namespace kordan {

namespace {

bool isOperatorChar(QChar c) {
    return QStringView(u"+-*/^<>=").contains(c);
}

// The operators that cannot stand right after another one ("2*-3" and "<="
// are fine).
bool cannotFollowOperator(QChar c) {
    return QStringView(u"*/^)").contains(c);
}

} // namespace

QString formulaProblem(QStringView formula, const VariableTable& variables) {
    QString s = formula.toString();
    s.remove(u' ');
    if (s.isEmpty()) return {};
    int depth = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'(') ++depth;
        // Depth goes negative at the first unmatched closing bracket: "a)(b" reports position 2.
        if (c == u')' && --depth < 0)
            return QStringLiteral("лишняя закрывающая скобка (позиция %1)").arg(i + 1);
        if (i == 0 && cannotFollowOperator(c))
            return QStringLiteral("формула начинается со знака \"%1\"").arg(c);
        if (isOperatorChar(c) && i + 1 < s.size() && cannotFollowOperator(s[i + 1]))
            return QStringLiteral("два знака операции подряд: \"%1\"").arg(s.mid(i, 2));
        if (c == u'(' && i + 1 < s.size() && cannotFollowOperator(s[i + 1]))
            return QStringLiteral("после скобки знак \"%1\"").arg(s[i + 1]);
    }
    if (depth > 0) return QStringLiteral("не хватает закрывающей скобки");
    if (isOperatorChar(s.back())) return QStringLiteral("формула обрывается на знаке \"%1\"").arg(s.back());
    try {
        const auto t = evalcomp::compile(s);
        for (const evalcomp::Slot& slot : t->names)
            if (slot.kind == evalcomp::Slot::Name && !variables.FindPerem(slot.name))
                return QStringLiteral("неизвестное имя \"%1\"").arg(slot.name);
    } catch (const EvalError& e) {
        return e.text.trimmed();
    }
    return {};
}

QString variableNameProblem(QStringView name) {
    if (name.isEmpty()) return QStringLiteral("имя пустое");
    for (const QChar c : name)
        if (c.isSpace()) return QStringLiteral("в имени есть пробел");
    if (name.front().isDigit()) return QStringLiteral("имя начинается с цифры");
    for (const QChar c : name)
        if (isOperatorChar(c) || c == u'(' || c == u')')
            return QStringLiteral("в имени есть знак \"%1\"").arg(c);
    // The evaluator cuts a text at these words wherever they stand.
    for (const char16_t* word : {u"eor", u"or", u"and", u"mod", u"div", u"shl", u"shr"})
        if (name.contains(QStringView(word)))
            return QStringLiteral("в имени есть \"%1\", формула примет его за знак операции")
                .arg(QStringView(word));
    return {};
}

} // namespace kordan
