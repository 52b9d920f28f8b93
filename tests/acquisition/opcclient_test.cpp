// The OPC client service against the independent peer server of
// tests/support (written from docs/opc.md), and against a `kordan opcsim`
// child: tables, connection and its log, both subscription kinds, reads,
// writes, a lost server and its return.
#include "acquisition/opcclientservice.h"
#include "common/clock.h"
#include "core/engine_recorder.h"
#include "model/variabletable.h"
#include "support/opcpeer.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace kordan;
using opcpeer::OpcPeerServer;
using opcpeer::PeerHost;
using opcpeer::PV;

namespace {

using kordan::test::waitUntil;

// AppName is the server or configured entry name, Path the computer and TopicName the item.
Tx2 opcVar(const QString& name, const QString& app, const QString& path, const QString& topic) {
    Tx2 v = test::makeVar(name, Slot_OPC);
    v.AppName = app;
    v.Path = path;
    v.TopicName = topic;
    return v;
}

// Each vars entry becomes a variable in order. itemConnections lists the one-based connection each
// item lands on, and connections lists the expected table in "ProgID|computer|object|rate" form.
struct TableCase {
    const char* what;
    std::vector<std::array<const char*, 3>> vars; // AppName, Path, TopicName
    std::vector<int> itemConnections;
    QStringList connections; // "ProgID|computer|object|rate"
};

} // namespace

// Configured entries are name, ProgID, computer and rate, and the second OPC1 entry overrides the
// first. A variable naming a configured entry gets its ProgID, computer and rate, whatever its own
// Path. An unconfigured ProgID uses its Path as the computer and the default rate.
TEST(OpcTables, BuiltByTheLastMatchRules) {
    std::vector<OPCservertype> configured = {
        {"OPC1", "Old.Server", "", 1000},
        {"OPC1", "Kepware.V6", "", 250}, // the last entry of a name wins
        {"OPC2", "Kepware.V6", "scada2", 0},
    };
    const TableCase cases[] = {
        {"two variables of one entry share it", {{"OPC1", "", "a"}, {"OPC1", "x", "b"}}, {1, 1}, {"Kepware.V6||OPC1|250"}},
        {"one ProgID on two computers: two connections",
         {{"Sim.1", "", "a"}, {"Sim.1", "hostB", "b"}, {"Sim.1", "", "c"}},
         {1, 2, 1},
         {"Sim.1|||700", "Sim.1|hostB||700"}},
        {"a ProgID meets the entry serving it on that computer",
         {{"OPC1", "", "a"}, {"Kepware.V6", "", "b"}, {"OPC2", "", "c"}},
         {1, 1, 2},
         {"Kepware.V6||OPC1|250", "Kepware.V6|scada2|OPC2|0"}},
    };
    for (const TableCase& c : cases) {
        VariableTable vars;
        for (const auto& v : c.vars)
            vars.append(opcVar(QStringLiteral("v%1").arg(vars.PeremCount() + 1), v[0], v[1], v[2]));
        vars.append(test::makeVar("notOpc", Slot_Computed));
        // 700 is the rate for connections that no configured entry covers.
        const OpcTables t = buildOpcTables(vars, configured, 700);
        std::vector<int> conn;
        for (const OpcItemEntry& it : t.items)
            conn.push_back(it.connection);
        EXPECT_EQ(conn, c.itemConnections) << c.what;
        QStringList got;
        for (const OpcConnectionEntry& e : t.connections)
            got << QStringLiteral("%1|%2|%3|%4").arg(e.ProgID, e.ComputerName, e.ObjectName).arg(e.UpdateRate);
        EXPECT_EQ(got, c.connections) << c.what;
        // OPC items are numbered from 1 in variable order, so variable 2 holds item 2, while the
        // non-OPC variable gets 0.
        EXPECT_EQ(vars.perem(2).OPC_Item, 2) << c.what;
        EXPECT_EQ(vars.perem(vars.PeremCount()).OPC_Item, 0) << c.what;
    }
}

