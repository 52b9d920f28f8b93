// The simulation server: its session under a test clock, and the server on a
// real local socket and TCP, spoken to by the independent raw client of
// tests/support (built from docs/opc.md, not from the product's codec).
#include "acquisition/opcsim.h"
#include "acquisition/opcsimserver.h"
#include "core/engine_recorder.h"
#include "support/opcpeer.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace kordan::opc;
using opcpeer::PeerBytes;
using opcpeer::PeerParse;
using opcpeer::PV;

namespace {

using kordan::test::waitUntil;

// Session bytes with the product's framing kept out: requests are built by hand.
QByteArray req(uint8_t type, uint32_t id, const QByteArray& body = {}) {
    return PeerBytes::frame(type, id, body);
}

// The session answers with byte chunks; joined, they must cut into whole frames.
std::vector<opcpeer::PeerFrame> frames(const QList<QByteArray>& out) {
    QByteArray all;
    for (const QByteArray& f : out)
        all += f;
    std::vector<opcpeer::PeerFrame> v;
    EXPECT_TRUE(opcpeer::cutFrames(all, v));
    return v;
}

// Data frame body -> "handle=value" for each item.
QStringList dataItems(const opcpeer::PeerFrame& f) {
    // The body starts with a u32 and a u8 that are skipped, then the item count. Each item is a
    // handle, a u16, an i64 and a value.
    PeerParse p(f.body);
    p.u32();
    p.u8();
    QStringList out;
    const uint32_t n = p.u32();
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t h = p.u32();
        p.u16();
        p.i64();
        const PV v = p.value();
        // Tag 2 prints as an integer and tag 3 as a double; anything else prints as text.
        out << QStringLiteral("%1=%2").arg(h).arg(v.tag == 2 ? QString::number(v.i) : v.tag == 3 ? QString::number(v.d) : v.s);
    }
    return out;
}

// Space S holds A and B, and the fourth addItem argument is true only for A. The session serves S
// and logs into `log`.
class SimSessionTest : public ::testing::Test {
protected:
    SimModel model;
    QStringList log;
    std::unique_ptr<SimSession> s;
    void SetUp() override {
        SimSpace& sp = model.addSpace(QStringLiteral("S"));
        sp.addItem("A", Value::Int, SimItem::Constant, true);
        sp.addItem("B", Value::Int, SimItem::Constant, false);
        s = std::make_unique<SimSession>(model, QStringList{"S"}, [this](const QString& l) { log << l; });
    }
    // `now` is in milliseconds; `closed` reports whether the session asked to close the
    // connection.
    std::vector<opcpeer::PeerFrame> send(const QByteArray& bytes, int64_t now, bool* closed = nullptr) {
        const auto out = s->onBytes(bytes, now);
        if (closed) *closed = out.close;
        return frames(out.frames);
    }
};

} // namespace

