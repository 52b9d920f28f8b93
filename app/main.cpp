#include "commands.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

const char* kUsage =
    "kordan - SCADA workstation for electrical networks\n"
    "\n"
    "Usage:\n"
    "  kordan --help                       this text\n"
    "  kordan eval [--project FILE] EXPR... evaluate formulas, one result per line\n"
    "  kordan check PROJECT                read a project and print a summary\n"
    "  kordan resave PROJECT OUT.kpr       read a project and save it under a new name\n"
    "  kordan run PROJECT [--home DIR]     run the project headless until SIGINT/SIGTERM\n"
    "             [--trace]                (--trace: log every change of a value)\n";

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kordan");
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString cmd = args.takeFirst();
    if (cmd == "eval") return cmdEval(args);
    if (cmd == "check") return cmdCheck(args);
    if (cmd == "resave") return cmdResave(args);
    if (cmd == "run") return cmdRun(args);
    std::fprintf(stderr, "kordan: unknown command '%s'\n\n%s", qPrintable(cmd), kUsage);
    return 2;
}
