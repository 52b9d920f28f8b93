// The DMZ link between a master and a slave workstation in one process, on
// 127.0.0.1, and the slave against raw sockets for what a master never sends.
#include "common/clock.h"
#include "core/engine_recorder.h"
#include "slaves/dmzlinkservice.h"
#include "slaves/dmzsender.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kordan;
using namespace kordan::test;

namespace {

// Serves Qt events until pred holds (at most ms); returns whether it held.
template <class P> bool waitFor(P pred, int ms = 5000) {
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred() || clock.elapsed() > ms) loop.quit();
    });
    poll.start(1);
    // exec is skipped when pred already holds. The 1 ms poll ends the loop on success or after ms,
    // and the final pred() is the result, so a timeout returns false.
    if (!pred()) loop.exec();
    return pred();
}

// Listening on port 0 lets the system pick a free loopback port. The server closes when s goes out
// of scope, leaving the number for the stations.
int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// One workstation with its DMZ link and its log.
struct Station {
    // The tests pass role 1 for the slave and 0 for the master. Every value change is appended as
    // "name=text", so tests can check both the order and the count of applied values.
    explicit Station(int role, int port, const QString& folder) {
        ensureApp();
        ws.setLog([this](const QString& l) { log << l; });
        ws.settings().programFolder = folder;
        DmzSettings& d = ws.project().Dmz;
        d.On = true;
        d.Role = role;
        d.Port = port;
        d.SlaveIp = QStringLiteral("127.0.0.1");
        ws.onChange = [this](int, const QString& name, const QString& text) { changes << name + "=" + text; };
    }
    // Leaving run mode here stops the link and its timers before the members are destroyed.
    ~Station() {
        ws.closing = true;
        ws.returnToEditMode();
    }
    int var(const QString& name, int slot, const QString& value = QString()) {
        return ws.vars().append(makeVar(name, slot, value));
    }
    QString value(const QString& name) { return ws.vars().perem(ws.vars().FindPerem(name)).Value; }
    // Feeds a value as if it came from the variable's own source. On a master with the link on,
    // this queues the variable for the slave.
    void deliver(const QString& name, const QString& text) {
        ws.DeliverSourceValue(ws.vars().FindPerem(name), name, text);
    }
    bool logged(const QString& part) const {
        for (const QString& l : log)
            if (l.contains(part)) return true;
        return false;
    }
    // Counts log lines that contain part, for checks that something was logged exactly once.
    int loggedCount(const QString& part) const {
        int n = 0;
        for (const QString& l : log)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    Workstation ws;
    // Declared after ws, so it is built after, and destroyed before, the workstation it is given.
    DmzLinkService dmz{ws};
    QStringList log;
    QStringList changes;
};

// A raw client of the slave, optionally from another loopback address.
struct RawMaster {
    explicit RawMaster(int port, const QString& from = QString()) {
        if (!from.isEmpty()) s.bind(QHostAddress(from), 0);
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        connected = s.waitForConnected(3000);
    }
    // flush writes the bytes out at once instead of waiting for the event loop.
    void send(const QByteArray& b) {
        s.write(b);
        s.flush();
    }
    QTcpSocket s;
    bool connected = false;
};

// A listener that takes no connection: once its queue is full, a connect to
// it waits for as long as the connecting side allows.
struct FullBacklog {
    // The listener has backlog 0, and the system picks its port, read back with getsockname. The
    // fillers are non-blocking, so each connect returns at once instead of waiting for a queue
    // slot.
    FullBacklog() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 0);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Fill the queue: these connections are never served.
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(c);
        }
    }
    // Closes every filler and accepted socket, then the listener.
    ~FullBacklog() {
        for (int c : fillers)
            ::close(c);
        for (int c : accepted)
            ::close(c);
        ::close(fd);
    }
    // Accepts whatever is queued and reads what the accepted ones sent,
    // until `until` shows up or ms pass.
    QByteArray serveUntil(const QByteArray& until, int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && !received.contains(until)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                const int c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (c >= 0) accepted.push_back(c);
            }
            for (int c : accepted) {
                char buf[4096];
                for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;)
                    received.append(buf, n);
            }
        }
        return received;
    }
    int fd = -1;
    int port = 0;
    std::vector<int> fillers, accepted;
    QByteArray received;
};