TEST_F(SimSessionTest, ChangesAreSentOncePerPeriodWithTheLastValue) {
    // The greeting names S; at 1000 a group is added with rate 0.
    send(req(0x01, 1, PeerBytes().str("S").b), 0);
    auto g = send(req(0x04, 2, PeerBytes().str("MyGroup").u8(1).u32(0).u32(9).b), 1000);
    ASSERT_EQ(g.size(), 1u);
    PeerParse gp(g[0].body);
    const uint32_t group = gp.u32();
    EXPECT_EQ(gp.u32(), 100u) << "a rate of 0 is revised to 100 ms";
    // A and B get handles 11 and 12, which the data frames carry.
    send(req(0x06, 3, PeerBytes().u32(group).u32(2).u32(11).str("").str("A").u8(1).u8(0).u32(12).str("").str("B").u8(1).u8(0).b),
         1000);
    // Subscribing gives a reply plus a data frame with every item, and the period then ends at
    // 1000 + 100 = 1100.
    auto sub = send(req(0x09, 4, PeerBytes().u32(group).u8(2).u8(1).b), 1000);
    ASSERT_EQ(sub.size(), 2u);
    EXPECT_EQ(sub[1].type, 0x90);
    EXPECT_EQ(dataItems(sub[1]), (QStringList{"11=0", "12=0"})) << "every item on subscription";
    EXPECT_EQ(s->nextDue(), 1100);

    SimSpace& sp = *model.space("S");
    // Two changes of A within one period collapse into one entry with the later value.
    sp.set(0, Value::ofInt(1), 192, 1010);
    sp.set(0, Value::ofInt(2), 192, 1050);
    EXPECT_TRUE(s->due(1099).isEmpty()) << "nothing before the period ends";
    auto d = frames(s->due(1100));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(dataItems(d[0]), (QStringList{"11=2"})) << "one entry, the last value, only the changed item";
    EXPECT_TRUE(s->due(1200).isEmpty()) << "unchanged items are not sent again";
    // B changes at 1250, inside the period ending at 1300, but nothing asks again until 1530.
    sp.set(1, Value::ofInt(5), 192, 1250);
    EXPECT_TRUE(s->due(1250).isEmpty());
    d = frames(s->due(1530)); // periods 1300..1500 were missed
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(dataItems(d[0]), (QStringList{"12=5"}));
    EXPECT_EQ(s->nextDue(), 1630) << "a missed period is not made up";
}

// Every malformed input yields exactly one log line ending in "connection closed", and the session
// asks to close.
TEST_F(SimSessionTest, BadRequestsCloseTheConnection) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* line;
    } cases[] = {
        {"garbage length", QByteArray::fromHex("ffffffff00"), "bad frame length 4294967295: connection closed"},
        {"unknown type", req(0x55, 1), "unknown message type 0x55: connection closed"},
        {"request before greeting", req(0x03, 1), "request before greeting: connection closed"},
        {"unknown server", req(0x01, 1, PeerBytes().str("Nope").b), "unknown server \"Nope\" asked for: connection closed"},
        {"cut body", req(0x01, 1, QByteArray::fromHex("000000ff41")), "malformed hello request: connection closed"},
        {"a reply sent to the server", req(0x01, 1, PeerBytes().str("S").b) + req(0x80, 2),
         "unexpected message 0x80: connection closed"},
    };
    for (const Case& c : cases) {
        // SetUp runs again so that each case starts on a fresh session that has not been greeted.
        SetUp();
        log.clear();
        bool closed = false;
        // In "cut body" the string length field promises more bytes than follow. In the last case
        // a frame of type 0x80 comes after a valid greeting.
        send(c.bytes, 0, &closed);
        EXPECT_TRUE(closed) << c.what;
        EXPECT_EQ(log, QStringList{c.line}) << c.what;
    }
}

// # starts a comment line, and ids may hold non-Latin letters. Item 1 is the breaker with path
// Line1, writeable, starting as True. Item 2 has an empty path and starts at 7.
TEST(SimItems, FileLinesAndTheirErrors) {
    SimSpace s;
    QString error;
    ASSERT_TRUE(SimModel::loadItems(s,
                                    "# plant\nP.F1.Current;float;random\nP.F1.Breaker;bool;const;rw;Line1;True\n"
                                    "P.Ток;int;ramp;ro;;7\n",
                                    &error))
        << qPrintable(error);
    ASSERT_EQ(s.itemCount(), 3);
    EXPECT_EQ(s.item(1).accessPath, "Line1");
    EXPECT_TRUE(s.item(1).writeable);
    EXPECT_EQ(s.item(1).value.toText(), "True");
    EXPECT_EQ(s.item(2).value.toText(), "7");
    // Branch P holds one branch, F1; P.Ток is an item directly under P.
    EXPECT_EQ(s.branch(s.findBranch("P")).branches.size(), 1u);

    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"A;int", "line 1: expected ID;TYPE;BEHAVIOUR[;ACCESS[;PATH[;INITIAL]]]"},
        {"\nA;long;const", "line 2: unknown type \"long\""},
        {"A;int;wave", "line 1: unknown behaviour \"wave\""},
        {"A;int;const;yes", "line 1: access must be rw or ro"},
        {"A;int;const;rw;;abc", "line 1: initial value does not fit the type"},
        {"A..B;int;const", "line 1: bad item id \"A..B\""},
        {"A;int;const\nA;int;const", "line 2: item \"A\" given twice"},
    };
    // Each bad text is refused with the one-based line in the message, and empty lines count, as
    // the second case shows.
    for (const Case& c : cases) {
        SimSpace t;
        QString e;
        EXPECT_FALSE(SimModel::loadItems(t, QString::fromUtf8(c.text), &e)) << c.text;
        EXPECT_EQ(e, c.error);
    }
}

