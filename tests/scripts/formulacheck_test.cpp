/*
 * Checks formulaProblem and variableNameProblem against tables of input text and the exact message
 * each must return, where an empty expected message means the text is accepted.
 */
#include "model/formulas/formulacheck.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Converts the UTF-8 source literals, including the Cyrillic expected messages, so they compare as
// QStrings.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

TEST(FormulaProblem, MalformedFormulasAreNamedSoundOnesPass) {
    // The table holds only U_110, so that name is accepted while U_111 is reported unknown; x, y,
    // z, hour and min pass without being listed.
    VariableTable vars;
    Tx2 v;
    v.Perem = "U_110";
    vars.append(v);
    const std::pair<const char*, const char*> cases[] = {
        {"10.5+*sin(", "два знака операции подряд: \"+*\""},
        {"sin(x", "не хватает закрывающей скобки"},
        {"x)*2", "лишняя закрывающая скобка (позиция 2)"},
        {"x*2+", "формула обрывается на знаке \"+\""},
        {"*x", "формула начинается со знака \"*\""},
        {"(*x)", "после скобки знак \"*\""},
        {"U_111*2", "неизвестное имя \"U_111\""},
        {"", ""},
        {"x", ""},
        {"2*-3", ""},
        {"x <= 5", ""},
        {"U_110*1.05+sin(x)/2", ""},
        {"(x+y)*z^2 mod 3", ""},
        {"hour*60+min", ""},
    };
    // Streaming the formula after the check tags any failure with the case that caused it.
    for (const auto& [formula, expected] : cases)
        EXPECT_EQ(formulaProblem(u8(formula), vars), u8(expected)) << formula;
}

TEST(VariableNameProblem, NamesAFormulaCannotUse) {
    const std::pair<const char*, const char*> cases[] = {
        {"Q 1", "в имени есть пробел"},
        {"1Q", "имя начинается с цифры"},
        {"U-110", "в имени есть знак \"-\""},
        {"Motor", "в имени есть \"or\", формула примет его за знак операции"},
        {"Q1", ""},
        {"U_110", ""},
        {"Per123", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(variableNameProblem(u8(name)), u8(expected)) << name;
}

} // namespace
