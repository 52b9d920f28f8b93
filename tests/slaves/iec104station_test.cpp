// The IEC 60870-5-104 station inside a running workstation, against the
// tests' own controlling station on real sockets.
#include "common/clock.h"
#include "core/engine_recorder.h"
#include "slaves/iec104station.h"
#include "support/iec104peer.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

using namespace kordan;
using namespace kordan::test;

namespace {

int freePort() {
    // Port 0 lets the system pick a free port. The server is destroyed on return, so the port is
    // free for the station.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Collects journal lines. writeJournal looks up the variable name through ws, which SetUp sets
// before any run.
struct Journal : HistoryService {
    Workstation* ws = nullptr;
    QStringList lines;
    void historyRecord(const QString&, int, int, double) override {}
    void journalRecord(const QString& name, int, const QString& text) override { lines << name + ": " + text; }
    void writeJournal(int index, const QString& eventText, bool, const QString&) override {
        lines << ws->vars().perem(index).Perem + ": " + eventText;
    }
};

class Station : public ::testing::Test {
protected:
    Workstation ws;
    Journal journal;
    std::unique_ptr<Iec104Station> station;
    std::vector<std::unique_ptr<Iec104Peer>> peers;
    QStringList logLines;

    void SetUp() override {
        ensureApp();
        ws.setLog([this](const QString& l) { logLines << l; });
        journal.ws = &ws;
        ws.services().history = &journal;
        station = std::make_unique<Iec104Station>(ws);
        Project& p = ws.project();
        p.Slave.Address = 1;
        p.Iec104.On = true;
        p.Iec104.Port = freePort();
        var("K1");
        var("K2");
        var("U1");
        // K1 is a single point at 100 with command address 200, K2 a double point at 101 with
        // command 201, and U1 a measured value at 300.
        p.Slave.DiscreteInputs = {{"K1", {}, 100, 0, 200, 0, 1}, {"K2", {}, 101, 0, 201, 0, 2}};
        p.Slave.Registers = {{"U1", {}, 300, 0, 0, 5, 1}};
    }
    // Peers close first. closing is set before leaving run mode, and the global clock is reset so
    // that a FixedClock does not carry into other tests.
    void TearDown() override {
        peers.clear();
        ws.closing = true;
        ws.returnToEditMode();
        station.reset();
        Clock::setInstance(nullptr);
    }
    int var(const QString& name) { return ws.vars().append(makeVar(name, Slot_ModbusMaster)); }
    void deliver(const QString& name, const QString& text) {
        ws.DeliverSourceValue(ws.vars().FindPerem(name), name, text);
    }
    QString value(const QString& name) { return ws.vars().perem(ws.vars().FindPerem(name)).Value; }
    void run() {
        ws.startRunMode();
        ASSERT_TRUE(station->listening());
    }
    // connect(false) leaves data transfer stopped, so a test can send its own STARTDT.
    Iec104Peer& connect(bool start = true) {
        peers.push_back(std::make_unique<Iec104Peer>());
        Iec104Peer& p = *peers.back();
        EXPECT_TRUE(p.connectTo(quint16(ws.project().Iec104.Port)));
        if (start) {
            EXPECT_TRUE(p.startDt());
        }
        return p;
    }
    // Station interrogation: type 100, cause 6, common address 1, object address 0, qualifier 0x14
    // = 20.
    static QByteArray gi() { return hexBytes("64 01 06 00 01 00 00 00 00 14"); }
    // Type 100 with cause 10 is the interrogation's termination.
    static bool actterm(const PeerFrame& f) { return f.format == 'I' && f.type == 100 && f.cot == 10; }
    bool logged(const QString& part) const {
        for (const QString& l : logLines)
            if (l.contains(part)) return true;
        return false;
    }
};

TEST_F(Station, InterrogationIsConfirmedAnsweredWithoutTimeAndTerminated) {
    run();
    deliver("K1", "1");
    deliver("K2", "1");
    deliver("U1", "1.5");
    Iec104Peer& p = connect(false);
    // Data transfer and the interrogation in one segment.
    p.sendRaw(hexBytes("68 04 07 00 00 00 68 0E 00 00 00 00 64 01 06 00 01 00 00 00 00 14"));
    ASSERT_TRUE(p.waitFor([](const PeerFrame& f) { return f.type == 36; }));
    QStringList got;
    for (const PeerFrame* f : p.iframes())
        got << hexOf(f->raw);
    // The changes made before the connection wait for it as spontaneous
    // objects and follow the interrogation's answer.
    EXPECT_EQ(got.size(), 8);
    EXPECT_EQ(p.iframes()[5]->type, 30);
    // ACTCON (cause 7), K1 as type 1 value 01, K2 as type 3 value 02, U1 as type 13 holding 1.5,
    // then ACTTERM. N(S) steps 00, 02, 04, 06, 08, and N(R) 02 00 acknowledges the one I-frame
    // received.
    EXPECT_EQ(got.mid(0, 5).join(" | ").toStdString(),
              "68 0E 00 00 02 00 64 01 07 00 01 00 00 00 00 14 | "
              "68 0E 02 00 02 00 01 01 14 00 01 00 64 00 00 01 | "
              "68 0E 04 00 02 00 03 01 14 00 01 00 65 00 00 02 | "
              "68 12 06 00 02 00 0D 01 14 00 01 00 2C 01 00 00 00 C0 3F 00 | "
              "68 0E 08 00 02 00 64 01 0A 00 01 00 00 00 00 14");
}

TEST_F(Station, InterrogationGoesOnlyToTheSlotThatAsked) {
    run();
    Iec104Peer& first = connect();
    Iec104Peer& second = connect();
    second.sendI(gi());
    ASSERT_TRUE(second.waitFor(actterm));
    // Nothing changed and nobody else asked: the first hears nothing.
    ASSERT_TRUE(second.waitFor([](const PeerFrame&) { return false; }, 300) == false);
    EXPECT_TRUE(first.iframes().empty());
    // Before any change the signals are reported invalid.
    const auto objects = second.objects(1, 20);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(hexOf(objects[0].data), "80");
}

TEST_F(Station, InterrogationRefusals) {
    struct Case {
        const char* asdu;
        const char* answer;
    };
    // Negative answers set 0x40 on the cause: 47 is 7 + 0x40, 6D is 45 + 0x40, 6E is 46 + 0x40,
    // and 6C is 44 + 0x40. A deactivation gets cause 09.
    const Case cases[] = {
        {"64 01 06 00 01 00 00 00 00 15", "64 01 47 00 01 00 00 00 00 15"},       // group 1: negative ACTCON
        {"64 01 08 00 01 00 00 00 00 14", "64 01 09 00 01 00 00 00 00 14"},       // deactivation
        {"64 01 03 00 01 00 00 00 00 14", "64 01 6D 00 01 00 00 00 00 14"},       // unknown cause
        {"64 01 06 00 07 00 00 00 00 14", "64 01 6E 00 07 00 00 00 00 14"},       // other station
        {"15 01 06 00 01 00 00 00 00 00 00", "15 01 6C 00 01 00 00 00 00 00 00"}, // unsupported type
    };
    run();
    Iec104Peer& p = connect();
    for (const Case& c : cases) {
        // Searching from this index ignores the answers to earlier cases.
        const size_t from = p.frames.size();
        p.sendI(hexBytes(c.asdu));
        ASSERT_TRUE(p.waitFor([](const PeerFrame& f) { return f.format == 'I'; }, 3000, from)) << c.asdu;
        EXPECT_EQ(
            hexOf(p.frames[size_t(p.find([](const PeerFrame& f) { return f.format == 'I'; }, from))].asdu),
            c.answer);
    }
    // A short ASDU is refused without reading past its end.
    const size_t from = p.frames.size();
    p.sendI(hexBytes("2D 01 06 00 01 00 C8 00"));
    // The following interrogation still terminates, so the short ASDU left the connection usable.
    p.sendI(gi());
    ASSERT_TRUE(p.waitFor(actterm, 3000, from));
    EXPECT_EQ(p.iframes(45).size(), 0u);
}

TEST_F(Station, SpontaneousChangesCarryTimeAndGoOnceWithTheLatestValue) {
    // A fixed clock makes the time tag known: the same seven bytes as the ASDU test's time tag.
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 5, 17), QTime(13, 45, 12, 345)));
    Clock::setInstance(clock);
    run();
    Iec104Peer& a = connect();
    Iec104Peer& b = connect();
    deliver("K1", "1");
    ASSERT_TRUE(a.waitFor([](const PeerFrame& f) { return f.type == 30; }));
    EXPECT_EQ(hexOf(a.iframes(30)[0]->asdu), "1E 01 03 00 01 00 64 00 00 01 39 30 2D 0D 11 05 18");
    ASSERT_TRUE(b.waitFor([](const PeerFrame& f) { return f.type == 30; }));

    // Two changes before sending leave one type 36 ASDU with the latest value. 3.0f is 00 00 40
    // 40, while 2.0f, 00 00 00 40, is what the predicate looks for.
    deliver("U1", "2");
    deliver("U1", "3");
    ASSERT_TRUE(a.waitFor([](const PeerFrame& f) { return f.type == 36; }));
    ASSERT_FALSE(a.waitFor(
        [](const PeerFrame& f) {
            return f.type == 36 && f.objects[0].data[3] == 0x40 && f.objects[0].data[2] == 0;
        },
        300));
    ASSERT_EQ(a.iframes(36).size(), 1u);
    EXPECT_EQ(hexOf(a.iframes(36)[0]->asdu),
              "24 01 03 00 01 00 2C 01 00 00 00 40 40 00 39 30 2D 0D 11 05 18");

    ws.project().Iec104.SinglePointsWithoutTime = true;
    deliver("K1", "??");
    ASSERT_TRUE(a.waitFor([](const PeerFrame& f) { return f.type == 1; }));
    EXPECT_EQ(hexOf(a.iframes(1)[0]->asdu), "01 01 03 00 01 00 64 00 00 80");
}