// ---------------------------------------------------------------- real sockets

namespace {

// The server offers Sim.A and Sim.B. appFirst is declared first so the application exists before
// the server is built.
class SimServerTest : public ::testing::Test {
protected:
    struct AppFirst {
        AppFirst() { kordan::test::ensureApp(); }
    } appFirst;
    QTemporaryDir runtime;
    OpcSimServer server;
    QStringList log;
    void SetUp() override {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        server.log = [this](const QString& l) { log << l; };
        server.addServer("Sim.A");
        server.addServer("Sim.B");
    }
    // Runs the server's event loop while the blocking raw client waits.
    template <class F> auto serve(F f) {
        std::optional<std::invoke_result_t<F>> result;
        QThread* t = QThread::create([&] { result = f(); });
        t->start();
        waitUntil([&] { return t->isFinished(); }, 10000);
        t->wait();
        delete t;
        return *result;
    }
};

} // namespace

TEST_F(SimServerTest, ServesItsNamesOverLocalSocketsAndTcp) {
    QString error;
    ASSERT_TRUE(server.listenLocal(&error)) << qPrintable(error);
    ASSERT_TRUE(server.listenTcp(QHostAddress::LocalHost, 0, &error)) << qPrintable(error);
    const quint16 port = server.tcpPort();

    const QStringList lines = serve([port] {
        QStringList out;
        opcpeer::OpcRawClient tcp;
        if (!tcp.openTcp(port)) return QStringList{"no tcp"};
        // Over TCP, a 0x02 request sent without a greeting lists both served names.
        tcp.send(0x02, 1);
        auto r = tcp.reply(1);
        PeerParse p(r ? r->body : QByteArray());
        const uint32_t n = p.u32();
        for (uint32_t k = 0; k < n; ++k) out << "tcp serves " + p.str();

        opcpeer::OpcRawClient c;
        // The local socket is opened by server name, and the greeting is answered with type 0x81.
        if (!c.openLocal("Sim.B")) return QStringList{"no local"};
        c.send(0x01, 1, PeerBytes().str("Sim.B").b);
        out << QStringLiteral("hello %1").arg(int(c.reply(1)->type), 0, 16);
        c.send(0x04, 2, PeerBytes().str("MyGroup").u8(1).u32(500).u32(0).b);
        PeerParse g(c.reply(2)->body);
        const uint32_t group = g.u32();
        // Int1 is writeable and ReadOnly is not; No.Such gets error 3 and handle 0.
        c.send(0x06, 3,
               PeerBytes().u32(group).u32(3).u32(1).str("").str("Simulation.Const.Int1").u8(1).u8(0)
                   .u32(2).str("").str("Simulation.Const.ReadOnly").u8(1).u8(0)
                   .u32(3).str("").str("No.Such").u8(1).u8(0).b);
        PeerParse items(c.reply(3)->body);
        const uint32_t ni = items.u32();
        for (uint32_t k = 0; k < ni; ++k) {
            const uint32_t e = items.u32(), h = items.u32(), type = items.u8(), rw = items.u8();
            out << QStringLiteral("item error %1 handle %2 type %3 rw %4").arg(e).arg(h).arg(type).arg(rw);
        }
        // Only writeable items take writes; text is converted to the item's type.
        c.send(0x08, 4, PeerBytes().u32(group).u32(3).u32(1).value(PV::S("12.6")).u32(2).value(PV::I(1)).u32(1).value(PV::S("x")).b);
        PeerParse w(c.reply(4)->body);
        const uint32_t nw = w.u32();
        for (uint32_t k = 0; k < nw; ++k) out << QStringLiteral("write %1").arg(w.u32());
        c.send(0x07, 5, PeerBytes().u32(group).u32(2).u32(1).u32(2).b);
        PeerParse rd(c.reply(5)->body);
        rd.u32();
        for (int k = 0; k < 2; ++k) {
            const uint32_t e = rd.u32();
            const uint16_t q = rd.u16();
            rd.i64();
            const PV v = rd.value();
            out << QStringLiteral("read %1 q%2 %3").arg(e).arg(q).arg(v.i);
        }
        // Browsing Device1 lists each leaf's name, id and path; an unknown branch answers with
        // error 8.
        c.send(0x0A, 6, PeerBytes().str("Device1").u8(2).b);
        PeerParse b(c.reply(6)->body);
        const uint32_t nb = b.u32();
        for (uint32_t k = 0; k < nb; ++k) {
            const QString name = b.str(), id = b.str(), path = b.str();
            out << "leaf " + name + " " + id + " " + path;
        }
        c.send(0x0A, 7, PeerBytes().str("Nowhere").u8(1).b);
        PeerParse be(c.reply(7)->body);
        out << QStringLiteral("browse nowhere: error %1").arg(be.u32());
        return out;
    });
    EXPECT_EQ(lines, (QStringList{"tcp serves Sim.A", "tcp serves Sim.B", "hello 81",
                                  "item error 0 handle 1 type 2 rw 1", "item error 0 handle 2 type 2 rw 0",
                                  "item error 3 handle 0 type 0 rw 0", "write 0", "write 5", "write 4",
                                  "read 0 q192 13", "read 0 q192 42", "leaf Voltage Device1.Voltage Line1",
                                  "leaf Breaker Device1.Breaker Line1", "browse nowhere: error 8"}));
}

