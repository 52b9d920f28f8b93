// kordan opcsim [--name PROGID]... [--items FILE] [--local] [--tcp [ADDR:]PORT]
//               [--allow ADDR,...] [--change MS]
// The OPC simulation server: serves each name (default Kordan.Simulation.1)
// with the built-in item tree or the items of FILE, on a local socket per
// name (--local, the default) and/or TCP (127.0.0.1:4850 unless given).
// Prints "ready" once it listens; SIGINT/SIGTERM end it cleanly.
#include "commands.h"

#include "acquisition/opcsimserver.h"
#include "acquisition/opcwire.h"
#include "common/textfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Self-pipe pair: the signal handler writes to g_pipe[1] and the event loop reads g_pipe[0]; both
// stay -1 until socketpair succeeds.
int g_pipe[2] = {-1, -1};

// Does only a write(2) and restores errno, so the interrupted code sees its own errno; the byte
// carries the signal number to the notifier.
extern "C" void onOpcsimSignal(int sig) {
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Prefixes each line with the local time to the millisecond and flushes at once, so a process
// reading the pipe sees each line right away.
void say(const QString& line) {
    std::fprintf(stdout, "%s %s\n", qPrintable(QDateTime::currentDateTime().toString(u"hh:mm:ss.zzz")),
                 line.toUtf8().constData());
    std::fflush(stdout);
}

// Returns 2 so that each caller can write "return usage(...)" and exit with the argument-error
// code.
int usage(const char* problem) {
    std::fprintf(stderr,
                 "kordan opcsim: %s\nusage: kordan opcsim [--name PROGID]... [--items FILE] [--local] "
                 "[--tcp [ADDR:]PORT] [--allow ADDR,...] [--change MS]\n",
                 problem);
    return 2;
}

} // namespace

int cmdOpcsim(const QStringList& args) {
    using namespace kordan::opc;
    QStringList names;
    QString itemsFile, tcp;
    bool local = false, useTcp = false;
    std::vector<QHostAddress> allowed;
    int change = 1000;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Advances i to consume the next argument; at the end of the list it returns nullopt, so a
        // trailing "--items" is reported instead of being read past.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == u"--name") {
            const auto v = value();
            if (!v || v->isEmpty()) return usage("--name needs a server name");
            names << *v;
        } else if (a == u"--items") {
            const auto v = value();
            if (!v) return usage("--items needs a file");
            itemsFile = *v;
        } else if (a == u"--local") {
            local = true;
        } else if (a == u"--tcp") {
            useTcp = true;
            // The address is optional: the next argument is taken only if it exists and does not
            // start with "--", so "--tcp --local" keeps the default address.
            if (i + 1 < args.size() && !args[i + 1].startsWith(u"--")) tcp = args[++i];
        } else if (a == u"--allow") {
            const auto v = value();
            if (!v) return usage("--allow needs addresses");
            for (const QString& s : v->split(u',', Qt::SkipEmptyParts)) {
                QHostAddress h;
                if (!h.setAddress(s.trimmed())) return usage("--allow takes IP addresses");
                allowed.push_back(h);
            }
        } else if (a == u"--change") {
            const auto v = value();
            bool ok = false;
            // A missing value leaves ok false and is rejected like text that is not a number; 0 is
            // accepted.
            change = v ? v->toInt(&ok) : 0;
            if (!ok || change < 0) return usage("--change needs milliseconds (0: values stay)");
        } else {
            return usage(qPrintable(QStringLiteral("unknown option '%1'").arg(a)));
        }
    }
    if (names.isEmpty()) names << QStringLiteral("Kordan.Simulation.1");
    if (!local && !useTcp) local = true;

    QHostAddress address(QHostAddress::LocalHost);
    quint16 port = kDefaultTcpPort;
    if (!tcp.isEmpty()) {
        // lastIndexOf keeps IPv6 colons in the address part: "::1:4850" gives "::1" and 4850.
        // "4850" alone has colon -1, so mid(0) takes the whole text and the address stays
        // loopback.
        const qsizetype colon = tcp.lastIndexOf(u':');
        bool ok = false;
        const uint p = tcp.mid(colon + 1).toUInt(&ok);
        if (!ok || p > 65535) return usage("--tcp takes [ADDR:]PORT");
        port = quint16(p);
        if (colon >= 0 && !address.setAddress(tcp.left(colon))) return usage("--tcp takes an IP address");
    }

    OpcSimServer server;
    server.log = say;
    QString itemsText;
    if (!itemsFile.isEmpty()) {
        QFile f(itemsFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "kordan opcsim: cannot read %s: %s\n", qPrintable(itemsFile),
                         qPrintable(f.errorString()));
            return 1;
        }
        // The items text is read once and loaded into every named space.
        itemsText = QString::fromUtf8(f.readAll());
    }
    for (const QString& n : names) {
        SimSpace& s = server.addServer(n, itemsFile.isEmpty());
        QString error;
        // A bad items file stops the command before any listener is opened.
        if (!itemsFile.isEmpty() && !SimModel::loadItems(s, itemsText, &error)) {
            std::fprintf(stderr, "kordan opcsim: %s: %s\n", qPrintable(itemsFile), qPrintable(error));
            return 1;
        }
    }
    QString error;
    if (local && !server.listenLocal(&error)) {
        std::fprintf(stderr, "kordan opcsim: %s\n", qPrintable(error));
        return 1;
    }
    if (useTcp) {
        // This is only logged; setAllowed still receives the empty list and the TCP listener still
        // opens.
        if (!address.isLoopback() && allowed.empty())
            say(QStringLiteral("bound beyond loopback without --allow: only this machine may connect"));
        server.setAllowed(allowed);
        if (!server.listenTcp(address, port, &error)) {
            std::fprintf(stderr, "kordan opcsim: %s\n", qPrintable(error));
            return 1;
        }
    }
    server.setChangeInterval(change);

    // SOCK_CLOEXEC keeps both ends out of child processes. The handlers are installed only after
    // the pair exists, so the handler never writes to -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        std::perror("kordan opcsim: socketpair");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onOpcsimSignal;
    sigemptyset(&sa.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    QSocketNotifier notifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char sig = 0;
        if (::read(g_pipe[0], &sig, 1) != 1) return;
        // The notifier is disabled after the first signal, so later signals do not call exit a
        // second time.
        notifier.setEnabled(false);
        say(QStringLiteral("signal %1: stopping").arg(int(sig)));
        QCoreApplication::exit(0);
    });
    say(QStringLiteral("serving %1").arg(names.join(QStringLiteral(", "))));
    // "ready" is printed bare, without a time stamp, and only after every listener is open, so a
    // waiting process can match the exact line.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    server.close();
    say(QStringLiteral("stopped"));
    return rc;
}
