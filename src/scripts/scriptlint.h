#pragma once
// The stored script lines of a project that can never run (an unknown
// command, no "(", too few arguments), each named with its source and line.
#include <QString>
#include <QStringList>

namespace kordan {

struct Project;

// "variable T line 2: unknown command \"X\": X(...)", in the order: variables,
// timers, the start-up script, objects of the open schemes.
QStringList scriptProblems(const Project& project);

} // namespace kordan