namespace {

// The clock is fixed at 10:21:05, so every timestamped line is known in advance; log lines and
// value changes are collected as text.
class OpcClientTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so test::ensureApp runs before the directories, the
    // workstation and the service exist.
    struct AppFirst {
        AppFirst() { test::ensureApp(); }
    } appFirst;
    QTemporaryDir runtime;
    QTemporaryDir home;
    std::shared_ptr<FixedClock> clock =
        std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 21, 5)));
    Workstation ws;
    OpcClientService opc{ws};
    QStringList log;
    QStringList changes;
    LoadIniSettings ini;

    void SetUp() override {
        // Local sockets are created under XDG_RUNTIME_DIR, so a fresh directory keeps each test's
        // servers apart.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        Clock::setInstance(clock);
        ws.settings().programFolder = home.path();
        ws.setLog([this](const QString& l) { log << l; });
        ws.onChange = [this](int, const QString& name, const QString& text) { changes << name + "=" + text; };
        // A short probe interval lets a returned server be found quickly. The second timeout, 500
        // ms, is the one the hung-server test reads in its log.
        opc.setProbeInterval(30);
        opc.setTimeouts(1000, 500);
    }
    void TearDown() override {
        // Probes stop before disconnecting, and the global clock is reset, so nothing carries into
        // the next test.
        opc.stopProbes();
        opc.DisconnectOPC();
        ws.Run_Mode = 0;
        Clock::setInstance(nullptr);
    }
    int addVar(const QString& name, const QString& app, const QString& topic, const QString& path = QString()) {
        return ws.vars().append(opcVar(name, app, path, topic));
    }
    // Settings go in first, then Run_Mode is set and ConnectOPC is called.
    void connectAll() {
        opc.setSettings(ini);
        ws.Run_Mode = 1;
        opc.ConnectOPC();
    }
    QString value(const QString& name) { return ws.vars().perem(ws.vars().FindPerem(name)).Value; }
    bool logged(const QString& line) const { return log.contains(line); }
};

} // namespace

TEST_F(OpcClientTest, ConnectsAddsGroupAndItemsAndReceivesValues) {
    PeerHost peer({"Peer.A"}, [](OpcPeerServer& p) {
        p.set("Plant.U", PV::D(10.5));
        p.set("Plant.On", PV::B(true));
    });
    ASSERT_TRUE(peer.listenLocal());
    addVar("U", "Peer.A", "Plant.U");
    addVar("On", "Peer.A", "Plant.On");
    // Plant.Missing does not exist on the peer, so it is refused when added and never reported as
    // a change.
    addVar("Lost", "Peer.A", "Plant.Missing");
    ini.OPCUpdateRate = 0;
    connectAll();
    EXPECT_TRUE(waitUntil([&] { return changes.size() >= 2; })) << qPrintable(changes.join(' '));
    // Changes arrive in item order, and a boolean shows as True.
    EXPECT_EQ(changes, (QStringList{"U=10.5", "On=True"}));
    EXPECT_EQ(log, (QStringList{"Connected to OPC server   Peer.A  10:21:05", "Added group to server    Peer.A 10:21:05",
                                "Added item to group: Plant.U 10:21:05", "Added item to group: Plant.On 10:21:05",
                                "Unable to add item  to group Plant.Missing 10:21:05",
                                "IConnectionPointContainer data callback established 10:21:05"}));
    EXPECT_EQ(peer.peer().rates, (std::vector<uint32_t>{0})) << "the rate goes as configured; the server revises it";
    // All six log lines above are kept in history.
    EXPECT_EQ(opc.history().size(), 6u);

    log.clear();
    peer.run([](OpcPeerServer& p) {
        p.set("Plant.U", PV::D(1.5e-7));
        p.push({"Plant.U"});
    });
    // A pushed 1.5e-7 reaches the change callback as 0, while the synchronous read below stores
    // the peer's text.
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 3; }));
    EXPECT_EQ(changes.last(), "U=0") << "a tiny number in exponent form arrives as 0";

    opc.ReadOPCSynchronously();
    EXPECT_EQ(log, (QStringList{"Start Read Synch 10:21:05", "Failed to read value Lost synchronously"}));
    EXPECT_EQ(value("U"), "1.5E-7") << "a read stores the text as read";
    EXPECT_EQ(value("Lost"), "???");
    EXPECT_EQ(opc.probeCount(), 0) << "a live server with a refused item is not dead";

    log.clear();
    opc.DisconnectOPC();
    // Both groups are removed, the ReadOPCOnCallback one last, and the peer sees subscription 2
    // switched on and then off.
    EXPECT_EQ(log, (QStringList{"Removed group", "Removed group ReadOPCOnCallback"}));
    EXPECT_EQ(peer.peer().subscriptions, (QStringList{"on 2", "off 2"}));
}

