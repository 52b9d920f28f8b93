// The Modbus TCP slave against libmodbus as the master, and raw sockets for
// what libmodbus would never send. The slave runs inside a real workstation
// started into run mode.
#include "common/clock.h"
#include "core/engine_recorder.h"
#include "slaves/modbusslaveservice.h"
#include "support/modbuspeer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kordan;
using namespace kordan::test;

namespace {

QByteArray hex(const char* s) {
    return QByteArray::fromHex(QByteArray(s).replace(' ', ""));
}

// Serves Qt events until pred holds (at most ms); returns whether it held.
template <class P> bool waitFor(P pred, int ms = 3000) {
    // A 1 ms timer polls the predicate while the loop runs; it is also checked before exec, so an
    // already true condition never enters the loop, and once more at the end, so a timeout yields
    // false. A predicate with side effects, as in the burst test, acts on every poll.
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred() || clock.elapsed() > ms) loop.quit();
    });
    poll.start(1);
    if (!pred()) loop.exec();
    return pred();
}

int freePort() {
    // Port 0 lets the system choose a free port; the server closes when s leaves scope, leaving
    // the number for the slave.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

constexpr int kUnit = 17;

class TcpSlave : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        rec.attachTo(ws);
        ws.setLog([this](const QString& l) { logLines << l; });
        ModbusSlaveConfig& cfg = ws.project().Slave;
        // 0x100 + 17 = 273, which the slave answers as unit 17.
        cfg.Address = 0x100 + kUnit; // only the low 8 bits count
        cfg.TcpOn = true;
        cfg.TcpPort = freePort();
    }
    void TearDown() override {
        ws.closing = true;
        ws.returnToEditMode();
        // Resets the clock instance the idle-client test replaces with a fixed clock.
        Clock::setInstance(nullptr);
    }
    // A variable of the Modbus master, so a write to it shows as a queued device write.
    int var(const QString& name) { return ws.vars().append(makeVar(name, Slot_ModbusMaster)); }
    // Adds a master variable and a register row for it; each test adds its rows before
    // startRunMode.
    void reg(const QString& name, int addr, int format) {
        var(name);
        ws.project().Slave.Registers.push_back({name, {}, addr, 0, 0, format, 1});
    }
    void coil(const QString& name, int addr) {
        var(name);
        ws.project().Slave.Coils.push_back({name, {}, addr, 0, 0, 0, 1});
    }
    void deliver(const QString& name, const QString& text) {
        // Hands the text to the named variable as a value from its source, which the slave then
        // serves.
        ws.DeliverSourceValue(ws.vars().FindPerem(name), name, text);
    }
    QString value(const QString& name) { return ws.vars().perem(ws.vars().FindPerem(name)).Value; }
    int port() { return ws.project().Slave.TcpPort; }
    // True when any log line so far contains the text.
    bool logged(const QString& part) const {
        for (const QString& l : logLines)
            if (l.contains(part)) return true;
        return false;
    }

    struct AppFirst {
        // Declared first, so ensureApp runs before the workstation is constructed.
        AppFirst() { ensureApp(); }
    } appFirst;
    Workstation ws;
    Recorder rec;
    // The service is given ws, so it is declared after it.
    ModbusSlaveService slave{ws};
    QStringList logLines;
};

} // namespace

