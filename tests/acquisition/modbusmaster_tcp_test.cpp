// The Modbus master over TCP against libmodbus on 127.0.0.1, and against a
// raw peer for replies no proper server sends.
#include "acquisition/masterfixture.h"
#include "support/modbusserver.h"

#include <QElapsedTimer>

using namespace kordan;
using namespace kordan::test;

namespace {

class MasterTcp : public MasterFixture {
protected:
    // Each test gets its own libmodbus TCP server, reached through server.port().
    ModbusServerPeer server;
};

// Turns spaced hex text into raw bytes; an empty text gives the silent reply.
std::string bytes(const char* hexText) {
    const QByteArray b = QByteArray::fromHex(QByteArray(hexText).replace(' ', ""));
    return b.toStdString();
}

} // namespace

TEST_F(MasterTcp, ReadsEveryTypeAndFormatIntoBoundVariables) {
    server.with([](modbus_mapping_t* m) {
        const uint16_t regs[] = {0x0000, 0x3FC0, 0,      0,      0,      0,      0,      0, 0,
                                 0,      0xFFFF, 0xFFFF, 0x0002, 0x0001, 0xFFFE, 0xFFFF, 0};
        std::copy(std::begin(regs), std::end(regs), m->tab_registers);
        // Index 19 is register 400020, which the type 5 group B reads.
        m->tab_registers[19] = 5;
        m->tab_input_registers[0] = 7;
        m->tab_bits[1] = 1;
        m->tab_input_bits[0] = 1;
        return 0;
    });
    TModBus_dev& d = tcpDevice("D", server.port());
    group(d, "REG1", 4, 1, 2, MbFmt_Float32);
    group(d, "U", 4, 11, 1, MbFmt_UInt16);
    group(d, "I", 4, 12, 1, MbFmt_Int16);
    group(d, "UL", 4, 13, 2, MbFmt_UInt32);
    group(d, "IL", 4, 15, 2, MbFmt_Int32);
    group(d, "O", 4, 17, 1, MbFmt_Offset16);
    group(d, "IN", 3, 1, 1);
    group(d, "C", 0, 1, 3);
    group(d, "DI", 1, 1, 2);
    group(d, "B", 5, 20, 1);
    // UL gets 65538 from words 2 and 1, since 1*65536+2 = 65538, so the lower address holds the
    // low word; O reads 0 as -32768; Alarm is 0 because the server answers.
    const struct {
        const char* item;
        const char* expected;
    } cases[] = {
        {"Alarm", "0"},
        {"REG1_400001_400002", "1.5"},
        {"U_400011", "65535"},
        {"I_400012", "-1"},
        {"UL_400013_400014", "65538"},
        {"IL_400015_400016", "-2"},
        {"O_400017", "-32768"},
        {"IN_300001", "7"},
        {"C_00001", "0"},
        {"C_00002", "1"},
        {"DI_100001", "1"},
        {"DI_100002", "0"},
        {"B_000020", "1"},
    };
    std::vector<int> vars;
    for (const auto& c : cases)
        vars.push_back(var(c.item, "D", c.item));
    // Names only the second register of the two-register float group, so it stays unbound: MB_Item
    // is 0 and the value is empty.
    const int unbound = var("even", "D", "REG1_400002");
    ws.startRunMode();
    for (size_t k = 0; k < vars.size(); ++k)
        EXPECT_TRUE(waitValue(vars[k], cases[k].expected))
            << cases[k].item << " = " << value(vars[k]).toStdString();
    EXPECT_EQ(ws.vars().perem(unbound).MB_Item, 0);
    EXPECT_EQ(value(unbound), "");
    // All of a device's groups are polled by one thread.
    EXPECT_EQ(master.threadCount(), 1);
}

