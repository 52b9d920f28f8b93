#pragma once
// Checks an engineer's text before it is stored: whether a formula can be
// worked out at all, and whether a variable name can be written in a formula.
// The evaluator itself takes any text (a malformed formula quietly gives some
// number), so these checks are what tells the engineer in time.
#include "model/variabletable.h"

#include <QString>

namespace kordan {

// Empty when the formula is sound; otherwise why it cannot be worked out:
// unbalanced brackets, two operators in a row, an operator at the end,
// nesting beyond the evaluator's limit, or a name that is neither a
// variable, nor x, y, z, nor a built-in name.
QString formulaProblem(QStringView formula, const VariableTable& variables);

// Empty when a formula can name the variable; otherwise why not (blanks,
// a leading digit, operator characters or words inside the name).
QString variableNameProblem(QStringView name);

} // namespace kordan