TEST_F(Station, AnAsduHoldsOneTypeAndOneCause) {
    // Sixteen single points and a window of two: the interrogation's second
    // ASDU waits while the first point changes; the change may not travel
    // under the interrogation's type and cause, nor they under its.
    ws.project().Iec104.K = 2;
    ws.project().Slave.DiscreteInputs.clear();
    for (int i = 1; i <= 16; ++i) {
        var(QString("S%1").arg(i));
        ws.project().Slave.DiscreteInputs.push_back({QString("S%1").arg(i), {}, i, 0, 0, 0, 1});
    }
    run();
    Iec104Peer& p = connect();
    p.sendI(gi());
    ASSERT_TRUE(p.waitFor([](const PeerFrame& f) { return f.type == 1 && f.count == 15; }));
    ASSERT_FALSE(p.waitFor([](const PeerFrame& f) { return f.type == 1 && f.count == 1; }, 200));
    deliver("S1", "1");
    // With autoAck and w = 1 the peer acknowledges each I-frame, and sendS reopens the window.
    p.autoAck = true;
    p.w = 1;
    p.sendS();
    ASSERT_TRUE(p.waitFor(actterm));
    std::vector<QString> after;
    for (const PeerFrame* f : p.iframes())
        if (f->type != 100) after.push_back(QString("%1/%2/%3").arg(f->type).arg(f->cot).arg(f->count));
    // The spontaneous change (type 30, cause 3) travels in its own ASDU between the
    // interrogation's parts. U1 closes the answer as type 13.
    EXPECT_EQ(after, (std::vector<QString>{"1/20/15", "30/3/1", "1/20/1", "13/20/1"}));
    EXPECT_EQ(p.objects(30, 3)[0].ioa, 1u);
    EXPECT_EQ(p.objects(1, 20).back().ioa, 16u);
}

