// kordan run PROJECT [--home DIR] [--trace]: the engine as a headless service. Opens the
// project, enters run mode and stays there until SIGINT or SIGTERM, then
// returns to edit mode (stopping every service in order) and exits 0.
// --trace logs every change of a value as "NAME = text".
#include "commands.h"

#include "common/clock.h"
#include "host/subsystems.h"
#include "host/workstation.h"
#include "model/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe, read on the main thread.
extern "C" void onTerminationSignal(int sig) {
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void printLine(const QString& line) {
    const QString stamp = kordan::Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    std::fprintf(stdout, "%s %s\n", qPrintable(stamp), line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int cmdRun(const QStringList& args) {
    QString project, home;
    bool trace = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--home") {
            if (i + 1 >= args.size()) {
                std::fputs("kordan run: --home needs a folder\n", stderr);
                return 2;
            }
            home = args[++i];
        } else if (args[i] == u"--trace") {
            trace = true;
        } else if (args[i].startsWith(u"--")) {
            std::fprintf(stderr, "kordan run: unknown option '%s'\n", qPrintable(args[i]));
            return 2;
        } else if (project.isEmpty()) {
            project = args[i];
        } else {
            std::fputs("kordan run: only one project may be given\n", stderr);
            return 2;
        }
    }
    if (project.isEmpty()) {
        std::fputs("usage: kordan run PROJECT [--home DIR] [--trace]\n", stderr);
        return 2;
    }

    const kordan::ProgramFolder pf = kordan::resolveProgramFolder(home);
    if (!pf.error.isEmpty()) {
        std::fprintf(stderr, "kordan run: %s\n", qPrintable(pf.error));
        return 1;
    }
    const QString folder = pf.path;

    kordan::Workstation ws;
    ws.setLog(printLine);
    // The scheme objects follow their variables headless too (levels, states,
    // journals), and every link to the outside runs as on the desktop.
    kordan::Subsystems subsystems(ws);
    kordan::HeadlessPrompts prompts(printLine);
    ws.setPrompts(&prompts);
    ws.settings().programFolder = folder;
    if (trace)
        ws.onChange = [](int, const QString& name, const QString& text) { printLine(name + " = " + text); };

    const QString path = QFileInfo(project).absoluteFilePath();
    QString error;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        std::fprintf(stderr, "kordan run: cannot open %s: %s\n", qPrintable(path),
                     info.exists() ? "not a readable file" : "no such file");
        return 1;
    }
    if (!ws.openProjectFile(path, &error)) {
        std::fprintf(stderr, "kordan run: cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    printLine(QStringLiteral("project %1: %2 variables, program folder %3")
                  .arg(path)
                  .arg(ws.vars().PeremCount())
                  .arg(folder));

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        std::perror("kordan run: socketpair");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    int exitCode = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char sig = 0;
        if (::read(g_signalPipe[0], &sig, 1) != 1) return;
        notifier.setEnabled(false);
        printLine(QStringLiteral("signal %1: stopping").arg(int(sig)));
        // A service stop is the operator's own decision: it needs no edit
        // password, as closing the window does not.
        ws.closing = true;
        ws.returnToEditMode();
        QCoreApplication::exit(exitCode);
    });

    ws.startRunMode();
    ws.Timer2.start();
    const int rc = QCoreApplication::exec();

    ws.Timer2.stop();
    if (ws.isRunMode()) {
        ws.closing = true;
        ws.returnToEditMode();
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    printLine(QStringLiteral("stopped"));
    return rc;
}