TEST_F(SimServerTest, GarbageClosesOnlyThatClient) {
    QString error;
    ASSERT_TRUE(server.listenTcp(QHostAddress::LocalHost, 0, &error));
    const quint16 port = server.tcpPort();
    const QStringList lines = serve([port] {
        QStringList out;
        // Three TCP clients share one server. The two sending garbage must be closed within 3 s,
        // and the good one is still served afterwards.
        opcpeer::OpcRawClient good, bad, huge;
        good.openTcp(port);
        bad.openTcp(port);
        huge.openTcp(port);
        bad.sendRaw(QByteArray::fromHex("00000005ee00000001"));
        out << (bad.closedWithin(3000) ? "garbage: closed" : "garbage: open");
        huge.sendRaw(QByteArray::fromHex("7fffffff01"));
        out << (huge.closedWithin(3000) ? "absurd length: closed" : "absurd length: open");
        good.send(0x01, 1, PeerBytes().str("Sim.A").b);
        const auto r = good.reply(1);
        out << (r && r->type == 0x81 ? "other client served" : "other client lost");
        return out;
    });
    EXPECT_EQ(lines, (QStringList{"garbage: closed", "absurd length: closed", "other client served"}));
    // The log line names the client's address and the bad type.
    EXPECT_TRUE(log.contains(QStringLiteral("client 127.0.0.1: unknown message type 0xee: connection closed")))
        << qPrintable(log.join('\n'));
}