TEST_F(MasterTcp, WritesEveryTypeAndFormat) {
    TModBus_dev& d = tcpDevice("D", server.port());
    // A true write to the type 5 group B puts this value, 258, into its register; the coil still
    // gets 1.
    d.TrueValue = 258;
    group(d, "C", 0, 1, 1);
    group(d, "U", 4, 11, 1, MbFmt_UInt16);
    group(d, "I", 3, 12, 1, MbFmt_Int16);
    group(d, "UL", 4, 13, 2, MbFmt_UInt32);
    group(d, "IL", 4, 15, 2, MbFmt_Int32);
    group(d, "O", 4, 17, 1, MbFmt_Offset16);
    group(d, "F", 4, 19, 2, MbFmt_Float32);
    group(d, "B", 5, 21, 1);
    var("coil", "D", "C_00001");
    var("u", "D", "U_400011");
    var("i", "D", "I_300012");
    var("ul", "D", "UL_400013_400014");
    var("il", "D", "IL_400015_400016");
    var("o", "D", "O_400017");
    var("f", "D", "F_400019_400020");
    var("b", "D", "B_000021");
    ws.startRunMode();
    auto reg = [&](int a) {
        return server.with([a](modbus_mapping_t* m) { return int(m->tab_registers[a]); });
    };
    auto coil = [&] { return server.with([](modbus_mapping_t* m) { return int(m->tab_bits[0]); }); };

    ws.WriteValue("coil", "True");
    EXPECT_TRUE(waitUntil([&] { return coil() == 1; }));
    // The text "2" does not set the coil, which goes back to 0.
    ws.WriteValue("coil", "2");
    EXPECT_TRUE(waitUntil([&] { return coil() == 0; }));

    ws.WriteValue("u", "258");
    ws.WriteValue("i", "-2"); // function 16, though the group reads input registers
    ws.WriteValue("ul", "65538");
    ws.WriteValue("il", "-2");
    ws.WriteValue("o", "-32768");
    ws.WriteValue("f", "1.5");
    ws.WriteValue("b", "True");
    // Indexes 10 to 20 hold u 258, i -2 as 0xFFFE, ul 65538 as 2 then 1, il -2 as 0xFFFE then
    // 0xFFFF, o -32768 stored as 0, untouched register 400018 as 0, f 1.5 as 0 then 0x3FC0, and b
    // true as TrueValue 258.
    const std::vector<int> expected{258, 0xFFFE, 2, 1, 0xFFFE, 0xFFFF, 0, 0, 0, 0x3FC0, 258};
    auto written = [&] {
        std::vector<int> r;
        for (int a = 10; a <= 20; ++a)
            r.push_back(reg(a));
        return r;
    };
    // The final check repeats the comparison so that a mismatch prints both vectors.
    EXPECT_TRUE(waitUntil([&] { return written() == expected; }));
    EXPECT_EQ(written(), expected);
}

TEST_F(MasterTcp, BadWriteTextsAndRangesSendNothing) {
    TModBus_dev& d = tcpDevice("D", server.port());
    group(d, "U", 4, 1, 1, MbFmt_UInt16);
    const int u = var("u", "D", "U_400001");
    server.with([](modbus_mapping_t* m) { return m->tab_registers[0] = 9; });
    ws.startRunMode();
    ASSERT_TRUE(waitValue(u, "9"));
    master.QueueModbusWrite(u, "abc");
    master.QueueModbusWrite(u, "70000");
    master.QueueModbusWrite(u, "??");
    EXPECT_EQ(master.stackSize(), 0);
    EXPECT_TRUE(logLines.contains("Modbus master: u: \"abc\" is not a number, nothing written"));
    EXPECT_TRUE(logLines.contains("Modbus master: u: 70000 is outside 0..65535, nothing written"));
    EXPECT_EQ(server.with([](modbus_mapping_t* m) { return int(m->tab_registers[0]); }), 9);
}