TEST_F(Station, CommandsAreConfirmedBufferedAndWrittenOldestFirst) {
    struct Case {
        const char* asdu;
        const char* answer;
    };
    const Case answers[] = {
        {"2D 01 06 00 01 00 C8 00 00 81", "2D 01 07 00 01 00 C8 00 00 81"}, // select: confirmed only
        {"2D 01 06 00 01 00 CA 00 00 81", "2D 01 6F 00 01 00 CA 00 00 81"}, // unknown object
        {"2D 01 08 00 01 00 C8 00 00 01", "2D 01 09 00 01 00 C8 00 00 01"}, // deactivation
        {"2D 01 14 00 01 00 C8 00 00 01", "2D 01 6D 00 01 00 C8 00 00 01"}, // not an activation
        {"2E 01 06 00 01 00 C9 00 00 03", "2E 01 6D 00 01 00 C9 00 00 03"}, // double state 3
    };
    run();
    deliver("K1", "0");
    Iec104Peer& p = connect();
    for (const Case& c : answers) {
        const size_t from = p.frames.size();
        p.sendI(hexBytes(c.asdu));
        ASSERT_TRUE(p.waitFor([](const PeerFrame& f) { return f.type == 45 || f.type == 46; }, 3000, from));
        EXPECT_EQ(hexOf(p.frames[size_t(p.find(
                                     [](const PeerFrame& f) { return f.type == 45 || f.type == 46; }, from))]
                            .asdu),
                  c.answer);
    }
    // None of these commands wrote a value or a journal line.
    EXPECT_EQ(value("K1"), "0");
    EXPECT_TRUE(journal.lines.isEmpty());

    // Off, on, then a double "on" for K2, and a fourth that finds the buffer full.
    const size_t from = p.frames.size();
    // In one segment, so no 200 ms tick runs the buffer between them.
    QByteArray burst;
    // Three commands fit the buffer; the fourth is refused with cause 47 (0x07 + 0x40), and only
    // three terminations follow.
    for (const char* c : {"2D 01 06 00 01 00 C8 00 00 00", "2D 01 06 00 01 00 C8 00 00 01",
                          "2E 01 06 00 01 00 C9 00 00 02", "2D 01 06 00 01 00 C8 00 00 00"})
        burst += p.nextI(hexBytes(c));
    p.sendRaw(burst);
    auto terminations = [&] {
        int n = 0;
        for (size_t i = from; i < p.frames.size(); ++i)
            if (p.frames[i].cot == 10) ++n;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return terminations() == 3; }));
    QStringList confirmations;
    for (size_t i = from; i < p.frames.size(); ++i)
        if (p.frames[i].format == 'I' && p.frames[i].cot != 10 &&
            (p.frames[i].type == 45 || p.frames[i].type == 46))
            confirmations << hexOf(p.frames[i].asdu);
    EXPECT_EQ(confirmations, (QStringList{"2D 01 07 00 01 00 C8 00 00 00", "2D 01 07 00 01 00 C8 00 00 01",
                                          "2E 01 07 00 01 00 C9 00 00 02", "2D 01 47 00 01 00 C8 00 00 00"}));
    // Oldest first: K1 off, then on, so K1 ends at 1.
    EXPECT_EQ(value("K1"), "1");
    EXPECT_EQ(value("K2"), "1");
    EXPECT_EQ(journal.lines,
              (QStringList{"K1: Команда Отключить", "K1: Команда Включить", "K2: Команда Включить"}));
    // The termination follows the write and repeats the command.
    EXPECT_EQ(hexOf(p.frames[size_t(p.find([](const PeerFrame& f) { return f.cot == 10; }, from))].asdu),
              "2D 01 0A 00 01 00 C8 00 00 00");
}