TEST_F(TcpSlave, ReadsServeEveryRegisterFormatAndPackedBits) {
    reg("U16", 0, 0);
    reg("I16", 1, 1);
    reg("U32", 2, 2);
    reg("I32", 4, 3);
    reg("O16", 6, 4);
    reg("Real", 7, 5);
    reg("Swapped", 9, 6);
    for (int i = 0; i < 9; ++i)
        coil(QStringLiteral("C%1").arg(i), i);
    ws.startRunMode();
    ASSERT_TRUE(slave.listening());
    // C2 and C7 get "1" and "-1" and read back set like C0 and C8 with "True", so those texts
    // count as on.
    for (auto [n, t] : {std::pair{"U16", "1234"},
                        {"I16", "-2"},
                        {"U32", "70000"},
                        {"I32", "-70000"},
                        {"O16", "-1"},
                        {"Real", "100"},
                        {"Swapped", "100"},
                        {"C0", "True"},
                        {"C2", "1"},
                        {"C7", "-1"},
                        {"C8", "True"}})
        deliver(n, t);

    TcpMaster m(port(), kUnit);
    ASSERT_TRUE(m.connect());
    uint16_t regs[11] = {};
    ASSERT_EQ(whilePeer([&] { return modbus_read_registers(m.ctx, 0, 11, regs); }), 11);
    // 1234 = 0x04D2; -2 = FFFE; 70000 = 0x00011170 and -70000 = 0xFFFEEE90, each low word first;
    // O16 serves -1 + 32768 = 0x7FFF; Real is 0000 42C8 and Swapped C842 0000.
    const uint16_t expected[11] = {0x04D2, 0xFFFE, 0x1170, 0x0001, 0xEE90, 0xFFFE,
                                   0x7FFF, 0x0000, 0x42C8, 0xC842, 0x0000};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(regs[i], expected[i]) << "register " << i;
    // Input registers come from the same image: register 8, Real's high word, reads 42C8.
    ASSERT_EQ(whilePeer([&] { return modbus_read_input_registers(m.ctx, 7, 2, regs); }), 2);
    EXPECT_EQ(regs[1], 0x42C8);

    // 8 coils come in one data byte, 9 in two.
    for (auto [n, answer] : {std::pair{8, "11 01 01 85"}, {9, "11 01 02 85 01"}}) {
        // libmodbus adds the MBAP header; 8 or 9 coils from address 0, where C0, C2, C7 and C8 are
        // set.
        const uint8_t req[] = {kUnit, 0x01, 0x00, 0x00, 0x00, uint8_t(n)};
        uint8_t rsp[MODBUS_TCP_MAX_ADU_LENGTH];
        const int len = whilePeer([&] {
            if (modbus_send_raw_request(m.ctx, req, sizeof req) < 0) return -1;
            return modbus_receive_confirmation(m.ctx, rsp);
        });
        ASSERT_GT(len, 6);
        // The first 6 reply bytes are transaction, protocol and length, so the comparison starts
        // at the unit byte 11.
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(rsp) + 6, len - 6), hex(answer)) << n;
    }
}

TEST_F(TcpSlave, WritesReachVariablesByTheirPath) {
    reg("Real", 100, 5);
    reg("U16", 16, 0);
    reg("O16", 16, 4);
    coil("K", 3);
    ws.startRunMode();
    // Cleared after the start so only calls caused by the requests below are recorded.
    rec.calls.clear();

    TcpMaster m(port(), kUnit);
    ASSERT_TRUE(m.connect());
    const uint16_t words[2] = {0x0000, 0x42C8};
    // Low word 0000 then high word 42C8 make 100.0 for Real's format 5.
    EXPECT_EQ(whilePeer([&] { return modbus_write_registers(m.ctx, 100, 2, words); }), 2);
    EXPECT_EQ(value("Real"), "100");
    // 0xFFFE reaches U16 as 65534 by Deliver and O16 as 32766 by Write; with Real 1, U16 2, O16 3
    // and K 4, only 1, 3 and 4 appear as device writes below.
    EXPECT_EQ(whilePeer([&] { return modbus_write_register(m.ctx, 16, 0xFFFE); }), 1);
    EXPECT_EQ(value("U16"), "65534");
    EXPECT_EQ(value("O16"), "32766");
    EXPECT_EQ(whilePeer([&] { return modbus_write_bit(m.ctx, 3, 1); }), 1);
    EXPECT_EQ(value("K"), "True");
    // Only the writes go on to the variables' source; the delivered value does not.
    EXPECT_EQ(rec.only("modbus"), (QStringList{"modbus 1 100", "modbus 3 32766", "modbus 4 True"}));

    // The standard exceptions come back to the master.
    uint16_t regs[2];
    // Two registers from 65535 pass the last address, so the slave answers exception 02, which
    // libmodbus reports as errno EMBXILADD.
    EXPECT_EQ(whilePeer([&] { return modbus_read_registers(m.ctx, 65535, 2, regs) < 0 ? errno : 0; }),
              EMBXILADD);
    // 12 34 is neither FF00 nor 0000.
    const uint8_t badCoil[] = {kUnit, 0x05, 0x00, 0x03, 0x12, 0x34};
    uint8_t rsp[MODBUS_TCP_MAX_ADU_LENGTH];
    const int len = whilePeer([&] {
        if (modbus_send_raw_request(m.ctx, badCoil, sizeof badCoil) < 0) return -1;
        return modbus_receive_confirmation(m.ctx, rsp);
    });
    // Nine bytes: the 7-byte header and 85 03; from offset 4 come length 00 03, unit 11, function
    // 85 and exception 03.
    ASSERT_EQ(len, 9);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(rsp) + 4, 5), hex("00 03 11 85 03"));
    // The rejected value leaves K as the earlier write set it.
    EXPECT_EQ(value("K"), "True");
}