TEST_F(OpcClientTest, QualityRulesOfTheTwoSubscriptionKinds) {
    struct Case {
        bool advise, callback;
        uint16_t quality;
        QStringList changes;
        QString logLine;
    } cases[] = {
        {true, false, 0xC1, {"X=7"}, "10:21:05.000 New value for item X1 advised:  7 (with timestamp)"},
        {false, true, 0xC1, {"X=??"}, "10:21:05.000 Callback received for item 1N 1 , but quality not good. NewValue: 7"},
        {false, true, 192, {"X=7"}, "10:21:05.000 New callback for item X   N 1 received, value:  7"},
        {true, false, 0x40, {"X=??"}, "10:21:05.000 Advise received for item X1 , but quality not good"},
    };
    for (const Case& c : cases) {
        // A fresh peer for each case serves item Q as integer 7 with the case's quality.
        PeerHost peer({"Peer.Q"}, [&c](OpcPeerServer& p) { p.set("Q", PV::I(7), c.quality); });
        ASSERT_TRUE(peer.listenLocal());
        ws.vars().clear();
        addVar("X", "Peer.Q", "Q");
        changes.clear();
        log.clear();
        ini.AdviceCallback = c.advise;
        ini.DataCallback = c.callback;
        ini.RashirenLog = true;
        connectAll();
        EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); }));
        EXPECT_EQ(changes, c.changes) << c.quality << " advise " << c.advise;
        EXPECT_TRUE(logged(c.logLine)) << qPrintable(log.join('\n'));
        opc.DisconnectOPC();
        // Clearing variable 1's stored previous value lets the next case's 7 count as a change
        // again.
        ws.vars().oldValue(1).clear();
    }
}

// With both kinds off, the peer sees no subscription, and its push changes nothing until a read.
TEST_F(OpcClientTest, WithBothKindsOffValuesComeOnlyFromReads) {
    PeerHost peer({"Peer.R"}, [](OpcPeerServer& p) {
        p.set("R", PV::I(5));
        p.set("Bad", PV::I(1), 0);
    });
    ASSERT_TRUE(peer.listenLocal());
    addVar("R", "Peer.R", "R");
    addVar("Bad", "Peer.R", "Bad");
    ini.DataCallback = false;
    ini.ReadSynchronously = true;
    connectAll();
    EXPECT_TRUE(peer.peer().subscriptions.isEmpty());
    peer.run([](OpcPeerServer& p) { p.push({}); });
    QCoreApplication::processEvents();
    EXPECT_EQ(value("R"), "");
    opc.watchdogTick(); // every tick reads when ReadSynchronously is on
    EXPECT_EQ(value("R"), "5");
    EXPECT_EQ(ws.vars().perem(1).OPC_Good, 1);
    EXPECT_EQ(value("Bad"), "??");
    EXPECT_EQ(ws.vars().perem(2).OPC_Good, 0);
    EXPECT_TRUE(changes.isEmpty()) << "a read stores without propagating";

    // After the settings change and the reconnect, ticks read by the clock. Two ticks at the same
    // read time give one read.
    ini.ReadSynchronously = false;
    opc.setSettings(ini);
    opc.DisconnectOPC();
    opc.ConnectOPC();
    peer.run([](OpcPeerServer& p) { p.set("R", PV::I(6)); });
    log.clear();
    opc.watchdogTick();
    EXPECT_TRUE(log.isEmpty()) << "10:21:05 is not a read time";
    clock->set(QDateTime(QDate(2026, 3, 2), QTime(10, 30, 30)));
    opc.watchdogTick();
    opc.watchdogTick();
    EXPECT_EQ(log.count("Start Read Synch 10:30:30"), 1) << qPrintable(log.join('\n'));
    EXPECT_EQ(value("R"), "6");
}