// TearDown clears any Clock instance a test set. writeMasters writes load.ini with a single [DMZ]
// line, CRLF-ended, into the folder the stations use as programFolder.
class DmzLinkTest : public ::testing::Test {
protected:
    void TearDown() override { Clock::setInstance(nullptr); }
    void writeMasters(const QString& line) {
        QFile f(dir.filePath("load.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[DMZ]\r\n" + line + "\r\n").toLatin1());
    }
    QTemporaryDir dir;
    int port = freePort();
};

} // namespace

TEST_F(DmzLinkTest, MasterChangesReachTheSlaveAndItsDisconnectMarksEverything) {
    Station slave(1, port, dir.path());
    slave.var("A", Slot_DMZ);
    slave.var("B", Slot_DMZ);
    slave.var("Local", Slot_Constant, "7");
    Station master(0, port, dir.path());
    master.var("A", Slot_OPC);
    master.var("B", Slot_OPC);

    slave.ws.startRunMode();
    ASSERT_TRUE(slave.dmz.listening());
    // A receiver shows "??" until its first value; other kinds keep theirs.
    EXPECT_EQ(slave.value("A"), "??");
    EXPECT_EQ(slave.value("B"), "??");
    EXPECT_EQ(slave.value("Local"), "7");

    master.ws.startRunMode();
    ASSERT_TRUE(waitFor([&] { return slave.dmz.clientCount() == 1; }))
        << master.log.join("\n").toStdString() << slave.log.join("\n").toStdString();
    master.deliver("A", "12.5");
    master.deliver("B", "True");
    master.deliver("A", "13");
    // A's second value replaces its queued entry instead of adding one, so three deliveries leave
    // two entries.
    EXPECT_EQ(master.ws.dmzQueue().size(), 2);
    // The timer step sends the queue and returns a positive count, here for "<A=13><B=True>", and
    // empties the queue.
    EXPECT_GT(master.dmz.Timer_demil_zoneTimer(), 0);
    EXPECT_EQ(master.ws.dmzQueue().size(), 0);
    ASSERT_TRUE(waitFor([&] { return slave.value("B") == "True"; }));
    EXPECT_EQ(slave.value("A"), "13");
    // Only A's last value arrives, before B's, so the slave applies exactly these two changes.
    EXPECT_EQ(slave.changes, (QStringList{"A=13", "B=True"}));
    EXPECT_TRUE(slave.logged("dmz: master 127.0.0.1:"));
    EXPECT_TRUE(master.logged("dmz: connected to 127.0.0.1:"));

    // The master goes away: the slave cannot vouch for any value.
    master.ws.returnToEditMode();
    ASSERT_TRUE(waitFor([&] { return slave.dmz.clientCount() == 0; }));
    EXPECT_EQ(slave.value("A"), "???");
    EXPECT_EQ(slave.value("B"), "???");
    EXPECT_EQ(slave.value("Local"), "???");
    // The queue outlives the mode change; the next run sends it.
    master.deliver("A", "14");
    EXPECT_EQ(master.ws.dmzQueue().size(), 1);
    master.ws.startRunMode();
    // 6 is the length of the one queued record "<A=14>".
    EXPECT_EQ(master.dmz.Timer_demil_zoneTimer(), 6);
    ASSERT_TRUE(waitFor([&] { return slave.value("A") == "14"; }));
}