TEST_F(Station, SilentPeerIsTestedAfterT3AndDroppedAfterT1) {
    // Shortened timeouts let TESTFR and the drop happen within the test's waits.
    station->setTimeouts(300, 100, 150);
    run();
    Iec104Peer& p = connect();
    p.answerTestfr = false;
    ASSERT_TRUE(p.waitFor([](const PeerFrame& f) { return f.format == 'U' && f.function == 0x43; }));
    ASSERT_TRUE(waitUntil([&] { return p.closed(); }));
    EXPECT_TRUE(waitUntil([&] { return station->connectedCount() == 0; }));
    EXPECT_TRUE(station->messages().contains("Нет ответа на TESTFR"));
}

TEST_F(Station, SequenceBreakFromThePeerClosesTheConnection) {
    run();
    Iec104Peer& p = connect();
    // The extra arguments send N(S) 1 and N(R) 0.
    p.sendI(hexBytes("2D 01 06 00 01 00 C8 00 00 01"), 1, 0); // N(S) 1 where 0 is due
    ASSERT_TRUE(waitUntil([&] { return p.closed(); }));
    EXPECT_TRUE(logged("Нарушена последовательность APDU_I"));
    ASSERT_TRUE(waitUntil([&] { return station->connectedCount() == 0; }));
    // Nothing was buffered: the slot's command never runs.
    ASSERT_FALSE(waitUntil([&] { return value("K1") == "1"; }, 400));
}

TEST_F(Station, FifteenthConnectionIsClosedAtOnce) {
    run();
    // Fourteen slots are filled; the fifteenth TCP connection is accepted, then closed.
    for (int i = 0; i < 14; ++i)
        connect(false);
    ASSERT_TRUE(waitUntil([&] { return station->connectedCount() == 14; }));
    Iec104Peer extra;
    bool wasConnected = false;
    QObject::connect(&extra.socket, &QTcpSocket::connected, [&] { wasConnected = true; });
    extra.socket.connectToHost(QHostAddress::LocalHost, quint16(ws.project().Iec104.Port));
    ASSERT_TRUE(waitUntil([&] { return wasConnected && extra.closed(); }));
    EXPECT_TRUE(logged("заняты все 14 соединений"));
    // A freed slot takes the next one.
    peers.front()->socket.abort();
    ASSERT_TRUE(waitUntil([&] { return station->connectedCount() == 13; }));
    Iec104Peer next;
    ASSERT_TRUE(next.connectTo(quint16(ws.project().Iec104.Port)));
    EXPECT_TRUE(next.startDt());
}

TEST_F(Station, LaterStartsBeginWithTheVariablesValues) {
    run();
    deliver("K1", "1");
    deliver("U1", "x");
    ws.closing = true;
    ws.returnToEditMode();
    ws.closing = false;
    EXPECT_FALSE(station->listening());
    // Leaving run mode unlinks each variable from its IEC signal.
    EXPECT_EQ(ws.vars().perem(ws.vars().FindPerem(QStringLiteral("K1"))).Signal, nullptr);
    run();
    Iec104Peer& p = connect();
    p.sendI(gi());
    ASSERT_TRUE(p.waitFor(actterm));
    // The next run starts from the variables' values: K1 1 gives 01, and U1 "x" is not a number,
    // so it is sent invalid as value 0 with quality 80.
    EXPECT_EQ(hexOf(p.objects(1, 20)[0].data), "01");
    EXPECT_EQ(hexOf(p.objects(13, 20)[0].data), "00 00 00 00 80");
}

} // namespace
