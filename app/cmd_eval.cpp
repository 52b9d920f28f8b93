// kordan eval [--project FILE] EXPR...: evaluates formulas the way the
// workstation does (x, y and z are 0) and prints one line per formula: the
// number, "???" when a name could not be resolved (what the workstation would
// show), or the text of the evaluation error.
#include "commands.h"

#include "common/numbers.h"
#include "model/formulas/evaluator.h"
#include "model/projectfile.h"

#include <cstdio>

using namespace kordan;

namespace {

// Goes to stderr with exit code 2 on bad arguments, and to stdout with exit code 0 for --help.
const char* kEvalUsage = "usage: kordan eval [--project FILE] EXPR...\n";

void printLine(const QString& s) {
    const QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    std::fputc('\n', stdout);
}

} // namespace

// Options are recognised only until "--"; after it every argument is an expression, so a formula
// beginning with "--" can still be passed.
int cmdEval(const QStringList& args) {
    QString projectPath;
    QStringList exprs;
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (options && a == "--project") {
            if (i + 1 >= args.size()) {
                std::fputs(kEvalUsage, stderr);
                return 2;
            }
            projectPath = args[++i];
        } else if (options && (a == "--help" || a == "-h")) {
            std::fputs(kEvalUsage, stdout);
            return 0;
        } else if (options && a == "--") {
            options = false;
        } else if (options && a.startsWith("--") && a.size() > 2 && a[2].isLetter()) {
            std::fprintf(stderr, "kordan eval: unknown option '%s'\n%s", qPrintable(a), kEvalUsage);
            return 2;
        } else {
            exprs << a;
        }
    }
    if (exprs.isEmpty()) {
        std::fputs(kEvalUsage, stderr);
        return 2;
    }

    Project project;
    if (!projectPath.isEmpty()) {
        const ProjectReadReport report = openProject(project, projectPath);
        if (!report.opened) {
            std::fprintf(stderr, "kordan eval: %s\n", report.error.toUtf8().constData());
            return 1;
        }
        // A partial read only gives a warning; the formulas are still evaluated with whatever was
        // read.
        if (report.stoppedEarly)
            std::fprintf(stderr, "kordan eval: %s: reading stopped at line %d (%s)\n",
                         projectPath.toUtf8().constData(), report.stopLine,
                         report.stopSection.toUtf8().constData());
    }

    ScriptContext context;
    Evaluator evaluator(project.vars, context);
    // Each expression is evaluated on its own: an EvalError only replaces that formula's line, and
    // the exit code stays 0 whatever the results are.
    for (const QString& e : exprs) {
        try {
            const double v = evaluator.evaluate(e, 0);
            printLine(evaluator.Eval_Error ? QStringLiteral("???") : floatToStr(v));
        } catch (const EvalError& err) {
            printLine(err.text);
        }
    }
    // Flushes before returning, so every result line has reached stdout when the caller sees the
    // exit code.
    std::fflush(stdout);
    return 0;
}