TEST_F(DmzLinkTest, MasterReconnectsAndSendsWhatWaited) {
    Station slave(1, port, dir.path());
    slave.var("A", Slot_DMZ);
    Station master(0, port, dir.path());
    master.var("A", Slot_OPC);
    // A 20 ms retry makes reconnect attempts quick. The test then checks that many failed attempts
    // log only one line.
    master.dmz.senderRetryMs = 20;
    slave.ws.startRunMode();
    master.ws.startRunMode();
    ASSERT_TRUE(waitFor([&] { return slave.dmz.clientCount() == 1; }));
    slave.ws.returnToEditMode();
    // Its own stop is no master's going: the values stay as they were.
    EXPECT_EQ(slave.value("A"), "??");
    EXPECT_FALSE(slave.logged("disconnected, every value"));
    ASSERT_TRUE(waitFor([&] { return master.logged("dmz: disconnected from 127.0.0.1:"); }));
    // Handed over while nobody listens: kept for the next connection.
    master.deliver("A", "5");
    master.dmz.Timer_demil_zoneTimer();
    ASSERT_TRUE(waitFor([&] { return master.logged("dmz: cannot connect to 127.0.0.1:"); }));
    slave.ws.startRunMode();
    ASSERT_TRUE(waitFor([&] { return slave.value("A") == "5"; }));
    EXPECT_EQ(master.loggedCount("dmz: connected to 127.0.0.1:"), 2);
    // However often it tried meanwhile, the failure is logged once.
    EXPECT_EQ(master.loggedCount("dmz: cannot connect to 127.0.0.1:"), 1);
}

// Bytes before the first "<" are skipped, and records have the form "<name=value>". A record with
// no "=" sets the variable to its own name (Tag=Tag). "<C=4" waits until its ">" arrives in the
// next write and becomes C=42. An unknown name is logged once for its two records, and "<>" is
// logged as a record without a name.
TEST_F(DmzLinkTest, SlaveReadsRawChunks) {
    Station slave(1, port, dir.path());
    for (const char* n : {"A", "B", "C", "D", "Tag"})
        slave.var(n, Slot_DMZ);
    slave.ws.startRunMode();
    RawMaster m(port);
    ASSERT_TRUE(m.connected);
    ASSERT_TRUE(waitFor([&] { return slave.dmz.clientCount() == 1; }));

    m.send("xx<A=1><B=2.5>");
    ASSERT_TRUE(waitFor([&] { return slave.value("B") == "2.5"; }));
    EXPECT_EQ(slave.value("A"), "1");

    // Split over two writes: applied once, whole.
    m.send("<Tag><C=4");
    ASSERT_TRUE(waitFor([&] { return slave.value("Tag") == "Tag"; }));
    EXPECT_EQ(slave.value("C"), "??");
    m.send("2><Nope=1><Nope=2><><D=5>");
    ASSERT_TRUE(waitFor([&] { return slave.value("D") == "5"; }));
    EXPECT_EQ(slave.value("C"), "42");
    EXPECT_EQ(slave.changes, (QStringList{"A=1", "B=2.5", "Tag=Tag", "C=42", "D=5"}));
    EXPECT_EQ(slave.loggedCount("record for unknown variable \"Nope\" skipped"), 1);
    EXPECT_EQ(slave.loggedCount("record without a name from 127.0.0.1:"), 1);

    // A record longer than the bound is dropped with the rest of it.
    m.send("<A=" + QByteArray(70000, '9'));
    // The 70000-byte record has no ">" yet. When reading resumes, the following "<B=3>" and
    // "tail>" go with it, and "<A=6>" is applied.
    ASSERT_TRUE(waitFor([&] { return slave.logged("bytes from 127.0.0.1:"); }));
    m.send("<B=3>tail><A=6>");
    ASSERT_TRUE(waitFor([&] { return slave.value("A") == "6"; }));
    EXPECT_EQ(slave.value("B"), "2.5");
    // The 6 applied records are A=1, B=2.5, Tag, C=42, D=5 and A=6. Unknown and empty records are
    // not counted.
    EXPECT_EQ(slave.dmz.recordsApplied(), 6);
}

