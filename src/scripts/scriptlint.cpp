/*
 * Collects the lines of a project's stored scripts that can never run: each line goes through
 * scriptLineProblem, and each problem is prefixed with its source and 1-based line number.
 */
#include "scripts/scriptlint.h"

#include "common/commatext.h"
#include "model/project.h"
#include "scripts/scriptline.h"

namespace kordan {

namespace {

void check(const QString& source, const QStringList& lines, QStringList& out) {
    for (int n = 0; n < lines.size(); ++n) {
        const QString problem = scriptLineProblem(lines[n]);
        if (!problem.isEmpty())
            out << QStringLiteral("%1 line %2: %3: %4")
                       .arg(source)
                       .arg(n + 1)
                       .arg(problem, lines[n].trimmed());
    }
}

} // namespace

QStringList scriptProblems(const Project& project) {
    QStringList out;
    const VariableTable& t = project.vars;
    // Variables are numbered from 1, and a variable whose script text has 5 characters or fewer is
    // not checked.
    for (int i = 1; i <= t.PeremCount(); ++i)
        if (t.perem(i).Script.size() > 5)
            check(QStringLiteral("variable ") + t.perem(i).Perem, fromCommaText(t.perem(i).Script), out);
    for (const TNamesTimers& timer : project.Timers)
        check(QStringLiteral("timer ") + timer.Name, fromCommaText(timer.Script), out);
    check(QStringLiteral("start-up script"), fromCommaText(project.StartupScript), out);
    for (int s = 0; s < project.openSchemes.count(); ++s) {
        const Scheme& scheme = project.openSchemes.scheme(s);
        for (const auto& o : scheme.objects())
            check(QStringLiteral("object %1 of %2").arg(o->name(), scheme.name), o->scriptLines(), out);
    }
    return out;
}

} // namespace kordan
