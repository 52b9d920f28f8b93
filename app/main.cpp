/*
 * Chooses between the desktop and the command-line sub-commands. snapshot is handled first with
 * the raw argc and argv because it builds its own QApplication. Arguments the desktop accepts go
 * to runDesktop. Everything else gets a QCoreApplication and is sent by its first argument to the
 * matching cmd* function; an unknown command prints the usage text and returns 2.
 */
#include "commands.h"
#include "ui/desktop.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>

namespace {

const char* kUsage = "kordan - SCADA workstation for electrical networks\n"
                     "\n"
                     "Usage:\n"
                     "  kordan [PROJECT] [--home DIR] [--run] open the desktop (--run: start run mode)\n"
                     "  kordan --help                       this text\n"
                     "  kordan eval [--project FILE] EXPR... evaluate formulas, one result per line\n"
                     "  kordan check PROJECT                read a project and print a summary\n"
                     "  kordan resave PROJECT OUT.kpr       read a project and save it under a new name\n"
                     "             [--force]                (--force: also after damage, what was read)\n"
                     "  kordan run PROJECT [--home DIR]     run the project headless until SIGINT/SIGTERM\n"
                     "             [--trace]                (--trace: log every change of a value)\n"
                     "  kordan snapshot PROJECT --out DIR   every scheme as DIR/<scheme>.png\n"
                     "             [--run SECONDS]          (after running that long in run mode)\n"
                     "  kordan opcsim [--name PROGID]...    the OPC simulation server (see docs/opc.md)\n"
                     "             [--items FILE] [--local] [--tcp [ADDR:]PORT] [--allow ADDR,...]\n"
                     "             [--change MS]\n";

// Nothing, a project file or --home: the desktop. Sub-commands stay without widgets.
bool opensDesktop(int argc, char** argv) {
    // With no arguments the desktop opens.
    if (argc < 2) return true;
    const QString first = QString::fromLocal8Bit(argv[1]);
    for (const char* cmd : {"--help", "-h", "help", "eval", "check", "resave", "run", "opcsim"})
        if (first == QLatin1String(cmd)) return false;
    // A first argument that is not a sub-command opens the desktop only if it is --home, ends in
    // .kpr, or names an existing file; otherwise it is reported as an unknown command.
    return first == "--home" || first.endsWith(".kpr") || QFileInfo(first).isFile();
}

} // namespace

// Takes argc by reference and argv, because it constructs its own QApplication.
int cmdSnapshot(int& argc, char** argv);

int main(int argc, char** argv) {
    // A save beyond the file-size limit fails and is reported like a full
    // disk, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Checked before opensDesktop, because "snapshot" is not in that function's list and would
    // open the desktop if a file of that name existed.
    if (argc > 1 && QLatin1String(argv[1]) == QLatin1String("snapshot")) return cmdSnapshot(argc, argv);
    if (opensDesktop(argc, argv)) return kordan::ui::runDesktop(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kordan");
    QStringList args = app.arguments().mid(1);
    // args is non-empty here: with fewer than two arguments opensDesktop has already sent control
    // to the desktop.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const QString cmd = args.takeFirst();
    if (cmd == "eval") return cmdEval(args);
    if (cmd == "check") return cmdCheck(args);
    if (cmd == "resave") return cmdResave(args);
    if (cmd == "run") return cmdRun(args);
    if (cmd == "opcsim") return cmdOpcsim(args);
    std::fprintf(stderr, "kordan: unknown command '%s'\n\n%s", qPrintable(cmd), kUsage);
    return 2;
}