// A local socket answers only for its own name. Greeting Sim.B on Sim.A's socket gets type 0xff
// with code 1, then a close.
TEST_F(SimServerTest, UnknownNameOnALocalSocketIsRefused) {
    QString error;
    ASSERT_TRUE(server.listenLocal(&error));
    const QStringList lines = serve([] {
        opcpeer::OpcRawClient c;
        c.openLocal("Sim.A");
        c.send(0x01, 1, PeerBytes().str("Sim.B").b); // served, but not on this socket
        const auto r = c.reply(1);
        PeerParse p(r ? r->body : QByteArray());
        return QStringList{QStringLiteral("type %1 code %2").arg(r ? int(r->type) : 0, 0, 16).arg(p.u32()),
                           c.closedWithin(3000) ? "closed" : "open"};
    });
    EXPECT_EQ(lines, (QStringList{"type ff code 1", "closed"}));
}

// The item file has a non-Latin id, and --tcp 0 lets the system pick the port. The program must
// answer greeting and browse, remove its local socket on SIGTERM and exit with code 0.
TEST(OpcsimProgram, ReadyThenServesThenEndsOnSigterm) {
    kordan::test::ensureApp();
    QTemporaryDir runtime, files;
    QFile items(files.filePath("items.txt"));
    ASSERT_TRUE(items.open(QIODevice::WriteOnly));
    items.write("Plant.Ток;float;const;rw;;1.5\n");
    items.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    p.setProcessEnvironment(env);
    p.start(KORDAN_BINARY, {"opcsim", "--name", "Plant.Sim", "--items", items.fileName(), "--tcp", "0", "--local"});
    QByteArray out;
    ASSERT_TRUE(waitUntil([&] {
        out += p.readAllStandardOutput();
        return out.contains("ready\n");
    }, 10000)) << out.constData();
    // The chosen port is known only from the "listening on" line on stdout.
    const QRegularExpressionMatch m = QRegularExpression("listening on 127.0.0.1:(\\d+)").match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.constData();
    const quint16 port = quint16(m.captured(1).toUInt());
    opcpeer::OpcRawClient c;
    ASSERT_TRUE(c.openTcp(port));
    c.send(0x01, 1, PeerBytes().str("Plant.Sim").b);
    ASSERT_TRUE(c.reply(1));
    // Browsing Plant gives one leaf, named Ток.
    c.send(0x0A, 2, PeerBytes().str("Plant").u8(2).b);
    const auto r = c.reply(2);
    ASSERT_TRUE(r);
    PeerParse b(r->body);
    EXPECT_EQ(b.u32(), 1u);
    EXPECT_EQ(b.str(), QStringLiteral("Ток"));
    // The local socket is created in XDG_RUNTIME_DIR as kordan-opc. followed by the server name.
    EXPECT_TRUE(QFileInfo::exists(runtime.filePath("kordan-opc.Plant.Sim")));
    // terminate() sends SIGTERM.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(runtime.filePath("kordan-opc.Plant.Sim"))) << "the socket goes with the server";
}

// Each bad option or bad item file must end the program with a nonzero code and put the error on
// stderr. Item file errors carry the same text as loadItems.
TEST(OpcsimProgram, BadOptionsAndItemFiles) {
    kordan::test::ensureApp();
    QTemporaryDir files;
    QFile bad(files.filePath("bad.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("A;int;wave\n");
    bad.close();
    struct Case {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"--tcp", "1.2.3:99999"}, "--tcp takes [ADDR:]PORT"},
        {{"--allow", "host.example"}, "--allow takes IP addresses"},
        {{"--items", bad.fileName()}, "line 1: unknown behaviour \"wave\""},
        {{"--bogus"}, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(KORDAN_BINARY, QStringList{"opcsim"} + c.args);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_NE(p.exitCode(), 0) << c.error;
        EXPECT_TRUE(p.readAllStandardError().contains(c.error)) << c.error;
    }
}