// The peer accepts writes only to W; RO receives a write but refuses it.
TEST_F(OpcClientTest, WritesNumbersAsTextTruthValuesAsBooleansAndNothingElse) {
    PeerHost peer({"Peer.W"}, [](OpcPeerServer& p) {
        p.set("W", PV::D(0));
        p.items["W"].writeable = true;
        p.set("RO", PV::I(0));
    });
    ASSERT_TRUE(peer.listenLocal());
    addVar("W", "Peer.W", "W");
    addVar("RO", "Peer.W", "RO");
    connectAll();
    log.clear();
    // abc is neither a number nor a truth value and is never sent. The peer records three writes:
    // 12.5 as text (tag 4), True as a boolean (tag 1) and the refused one to RO.
    opc.writeOPC("W", "abc");
    opc.writeOPC("W", "12.5");
    opc.writeOPC("W", "True");
    opc.writeOPC("RO", "1");
    const auto& writes = peer.peer().writes;
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].second.tag, 4);
    EXPECT_EQ(writes[0].second.s, "12.5");
    EXPECT_EQ(writes[1].second.tag, 1);
    EXPECT_TRUE(writes[1].second.b);
    EXPECT_EQ(log, (QStringList{"02.03.2026 Item value written synchronously(OK)",
                                "02.03.2026 Item value written synchronously(OK)",
                                "02.03.2026 Failed to write item value synchronously"}));
}

// The peer leaves every request unanswered. Connecting must give up after the 500 ms reply
// timeout, well inside three seconds, and log the failure.
TEST_F(OpcClientTest, AHungServerCostsABoundedWait) {
    PeerHost peer({"Peer.H"}, [](OpcPeerServer& p) { p.hold = true; });
    ASSERT_TRUE(peer.listenLocal());
    addVar("H", "Peer.H", "H");
    QElapsedTimer t;
    t.start();
    connectAll();
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(logged("Unable to connect to OPC serverPeer.H  10:21:05"));
    EXPECT_TRUE(logged("   no reply in 500 ms"));
}

// Peer.A listens on a local socket and Peer.B on TCP. Y's Path carries Peer.B's address and port,
// which makes that connection remote.
TEST_F(OpcClientTest, LostServersAreNoticedAtOnceAndEachReturns) {
    PeerHost a({"Peer.A"}, [](OpcPeerServer& p) { p.set("x", PV::I(1)); });
    PeerHost b({"Peer.B"}, [](OpcPeerServer& p) { p.set("y", PV::I(2)); });
    ASSERT_TRUE(a.listenLocal());
    const quint16 port = b.listenTcp();
    ASSERT_NE(port, 0);
    addVar("X", "Peer.A", "x");
    addVar("Y", "Peer.B", "y", QStringLiteral("127.0.0.1:%1").arg(port));
    connectAll();
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }));
    EXPECT_TRUE(logged(QStringLiteral("Connected to remote OPC server   Peer.B. CompName: 127.0.0.1:%1  10:21:05").arg(port)));

    // Both go away: their items say so at once, and reads find them dead.
    a.stop();
    b.stop();
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 4; }));
    EXPECT_TRUE(changes.mid(2).contains("X=??") && changes.mid(2).contains("Y=??")) << qPrintable(changes.join(' '));
    EXPECT_TRUE(logged("Lost connection to OPC server Peer.A (connection closed)  10:21:05")) << qPrintable(log.join('\n'));
    opc.ReadOPCSynchronously();
    EXPECT_EQ(value("X"), "???");
    EXPECT_EQ(value("Y"), "???");
    EXPECT_EQ(opc.probeCount(), 2) << "one probe per dead server";

    // Each comes back in its own time and each is picked up.
    log.clear();
    // The peer gets a new value before it listens again, so X=11 can only come from a fresh
    // connection.
    a.run([](OpcPeerServer& p) { p.set("x", PV::I(11)); });
    ASSERT_TRUE(a.listenLocal());
    ASSERT_TRUE(waitUntil([&] { return changes.contains("X=11"); })) << qPrintable(log.join('\n'));
    // When the probe finds the server, the log gives the restart message, the server and its
    // empty, local computer name.
    EXPECT_EQ(log.mid(0, 3), (QStringList{"Message from Thread: Must_RestartOPC  10:21:05", "Server: Peer.A", "CompName: "}));
    EXPECT_EQ(opc.probeCount(), 1) << "the other server is still probed";
    b.run([](OpcPeerServer& p) { p.set("y", PV::I(22)); });
    // Peer.B has to return on the same port, because its connection targets that address.
    ASSERT_EQ(b.listenTcp(port), port);
    ASSERT_TRUE(waitUntil([&] { return changes.contains("Y=22"); })) << qPrintable(log.join('\n'));
    EXPECT_EQ(opc.probeCount(), 0);
}