// A master that resets its connection before the slave takes it: the log
// names its real address, and only a peer that is not allowed is "refused".
TEST_F(DmzLinkTest, AConnectionResetBeforeItIsTakenIsLoggedWithItsAddress) {
    writeMasters("Masters = 127.0.0.1");
    Station slave(1, port, dir.path());
    slave.ws.startRunMode();
    ASSERT_TRUE(slave.dmz.listening());
    struct Case {
        const char* from;
        const char* expected; // "%1" is the connecting side's port
    };
    const Case cases[] = {
        {"127.0.0.1", "master 127.0.0.1:%1 closed its connection before it was taken"},
        {"127.0.0.2", "connection from 127.0.0.2:%1 refused: not an allowed master (load.ini [DMZ] Masters=127.0.0.1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // Connected and reset by the kernel alone: the slave's event loop does
        // not run in between, so the reset waits in its accept queue.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, c.from, &local.sin_addr);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        socklen_t length = sizeof local;
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
        // Linger on with a zero timeout makes close send a reset instead of an orderly close.
        const linger reset{1, 0};
        ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        ::close(fd);
        // The expected line is filled with the local port read back by getsockname after connect.
        const QString line = QString::fromLatin1(c.expected).arg(ntohs(local.sin_port));
        ASSERT_TRUE(waitFor([&] { return slave.logged(line); })) << slave.log.join("\n").toStdString();
    }
    // No line may carry port 0, so the real peer port was kept, and only the disallowed peer is
    // logged as refused.
    EXPECT_FALSE(slave.logged(":0 "));
    EXPECT_EQ(slave.loggedCount("refused"), 1);
    EXPECT_EQ(slave.dmz.clientCount(), 0);
}

TEST_F(DmzLinkTest, OnlyAllowedMastersFeedTheSlave) {
    writeMasters("Masters = 127.0.0.1, not-an-address");
    Station slave(1, port, dir.path());
    slave.var("A", Slot_DMZ);
    slave.var("B", Slot_DMZ);
    slave.ws.startRunMode();
    EXPECT_TRUE(
        slave.logged("master address \"not-an-address\" in load.ini [DMZ] Masters is not an IP address"));

    RawMaster m(port);
    ASSERT_TRUE(m.connected);
    m.send("<A=1>");
    ASSERT_TRUE(waitFor([&] { return slave.value("A") == "1"; }));
    {
        RawMaster stranger(port, "127.0.0.2");
        ASSERT_TRUE(stranger.connected);
        stranger.send("<A=666>");
        ASSERT_TRUE(waitFor([&] { return slave.logged("connection from 127.0.0.2:"); }));
        EXPECT_TRUE(slave.logged(
            "refused: not an allowed master (load.ini [DMZ] Masters=127.0.0.1, not-an-address)"));
        ASSERT_TRUE(waitFor([&] { return stranger.s.state() == QAbstractSocket::UnconnectedState; }));
    }
    // Neither its data nor its going touched a value; the master stays served.
    m.send("<B=2>");
    ASSERT_TRUE(waitFor([&] { return slave.value("B") == "2"; }));
    EXPECT_EQ(slave.value("A"), "1");
    EXPECT_EQ(slave.changes, (QStringList{"A=1", "B=2"}));
    EXPECT_EQ(slave.dmz.clientCount(), 1);
}

TEST_F(DmzLinkTest, PendingTextIsBoundedAndDroppedWhole) {
    ensureApp();
    // The sender is never started, so everything handed over stays pending.
    TTh_for_DMZ sender(QStringLiteral("127.0.0.1"), 1); // not started: nothing takes the text
    QStringList lines;
    QObject::connect(&sender, &TTh_for_DMZ::logLine, [&](const QString& l) { lines << l; });
    sender.handOver(QByteArray(3 * 1024 * 1024, 'a'));
    sender.handOver(QByteArray(1024 * 1024, 'b'));
    // 3 MiB plus 1 MiB makes 4194304 bytes, still kept with no log line.
    EXPECT_EQ(sender.pendingBytes(), 4 * 1024 * 1024);
    EXPECT_TRUE(lines.isEmpty());
    sender.handOver("<A=1>");
    // The next hand-over drops all 4194304 pending bytes at once and keeps only the 5 new ones,
    // with one log line.
    EXPECT_EQ(sender.pendingBytes(), 5);
    EXPECT_EQ(lines, QStringList{"4194304 bytes waiting for 127.0.0.1:1 dropped: the next full refresh sends "
                                 "them again"});
}

TEST_F(DmzLinkTest, WithoutMastersKeyOnlyThisMachineIsAllowed) {
    Station slave(1, port, dir.path());
    slave.var("A", Slot_DMZ);
    slave.ws.startRunMode();
    EXPECT_TRUE(slave.logged("masters 127.0.0.1,::1"));
    RawMaster stranger(port, "127.0.0.3");
    ASSERT_TRUE(waitFor([&] { return slave.logged("connection from 127.0.0.3:"); }));
    RawMaster local(port);
    ASSERT_TRUE(waitFor([&] { return slave.dmz.clientCount() == 1; }));
}

TEST_F(DmzLinkTest, FullRefreshReachesEveryOneOf12600Variables) {
    Station slave(1, port, dir.path());
    Station master(0, port, dir.path());
    for (int i = 1; i <= 12600; ++i) {
        slave.var(QStringLiteral("V%1").arg(i), Slot_DMZ);
        // Worked values: V12600 is 12600 % 97 = 87, and V10002 is 10002 % 97 = 11. V5 is then
        // overridden with "x".
        master.var(QStringLiteral("V%1").arg(i), Slot_Constant, QString::number(i % 97));
    }
    slave.ws.startRunMode();
    master.ws.startRunMode();
    master.deliver("V5", "x");
    master.dmz.QueueAllForDMZ();
    EXPECT_EQ(master.ws.dmzQueue().size(), 12600);
    // V5, already queued by deliver, is not counted twice, and a second full refresh adds nothing.
    master.dmz.QueueAllForDMZ(); // nothing queued twice
    EXPECT_EQ(master.ws.dmzQueue().size(), 12600);
    master.dmz.Timer_demil_zoneTimer();
    ASSERT_TRUE(waitFor([&] { return slave.value("V12600") == "87"; }, 10000));
    int mirrored = 0;
    for (int i = 1; i <= 12600; ++i)
        mirrored += slave.ws.vars().perem(i).Value == master.ws.vars().perem(i).Value ? 1 : 0;
    EXPECT_EQ(mirrored, 12600);
    EXPECT_EQ(slave.value("V5"), "x");
    EXPECT_EQ(slave.value("V10002"), "11");
}

TEST_F(DmzLinkTest, UnsafeRecordsAreNotSent) {
    Station slave(1, port, dir.path());
    slave.var("A", Slot_DMZ);
    slave.var("B", Slot_DMZ);
    Station master(0, port, dir.path());
    master.var("A", Slot_OPC);
    master.var("B", Slot_OPC);
    slave.ws.startRunMode();
    master.ws.startRunMode();
    // A text value that would set another variable on the slave.
    master.deliver("A", "x><B=1");
    master.deliver("B", "2");
    master.dmz.Timer_demil_zoneTimer();
    ASSERT_TRUE(waitFor([&] { return slave.value("B") == "2"; }));
    EXPECT_EQ(slave.value("A"), "??");
    master.deliver("A", "y><B=3");
    master.dmz.Timer_demil_zoneTimer();
    // The second unsafe value for A adds no further log line.
    EXPECT_EQ(master.loggedCount("dmz: A is not sent"), 1);
}

TEST_F(DmzLinkTest, ChangesHandedOverDuringASlowConnectArrive) {
    FullBacklog slave;
    Station master(0, slave.port, dir.path());
    master.var("A", Slot_OPC);
    master.var("B", Slot_OPC);
    master.ws.startRunMode();
    TTh_for_DMZ* sender = master.dmz.sender();
    ASSERT_NE(sender, nullptr);
    // The listener's queue is full, so the master's connect stays pending.
    ASSERT_TRUE(waitFor([&] { return sender->state() == TTh_for_DMZ::State::Connecting; }));
    master.deliver("A", "1");
    master.dmz.Timer_demil_zoneTimer();
    master.deliver("B", "2");
    master.dmz.Timer_demil_zoneTimer();
    master.deliver("A", "3");
    master.dmz.Timer_demil_zoneTimer();
    EXPECT_EQ(sender->state(), TTh_for_DMZ::State::Connecting);
    // The slave takes connections again: the one that waited gets through.
    const QByteArray got = slave.serveUntil("<A=3>", 8000);
    // Each timer step during the pending connect handed over its queue. Once accepted, all three
    // records arrive in order, A's two values included, with nothing lost or doubled.
    EXPECT_EQ(got, "<A=1><B=2><A=3>");
}

TEST_F(DmzLinkTest, ReturnToEditModeDoesNotWaitForAConnect) {
    FullBacklog slave;
    Station master(0, slave.port, dir.path());
    master.ws.startRunMode();
    ASSERT_TRUE(waitFor([&] {
        return master.dmz.sender() && master.dmz.sender()->state() == TTh_for_DMZ::State::Connecting;
    }));
    // Leaving run mode ends the pending connect at once and drops the sender. The abandoned
    // connect is logged, but neither "sender still busy" nor "cannot connect" is.
    master.ws.returnToEditMode();
    // The sender is gone already: ended, not left behind.
    EXPECT_EQ(master.dmz.sender(), nullptr);
    EXPECT_FALSE(master.logged("sender still busy"));
    ASSERT_TRUE(waitFor(
        [&] { return master.logged(QStringLiteral("connect to 127.0.0.1:%1 abandoned").arg(slave.port)); }));
    EXPECT_FALSE(master.logged("cannot connect"));
}

TEST_F(DmzLinkTest, PortsBeyond65535AreNotWrapped) {
    for (int role : {0, 1}) {
        // 65536 + port must not be cut to 16 bits, which would land back on the free port. Both
        // roles log the range error and start neither a listener nor a sender.
        Station s(role, 65536 + port, dir.path());
        s.ws.startRunMode();
        EXPECT_TRUE(s.logged(
            QStringLiteral("dmz: TCP port %1 is outside 1..65535, the link stays off").arg(65536 + port)));
        EXPECT_FALSE(s.dmz.listening());
        EXPECT_EQ(s.dmz.sender(), nullptr);
    }
    // A port that is taken is logged with the reason.
    QTcpServer taken;
    // The port is held on every address, so the slave's listen fails and the log gives the reason
    // after the colon.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, quint16(port)));
    Station s(1, port, dir.path());
    s.ws.startRunMode();
    EXPECT_TRUE(s.logged(QStringLiteral("dmz: cannot listen on TCP port %1: ").arg(port)));
}

TEST_F(DmzLinkTest, LinkOffStartsNothingAndQueuesNothing) {
    Station s(0, port, dir.path());
    // With the link off, delivering queues nothing, periodicStep starts no sender, and the
    // workstation's DMZ timer stays inactive.
    s.ws.project().Dmz.On = false;
    s.var("A", Slot_OPC);
    s.ws.startRunMode();
    s.deliver("A", "1");
    s.dmz.periodicStep();
    EXPECT_EQ(s.ws.dmzQueue().size(), 0);
    EXPECT_EQ(s.dmz.sender(), nullptr);
    EXPECT_FALSE(s.ws.Timer_demil_zone.isActive());
}

TEST_F(DmzLinkTest, ConvertingForTheSlaveAsksFirst) {
    Station s(1, port, dir.path());
    s.var("A", Slot_OPC);
    s.var("B", Slot_Computed);
    ScriptedPrompts prompts;
    s.ws.setPrompts(&prompts);
    // A No answer makes the conversion return false and leaves every slot as it was. After Yes,
    // each variable, the computed one included, becomes a DMZ receiver. The question is asked on
    // each call, and the prompts are unset before the local prompts object goes out of scope.
    prompts.answers.push_back(Answer::No);
    EXPECT_FALSE(DmzLinkService::convertAllForSlave(s.ws));
    EXPECT_EQ(s.ws.vars().perem(1).slot, Slot_OPC);
    prompts.answers.push_back(Answer::Yes);
    EXPECT_TRUE(DmzLinkService::convertAllForSlave(s.ws));
    EXPECT_EQ(s.ws.vars().perem(1).slot, Slot_DMZ);
    EXPECT_EQ(s.ws.vars().perem(2).slot, Slot_DMZ);
    EXPECT_EQ(prompts.asked,
              (QStringList{
                  "ask: Продолжить? После этой процедуры все переменные станут DMZ, обратно не вернёшь.",
                  "ask: Продолжить? После этой процедуры все переменные станут DMZ, обратно не вернёшь."}));
    s.ws.setPrompts(nullptr);
}