TEST_F(TcpSlave, StreamFramedByHeaderLength) {
    reg("U16", 0, 0);
    reg("I16", 1, 1);
    ws.startRunMode();
    deliver("U16", "1234");
    deliver("I16", "-2");

    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port()));
    // waitFor keeps Qt events running while the connection is made.
    ASSERT_TRUE(waitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    QByteArray got;
    // Bytes are gathered as they arrive, so replies may come in any number of reads.
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { got += s.readAll(); });

    // Two requests in one segment, a request for another unit between them.
    s.write(hex("00 01 00 00 00 06 11 03 00 00 00 01"
                "00 07 00 00 00 06 05 03 00 00 00 01"
                "00 02 00 00 00 06 11 03 00 01 00 01"));
    // Each reply is 7 header bytes plus 03 02 and one register, 11 bytes, so 22 means both; the
    // unit 05 request, transaction 7, gets none, and the answers keep request order.
    ASSERT_TRUE(waitFor([&] { return got.size() >= 22; }));
    EXPECT_EQ(got, hex("00 01 00 00 00 05 11 03 02 04 D2 00 02 00 00 00 05 11 03 02 FF FE"));

    // A request split over two segments waits for its rest.
    got.clear();
    // Five bytes stop inside the header; flush pushes them out before the rest is written.
    s.write(hex("00 03 00 00 00"));
    s.flush();
    s.write(hex("06 11 03 00 00 00 01"));
    ASSERT_TRUE(waitFor([&] { return got.size() >= 11; }));
    EXPECT_EQ(got, hex("00 03 00 00 00 05 11 03 02 04 D2"));

    // A header that cannot be Modbus ends the connection.
    s.write(hex("00 04 00 01 00 06 11 03 00 00 00 01"));
    // Protocol id 00 01 makes the slave log the reason and close the connection.
    EXPECT_TRUE(waitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(logged("protocol id 1 is not Modbus, connection closed"));
}

TEST_F(TcpSlave, ABurstOfPipelinedRequestsIsAnsweredWholeAndInOrder) {
    reg("U16", 0, 0);
    ws.startRunMode();
    deliver("U16", "1234");

    // A client that reads nothing until all its requests are out: the slave
    // takes many requests in one read and answers them in one write, which
    // must keep every reply whole and in the order of the requests.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    // A 4096-byte receive buffer fills long before 4000 replies of 259 bytes are read, so the
    // slave's answers back up behind it.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // The socket is non-blocking: connect, send and recv return at once, so all the work happens
    // inside waitFor's polls.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    constexpr int kRequests = 4000;
    QByteArray requests;
    // Each request: transaction t in two bytes, protocol 0, length 6, unit 11, read of 0x7D = 125
    // registers from 0; 4000 fits a 16-bit transaction id.
    for (int t = 0; t < kRequests; ++t)
        requests += QByteArray(1, char(t >> 8)) + char(t & 0xFF) + hex("00 00 00 06 11 03 00 00 00 7D");
    qsizetype sent = 0;
    QByteArray got;
    const bool done = waitFor(
        [&] {
            // While requests remain, each poll sends what the socket takes and returns false, so
            // events run between polls and the slave can read and answer; MSG_NOSIGNAL keeps a
            // closed peer from raising SIGPIPE.
            if (sent < requests.size()) {
                const ssize_t n =
                    ::send(fd, requests.constData() + sent, size_t(requests.size() - sent), MSG_NOSIGNAL);
                if (n > 0) sent += n;
                return false;
            }
            char buf[65536];
            ssize_t n;
            // recv returns -1 once nothing is waiting on the non-blocking socket, ending this
            // poll's read.
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
                got.append(buf, n);
            // A reply is 7 header bytes + function + byte count + 125 × 2 data bytes = 259.
            return got.size() >= kRequests * 259;
        },
        10000);
    ::close(fd);
    ASSERT_TRUE(done) << got.size();
    ASSERT_EQ(got.size(), kRequests * 259);
    // Every reply after its transaction id must equal this: length 0x00FD = 253, unit 11, function
    // 03, byte count 0xFA = 250, then 04D2 for register 0 and zeros.
    const QByteArray body = got.mid(2, 257);
    EXPECT_EQ(body.left(11), hex("00 00 00 FD 11 03 FA 04 D2 00 00"));
    for (int t = 0; t < kRequests; ++t) {
        const QByteArray reply = got.mid(t * 259, 259);
        // The transaction id, high byte first, must equal the reply's position, proving request
        // order is kept.
        ASSERT_EQ(int(uint8_t(reply[0])) << 8 | int(uint8_t(reply[1])), t);
        ASSERT_EQ(reply.mid(2), body) << "reply " << t;
    }
}