TEST_F(OpcClientTest, GarbageFromAServerDropsItsConnection) {
    PeerHost peer({"Peer.G"}, [](OpcPeerServer& p) { p.set("g", PV::I(3)); });
    ASSERT_TRUE(peer.listenLocal());
    addVar("G", "Peer.G", "g");
    connectAll();
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 1; }));
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"absurd length", QByteArray::fromHex("7fffffff90"), "bad frame length 2147483647"},
        {"unknown type", QByteArray::fromHex("0000000542000000 00"), "unknown message type 0x42"},
        {"data that does not decode", QByteArray::fromHex("00000007900000000000ff"), "bad data frame"},
    };
    for (const Case& c : cases) {
        // Each case starts from a clean connection: probes stopped, disconnected, collections and
        // the stored previous value cleared.
        opc.stopProbes();
        opc.DisconnectOPC();
        changes.clear();
        log.clear();
        ws.vars().oldValue(1).clear();
        opc.ConnectOPC();
        ASSERT_TRUE(waitUntil([&] { return changes == QStringList{"G=3"}; })) << c.what;
        peer.run([&c](OpcPeerServer& p) { p.sendRaw(c.bytes); });
        ASSERT_TRUE(waitUntil([&] { return changes.size() >= 2; })) << c.what;
        EXPECT_EQ(changes[1], "G=??") << c.what;
        EXPECT_TRUE(logged(QStringLiteral("Lost connection to OPC server Peer.G (%1)  10:21:05").arg(c.reason)))
            << c.what << qPrintable(log.join('\n'));
    }
}

// An empty computer lists this machine's servers in sorted order; an endpoint is asked over TCP.
// An unreachable endpoint gives an empty optional rather than an empty list.
TEST_F(OpcClientTest, ServerListsOfThisMachineAndOfAnEndpoint) {
    PeerHost a({"Zeta.1", "Alpha.2"});
    ASSERT_TRUE(a.listenLocal());
    const quint16 port = a.listenTcp();
    EXPECT_EQ(OpcClientService::serverNames(""), (QStringList{"Alpha.2", "Zeta.1"}));
    const auto remote = OpcClientService::serverNames(QStringLiteral("127.0.0.1:%1").arg(port));
    ASSERT_TRUE(remote);
    EXPECT_EQ(*remote, (QStringList{"Alpha.2", "Zeta.1"}));
    a.stop();
    EXPECT_FALSE(OpcClientService::serverNames(QStringLiteral("127.0.0.1:%1").arg(port)));
}

// The whole road with the real program: `kordan opcsim` as a child.
TEST_F(OpcClientTest, OpcsimChildKilledAndRestarted) {
    // Starts the real program with the test's XDG_RUNTIME_DIR and waits up to 10 s for its ready
    // line.
    auto startSim = [&](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        p.setProcessEnvironment(env);
        p.start(KORDAN_BINARY, {"opcsim", "--name", "Kid.Sim", "--local", "--change", "0"});
        QByteArray out;
        return waitUntil([&] {
            out += p.readAllStandardOutput();
            return out.contains("ready\n");
        }, 10000);
    };
    QProcess sim;
    ASSERT_TRUE(startSim(sim));
    addVar("RO", "Kid.Sim", "Simulation.Const.ReadOnly");
    addVar("S", "Kid.Sim", "Simulation.Const.String1");
    connectAll();
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes, (QStringList{"RO=42", "S=text"}));
    // Writing True to the string item stores the text True, as the read shows.
    opc.writeOPC("S", "True");
    opc.ReadOPCSynchronously();
    EXPECT_EQ(value("S"), "True");

    sim.kill();
    sim.waitForFinished();
    ASSERT_TRUE(waitUntil([&] { return changes.size() >= 4; }));
    EXPECT_TRUE(changes.contains("RO=??"));
    opc.ReadOPCSynchronously();
    EXPECT_EQ(value("RO"), "???");

    QProcess again;
    ASSERT_TRUE(startSim(again));
    // A new child with the same name is found, and RO arrives a second time.
    ASSERT_TRUE(waitUntil([&] { return changes.count("RO=42") == 2; }, 10000)) << qPrintable(changes.join(' '));
    EXPECT_TRUE(logged("Message from Thread: Must_RestartOPC  10:21:05"));
    again.terminate();
    again.waitForFinished();
}