TEST_F(MasterTcp, QueuedWritesAllLandAndTheLastOfARegisterWins) {
    TModBus_dev& d = tcpDevice("D", server.port());
    group(d, "U", 4, 1, 5, MbFmt_UInt16);
    std::vector<int> v;
    for (int k = 1; k <= 5; ++k)
        v.push_back(var(QString("u%1").arg(k), "D", QString("U_40000%1").arg(k)));
    ws.startRunMode();
    for (int k = 0; k < 5; ++k)
        ws.WriteValue(QString("u%1").arg(k + 1), QString::number(100 + k));
    for (int k = 0; k < 5; ++k)
        ws.WriteValue("u1", QString::number(200 + k));
    auto reg = [&](int a) {
        return server.with([a](modbus_mapping_t* m) { return int(m->tab_registers[a]); });
    };
    // All five distinct writes land, and of the five writes to u1 the last one, 204, is what the
    // register and then the variable end with.
    EXPECT_TRUE(waitUntil([&] { return reg(4) == 104 && reg(1) == 101 && reg(0) == 204; }))
        << reg(0) << " " << reg(1) << " " << reg(4);
    EXPECT_TRUE(waitValue(v[0], "204"));
}

TEST_F(MasterTcp, ExceptionReplyMarksTheGroupBadWithItsNumber) {
    TModBus_dev& d = tcpDevice("D", server.port());
    group(d, "X", 4, 3000, 2); // beyond the server's map
    group(d, "U", 4, 1, 1);
    const int x = var("x", "D", "X_403000");
    const int u = var("u", "D", "U_400001");
    const int link = var("link", "D", "Alarm");
    ws.startRunMode();
    EXPECT_TRUE(waitValue(x, "??"));
    EXPECT_TRUE(waitValue(u, "0"));
    EXPECT_EQ(value(link), "0");
    const int row = ws.vars().perem(x).MB_Item;
    // 131 is also the number the RTU exception case expects; the row is marked bad and counted as
    // an exception.
    EXPECT_EQ(master.rowError(row), 131);
    EXPECT_TRUE(master.rows().indent(row).bad);
    EXPECT_GE(master.stats(1).exceptions, 1);
}

TEST_F(MasterTcp, TwoDevicesOnOneAddressGetTwoThreads) {
    server.with([](modbus_mapping_t* m) { return m->tab_registers[0] = 11; });
    group(tcpDevice("A", server.port()), "R", 4, 1, 1);
    group(tcpDevice("B", server.port()), "R", 4, 1, 1);
    const int a = var("a", "A", "R_400001");
    const int b = var("b", "B", "R_400001");
    ws.startRunMode();
    // Two RTU devices on one port share a thread, but two TCP devices on one address and port get
    // a thread each.
    EXPECT_EQ(master.threadCount(), 2);
    EXPECT_TRUE(waitValue(a, "11"));
    EXPECT_TRUE(waitValue(b, "11"));
}

TEST_F(MasterTcp, UnitAbove255IsNotPolled) {
    // Unit 257 lies outside 0..255, so no thread is started and only the log line is left.
    group(tcpDevice("Big", server.port(), 257), "R", 4, 1, 1);
    ws.startRunMode();
    EXPECT_EQ(master.threadCount(), 0);
    EXPECT_TRUE(logLines.contains("Modbus master: Big: unit address 257 is outside 0..255, not polled"));
}

TEST_F(MasterTcp, SilenceMeansNoLinkAndUnknownValues) {
    // Accepts connections but never sends a reply.
    RawPeer silent([](const std::string&) { return std::string(); });
    group(tcpDevice("D", silent.port()), "R", 4, 1, 1);
    const int r = var("r", "D", "R_400001");
    const int link = var("link", "D", "Alarm");
    cfg().SaveExchange = true;
    ws.startRunMode();
    EXPECT_TRUE(waitValue(link, "1"));
    EXPECT_EQ(value(r), "??");
    // exchangeLog decodes the file from CP1251, so the Russian text can be matched.
    EXPECT_TRUE(exchangeLog().contains(" Нет соединения "));
}