TEST_F(TcpSlave, OnlyAllowedAddressesConnect) {
    reg("U16", 0, 0);
    ws.project().Slave.AllowedOnly = true;
    ws.project().Slave.AllowedAddresses = {{"127.0.0.1", "local"}};
    ws.startRunMode();

    QTcpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress(QStringLiteral("127.0.0.2"))));
    other.connectToHost(QHostAddress::LocalHost, quint16(port()));
    EXPECT_TRUE(waitFor([&] { return logged("127.0.0.2"); }));
    EXPECT_TRUE(waitFor([&] { return other.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(logged("refused"));

    TcpMaster m(port(), kUnit);
    ASSERT_TRUE(m.connect());
    // r starts at 1, so reading 0 shows the read was really served.
    uint16_t r = 1;
    EXPECT_EQ(whilePeer([&] { return modbus_read_registers(m.ctx, 0, 1, &r); }), 1);
    EXPECT_EQ(r, 0);
}

TEST_F(TcpSlave, IdleClientClosedWhenAnotherConnects) {
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    // A fixed clock lets the idle time be advanced without waiting.
    Clock::setInstance(clock);
    QString clients;
    // Captures the client count text; reset at the end because it refers to a local.
    slave.onStatus = [&](const QString& c, const QString&) { clients = c; };
    ws.startRunMode();
    QTcpSocket a;
    a.connectToHost(QHostAddress::LocalHost, quint16(port()));
    ASSERT_TRUE(waitFor([&] { return slave.clientCount() == 1; }));
    EXPECT_TRUE(waitFor([&] { return clients == "Kol_S_DEV=1"; }));
    // An hour and one minute: the whole idle time counts, not its minutes part.
    clock->advanceMs((60 + 1) * 60 * 1000);
    QTcpSocket b;
    // The new connection makes the slave close the idle client a, so the count stays at 1.
    b.connectToHost(QHostAddress::LocalHost, quint16(port()));
    EXPECT_TRUE(waitFor([&] { return a.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(slave.clientCount(), 1);
    slave.onStatus = nullptr;
}

TEST_F(TcpSlave, PortOutOfRangeLeavesServerOffAndStopCloses) {
    // 66000 is above 65535, so no server starts and the reason is logged.
    ws.project().Slave.TcpPort = 66000;
    ws.startRunMode();
    EXPECT_FALSE(slave.listening());
    EXPECT_TRUE(logged("TCP port 66000 is outside 1..65535"));
    // Back to edit mode before starting again on a free port.
    ws.returnToEditMode();

    ws.project().Slave.TcpPort = freePort();
    ws.startRunMode();
    ASSERT_TRUE(slave.listening());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port()));
    ASSERT_TRUE(waitFor([&] { return slave.clientCount() == 1; }));
    // Leaving run mode stops the server and closes the connected client.
    ws.returnToEditMode();
    EXPECT_FALSE(slave.listening());
    // Our own stop closes the client; it is not reported as the client's going.
    EXPECT_FALSE(logged("disconnected"));
    EXPECT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    // The slave's TCP timer stops along with the server.
    EXPECT_FALSE(ws.Timer_ModBus_TCP.isActive());
}