TEST_F(MasterTcp, ThreeBytesAreLoggedTwiceAsIncompleteAndCountAsNoAnswer) {
    // Three bytes, fewer than a Modbus TCP header; the master logs them as incomplete twice and
    // then treats the exchange as no answer.
    RawPeer shorty([](const std::string&) { return bytes("00 01 00"); });
    group(tcpDevice("D", shorty.port()), "R", 4, 1, 1);
    const int r = var("r", "D", "R_400001");
    const int link = var("link", "D", "Alarm");
    cfg().SaveExchange = true;
    ws.startRunMode();
    EXPECT_TRUE(waitValue(link, "1"));
    EXPECT_EQ(value(r), "??");
    const QString log = exchangeLog();
    EXPECT_TRUE(log.contains(" принят неполный пакет 00 01 00 ")) << log.toStdString();
    EXPECT_TRUE(log.contains(" опять принят неполный пакет ")) << log.toStdString();
}

TEST_F(MasterTcp, ForeignTransactionIsNotTaken) {
    // A well-formed reply with another transaction number: a late or foreign answer.
    RawPeer foreign([](const std::string& req) {
        std::string out = bytes("00 00 00 00 00 05 01 03 02 00 2A");
        // Byte 1 is the low byte of the transaction number; adding one makes the reply belong to a
        // different request.
        if (req.size() > 1) out[1] = char(req[1] + 1);
        return out;
    });
    group(tcpDevice("D", foreign.port()), "R", 4, 1, 1);
    const int r = var("r", "D", "R_400001");
    ws.startRunMode();
    // Two requests show that the first reply was not taken and polling went on; the value then
    // settles to unknown.
    EXPECT_TRUE(waitUntil([&] { return foreign.requests() >= 2; }));
    EXPECT_TRUE(waitValue(r, "??"));
}

TEST_F(MasterTcp, StopInterruptsALongWait) {
    RawPeer silent([](const std::string&) { return std::string(); });
    group(tcpDevice("D", silent.port()), "R", 4, 1, 1);
    var("r", "D", "R_400001");
    // A 30 s time-out that the stop must not wait out.
    cfg().ResponseTimeout = 30000;
    ws.startRunMode();
    ASSERT_TRUE(waitUntil([&] { return silent.requests() >= 1; }));
    QElapsedTimer clock;
    clock.start();
    ws.closing = true;
    ws.returnToEditMode();
    EXPECT_LT(clock.elapsed(), 5000); // not the 30 s of the response time-out
    // After the stop no thread is left and polling is off.
    EXPECT_EQ(master.threadCount(), 0);
    EXPECT_FALSE(master.polling());
}

TEST_F(MasterTcp, RetriesUpToRPlusOneAttempts) {
    RawPeer silent([](const std::string&) { return std::string(); });
    group(tcpDevice("D", silent.port()), "R", 4, 1, 1);
    const int link = var("link", "D", "Alarm");
    // A 20 ms time-out with two retries gives three attempts, each of which times out, all counted
    // in thread 1's statistics.
    cfg().ResponseTimeout = 20;
    cfg().Retries = 2;
    ws.startRunMode();
    ASSERT_TRUE(waitValue(link, "1"));
    EXPECT_EQ(master.stats(1).requests, 3);
    EXPECT_EQ(master.stats(1).timeouts, 3);
}

TEST_F(MasterTcp, AstroReadsAReadyChannelIntoItsArray) {
    server.with([](modbus_mapping_t* m) {
        m->tab_input_bits[2] = 1; // channel 3 is ready
        // The log prints these as 1 = 1.5, 2 = 2.5, 3 = 3.5, so 150 arrives in the array as 1.5.
        const uint16_t in[] = {3, 150, 250, 350};
        std::copy(std::begin(in), std::end(in), m->tab_input_registers);
        return 0;
    });
    TModBus_dev& d = tcpDevice("Astro", server.port());
    d.DeviceType = 1;
    // Index 2 is channel 3, and its values fill array A3.
    d.ChannelArrays[2] = "A3";
    group(d, "R", 4, 1, 1);
    const int a = ws.vars().addArray("A3");
    // With length 2, the array takes only the first two values.
    ws.vars().array(a).Arr_Length = 2;
    cfg().SaveExchange = true;
    ws.startRunMode();
    auto element = [&](int k) { return ws.vars().array(a).Arr_Values[size_t(k)]; };
    EXPECT_TRUE(waitUntil([&] { return element(1) == 1.5 && element(2) == 2.5; }));
    EXPECT_EQ(element(3), 0); // past the array's end
    // Holding register 0 gets 3 and coil 0 is set and then cleared, as the exchange log records
    // before it reaches step 4.
    EXPECT_EQ(server.with([](modbus_mapping_t* m) { return int(m->tab_registers[0]); }), 3);
    EXPECT_TRUE(waitUntil([&] { return exchangeLog().contains(" Перейти на шаг № 4. "); }));
    const QString log = exchangeLog();
    EXPECT_TRUE(log.contains(" Записать значение 1 в Coil 0 "));
    EXPECT_TRUE(log.contains(" Записываем(Write Single Register 0x06) Holding Register с адресом 0 3"));
    EXPECT_TRUE(log.contains(" 1 = 1.5 2 = 2.5 3 = 3.5"));
    EXPECT_EQ(server.with([](modbus_mapping_t* m) { return int(m->tab_bits[0]); }), 0);
}

TEST_F(MasterTcp, ALostConnectionIsDialledAgainAfterSilence) {
    // A port nobody listens on yet: the first connection fails.
    int port = 0;
    {
        // The probe takes a free port and closes it at the end of this scope, which leaves a port
        // with nobody listening.
        RawPeer probe([](const std::string&) { return std::string(); });
        port = probe.port();
    }
    group(tcpDevice("D", port), "R", 4, 1, 1);
    const int r = var("r", "D", "R_400001");
    cfg().SaveExchange = true;
    // Reconnects after 300 ms of silence, so the new attempt comes well within the 10 s wait
    // below.
    master.setReconnectAfter(300);
    ws.startRunMode();
    EXPECT_TRUE(waitUntil([&] { return exchangeLog().contains(" нет соединения c 127.0.0.1"); }));
    // A server now listens on that port, and the master's next connection reads 77.
    ModbusServerPeer late(port);
    late.with([](modbus_mapping_t* m) { return m->tab_registers[0] = 77; });
    EXPECT_TRUE(waitValue(r, "77", 10000));
    EXPECT_TRUE(exchangeLog().contains(" пробую соединиться с  127.0.0.1"));
}

TEST_F(MasterTcp, NothingOfAStoppedThreadReachesVariables) {
    server.with([](modbus_mapping_t* m) { return m->tab_registers[0] = 5; });
    TModBus_dev& d = tcpDevice("D", server.port());
    std::vector<int> vars;
    for (int g = 0; g < 20; ++g) {
        group(d, QString("G%1").arg(g), 4, 1, 1);
        vars.push_back(var(QString("v%1").arg(g), "D", QString("G%1_400001").arg(g)));
    }
    ws.startRunMode();
    for (int v : vars)
        ASSERT_TRUE(waitValue(v, "5"));
    // Events are not served here: a result the thread reads now waits for the
    // main thread, and the thread's next request shows that it was handed over.
    const int from = server.requests();
    QElapsedTimer clock;
    clock.start();
    // Busy-waits up to 1 s without serving events, until the server has seen two more requests.
    while (server.requests() < from + 2 && clock.elapsed() < 1000) {
    }
    ws.closing = true;
    ws.returnToEditMode();
    // Overwritten after the stop; a result still waiting for the main thread would replace these
    // values.
    for (int v : vars)
        ws.vars().perem(v).Value = "stopped";
    // The condition is never true, so this waits the full 200 ms, giving any pending result time
    // to be delivered.
    waitUntil([] { return false; }, 200);
    for (int v : vars)
        EXPECT_EQ(value(v), "stopped") << v;
}
