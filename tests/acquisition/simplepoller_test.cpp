// The serial poller against independent peers on pty pairs: libmodbus for
// simple devices, a raw peer for silence and garbage, the meter simulator for
// ЦЭ6850 meters; and the publication rules on results handed in directly.
#include "acquisition/pollerfixture.h"
#include "support/metersim.h"
#include "support/modbusserver.h"

#include "model/schemes/scheme.h"

using namespace kordan;
using namespace kordan::test;

namespace {

// Unit address shared by the project's devices and the Modbus servers in these tests.
constexpr int kUnit = 17;

class SimplePoller : public PollerFixture {};

} // namespace

// Topic 4 or 40001 reads holding registers, 0 reads coils and 1 reads discrete inputs. Items count
// from 1, so item 2 is tab_registers[1] and item 5 is tab_input_bits[4]. Registers print unsigned,
// so 0xFFFF shows as 65535.
TEST_F(SimplePoller, BlocksReachVariablesAndWritesReachTheDevice) {
    auto line = pty("L");
    writeIni({line->a()});
    ModbusServerPeer server(line->b(), 19200, 'E', kUnit);
    server.with([](modbus_mapping_t* m) {
        m->tab_registers[0] = 0xFFFF;
        m->tab_registers[1] = 7;
        m->tab_bits[1] = 1;
        m->tab_input_bits[4] = 1;
        return 0;
    });
    TModBusPr& d = device("DEV", "COM3", kUnit);
    d.HrCount = 3;
    d.CoilCount = 8;
    d.DiCount = 8;
    const int r1 = var("r1", Slot_SimpleModbus, "DEV", "4", "1");
    const int r2 = var("r2", Slot_SimpleModbus, "DEV", "40001", "2");
    const int r9 = var("r9", Slot_SimpleModbus, "DEV", "4", "9"); // beyond the block of 3
    const int c2 = var("c2", Slot_SimpleModbus, "DEV", "0", "2");
    const int i5 = var("i5", Slot_SimpleModbus, "DEV", "1", "5");
    // A variable named Commfile with the device as application shows the link: 0 while the device
    // answers.
    const int link = var("Commfile", Slot_Constant, "DEV", "", "");
    // WD grows with the polling steps; the wait below only needs it to rise above its first
    // reading.
    const int wd = var("WD", Slot_OPC, "", "", "");
    ws.startRunMode();
    ASSERT_TRUE(poller.running());
    EXPECT_TRUE(waitValue(r1, "65535")) << logLines.join('\n').toStdString();
    EXPECT_EQ(value(r2), "7");
    EXPECT_EQ(value(r9), "???");
    EXPECT_EQ(value(c2), "1");
    EXPECT_EQ(value(i5), "1");
    EXPECT_EQ(value(link), "0");
    const long long first = value(wd).toLongLong();
    EXPECT_TRUE(waitUntil([&] { return value(wd).toLongLong() > first; })) << "WD counts the steps";

    // A coil written with 2 goes out as 0x0000; a register takes −1 as 0xFFFF.
    poller.postWrite(true, 1, 2, 2);
    EXPECT_TRUE(waitValue(c2, "0"));
    // Writing by variable name reaches the register r2 maps to, register 2 of device 1. -1 arrives
    // as 0xFFFF, which the server's table confirms and the next poll reads back as 65535.
    ws.WriteValue("r2", "-1");
    EXPECT_TRUE(waitValue(r2, "65535"));
    EXPECT_EQ(server.with([](modbus_mapping_t* m) { return int(m->tab_registers[1]); }), 0xFFFF);
    // Values a register cannot hold are not sent, and the log says so.
    poller.postWrite(false, 1, 2, 70000);
    EXPECT_TRUE(logged("register 2 := 70000 of device 1 not sent: outside -32768..65535"));
}

TEST_F(SimplePoller, SilenceGarbageAndALostLineShowUnknownValues) {
    auto line = pty("L");
    writeIni({line->a()});
    TModBusPr& d = device("DEV", "COM3", kUnit);
    d.DiOn = d.CoilOn = false;
    d.HrCount = 2;
    const int r1 = var("r1", Slot_SimpleModbus, "DEV", "4", "1");
    const int link = var("Commfile", Slot_Constant, "DEV", "", "");
    {
        // Garbage with no valid CRC: the values are unknown, the link is there.
        RawPeer garbage(line->openB(), [](const std::string&) { return std::string("\x11\x03\x04garbage"); });
        ws.startRunMode();
        EXPECT_TRUE(waitValue(r1, "???"));
        EXPECT_TRUE(waitValue(link, "0"));
        // closing is raised around the return to edit mode, as in TearDown, and lowered before the
        // next start.
        ws.closing = true;
        ws.returnToEditMode();
        ws.closing = false;
    }
    {
        RawPeer silent(line->openB(), [](const std::string&) { return std::string(); });
        ws.vars().perem(r1).Value.clear();
        ws.startRunMode();
        EXPECT_TRUE(waitValue(r1, "???"));
        EXPECT_TRUE(waitValue(link, "1"));
        ws.closing = true;
        ws.returnToEditMode();
        ws.closing = false;
    }
    // The pair is restarted so that the libmodbus server opens a freshly started B end after the
    // two raw peers.
    line->stop();
    ASSERT_TRUE(line->start());
    auto server = std::make_unique<ModbusServerPeer>(line->b(), 19200, 'E', kUnit);
    server->with([](modbus_mapping_t* m) { return m->tab_registers[0] = 42; });
    ws.startRunMode();
    EXPECT_TRUE(waitValue(r1, "42"));
    EXPECT_TRUE(waitValue(link, "0"));
    // The line goes away in the middle of polling, then comes back.
    server.reset();
    line->stop();
    EXPECT_TRUE(waitValue(r1, "???"));
    EXPECT_TRUE(waitValue(link, "1"));
    ASSERT_TRUE(line->start());
    server = std::make_unique<ModbusServerPeer>(line->b(), 19200, 'E', kUnit);
    server->with([](modbus_mapping_t* m) { return m->tab_registers[0] = 43; });
    EXPECT_TRUE(waitValue(r1, "43"));
    EXPECT_TRUE(waitValue(link, "0"));
}

TEST_F(SimplePoller, APortThatCannotBeOpenedCountsAsNoReply) {
    QFile plain(dir.filePath("not-a-tty"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    writeIni({plain.fileName()});
    TModBusPr& d = device("DEV", "COM3", kUnit);
    d.DiOn = d.CoilOn = false;
    const int r1 = var("r1", Slot_SimpleModbus, "DEV", "4", "1");
    const int link = var("commfile", Slot_Constant, "DEV", "", "");
    ws.startRunMode();
    EXPECT_TRUE(waitValue(r1, "???"));
    EXPECT_TRUE(waitValue(link, "1"));
    EXPECT_TRUE(logged("is not a serial device")) << logLines.join('\n').toStdString();
    EXPECT_EQ(QFile(plain.fileName()).size(), 0) << "no frame is written into a plain file";
}

// An item minus its trailing line number names the parameter. VOLT1 and VOLT2 both ask for VOLT
// and take its first and second lines, and FREQ1 takes the only line of FREQ. INT_ERR stays 0
// while reads succeed.
TEST_F(SimplePoller, MeterParametersAreReadOnceAndSplitIntoValues) {
    auto line = pty("M");
    writeIni({line->a()});
    MeterSimulator sim(line->openB(), "0123");
    sim.set("VOLT", {"230.1", "229.8"});
    sim.set("FREQ", {"50.01"});
    meter("M1", "com3:", "0123");
    const int v1 = var("v1", Slot_CE6850, "", "M1", "VOLT1");
    const int v2 = var("v2", Slot_CE6850, "", "M1", "VOLT2");
    const int f = var("f", Slot_CE6850, "", "M1", "FREQ");
    const int f1 = var("f1", Slot_CE6850, "", "M1", "FREQ1");
    const int err = var("err", Slot_CE6850, "", "M1", "INT_ERR");
    ws.startRunMode();
    // The request list holds one entry per parameter, in the order the variables first name them.
    // The simulator sees the reads in the same order: VOLT, then FREQ.
    ASSERT_EQ(poller.requests().size(), 2u) << "VOLT1 and VOLT2 ask for VOLT once";
    EXPECT_TRUE(waitValue(v1, "230.1"));
    EXPECT_EQ(value(v2), "229.8");
    EXPECT_EQ(value(f1), "50.01");
    EXPECT_EQ(value(f), "") << "the item FREQ asks for FREQ, whose lines are FREQ1 …";
    EXPECT_EQ(value(err), "0");
    const std::vector<std::string> reads = sim.reads();
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[0], "VOLT");
    EXPECT_EQ(reads[1], "FREQ");
    // The first 15 bytes the meter receives are the request naming address 0123 with CR LF, one
    // 0x06 byte, then "051" with CR LF, that is 9 + 1 + 5.
    EXPECT_EQ(sim.received().substr(0, 15), "/?0123!\r\n\x06"
                                            "051\r\n");

    // With a wrong block check each answer is rejected: v1 turns to the unknown text and INT_ERR
    // to 1. Good answers afterwards bring INT_ERR back to 0.
    sim.setMode(MeterSimulator::Mode::WrongBcc);
    EXPECT_TRUE(waitValue(v1, QString::fromUtf8("Не известно")));
    EXPECT_TRUE(waitValue(err, "1"));
    sim.setMode(MeterSimulator::Mode::Good);
    EXPECT_TRUE(waitValue(err, "0")) << value(v1).toStdString() << " reads " << sim.reads().size()
                                     << logLines.join('\n').toStdString();
}

// Each case starts from a fresh pair, meter list and variable table. It waits up to 8 s to allow
// for the time-outs, and every fault must give P2 the unknown text and INT_ERR 1.
TEST_F(SimplePoller, MeterFaultsGiveTheFailureList) {
    struct Case {
        MeterSimulator::Mode mode;
        bool sumMeter;
        const char* why;
    } cases[] = {
        {MeterSimulator::Mode::Silent, false, "silence"},
        {MeterSimulator::Mode::Garbage, false, "garbage"},
        {MeterSimulator::Mode::Late, false, "an answer after the read time-out"},
        {MeterSimulator::Mode::Good, true, "a meter that wants the sum refuses the exclusive-or"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto line = pty("M");
        writeIni({line->a()});
        MeterSimulator sim(line->openB(), "77");
        sim.set("P", {"1.5"});
        sim.setMode(c.mode);
        // In the sumMeter case the simulator answers well but checks the block by sum, so the
        // default exclusive-or check fails.
        sim.expectSum(c.sumMeter);
        ws.project().Poller.Meters.clear();
        meter("M1", "COM3", "77");
        ws.vars().clear();
        const int p2 = var("p2", Slot_CE6850, "", "M1", "P2");
        const int err = var("err", Slot_CE6850, "", "M1", "INT_ERR");
        ws.startRunMode();
        EXPECT_TRUE(waitValue(p2, QString::fromUtf8("Не известно"), 8000));
        EXPECT_EQ(value(err), "1");
        ws.closing = true;
        ws.returnToEditMode();
        ws.closing = false;
    }
}

// BccSum=1 under [Meters] in load.ini switches the block check to the sum, so a meter expecting
// the sum answers and refuses no command.
TEST_F(SimplePoller, BccSumIsTakenFromLoadIni) {
    auto line = pty("M");
    iniExtra = "[Meters]\r\nBccSum=1\r\n";
    writeIni({line->a()});
    MeterSimulator sim(line->openB(), "77");
    sim.set("P", {"1.5"});
    sim.expectSum(true);
    meter("M1", "COM3", "77");
    const int p1 = var("p1", Slot_CE6850, "", "M1", "P1");
    ws.startRunMode();
    EXPECT_TRUE(waitValue(p1, "1.5"));
    EXPECT_EQ(sim.refusedCommands(), 0);
}

// No variable names a meter item, so the request list is empty and the meter line stays silent. WD
// reaching 6 gives the device several passes, any of which could have polled the meter.
TEST_F(SimplePoller, MetersNoVariableAsksForAreNeverContacted) {
    auto devLine = pty("L");
    auto meterLine = pty("M");
    writeIni({devLine->a(), meterLine->a()});
    ModbusServerPeer server(devLine->b(), 19200, 'E', kUnit);
    MeterSimulator sim(meterLine->openB(), "1");
    TModBusPr& d = device("DEV", "COM3", kUnit);
    d.DiOn = d.CoilOn = false;
    meter("M1", "COM4", "1");
    const int wd = var("WD", Slot_Constant, "", "", "");
    ws.startRunMode();
    EXPECT_TRUE(poller.requests().empty());
    EXPECT_TRUE(waitUntil([&] { return value(wd).toLongLong() >= 6; }));
    EXPECT_EQ(sim.received(), "");
}

// COM3 maps to a path that does not exist. The meter's items still get the unknown text and
// INT_ERR 1 rather than staying empty.
TEST_F(SimplePoller, AMeterWhosePortFailsPublishesItsFailureList) {
    writeIni({dir.filePath("absent")});
    meter("M1", "COM3", "1");
    const int u1 = var("u1", Slot_CE6850, "", "M1", "U1");
    const int err = var("err", Slot_CE6850, "", "M1", "INT_ERR");
    ws.startRunMode();
    EXPECT_TRUE(waitValue(u1, QString::fromUtf8("Не известно")));
    EXPECT_EQ(value(err), "1");
}

// --- without ports ---

TEST(SimplePollerRules, RequestListKeepsFiftyPairsAndNamesTheRest) {
    VariableTable vars;
    for (int k = 1; k <= 51; ++k) {
        Tx2 v = makeVar(QStringLiteral("v%1").arg(k), Slot_CE6850);
        v.TopicName = "M";
        v.ItemName = QStringLiteral("P%1X").arg(k);
        vars.append(v);
    }
    for (const char* item : {"P1X2", "INT_ERR", "STR_ERR"}) {
        Tx2 v = makeVar(item, Slot_CE6850);
        v.TopicName = "M";
        v.ItemName = item;
        vars.append(v);
    }
    QStringList refused;
    const auto pairs = SimplePollerService::buildRequests(vars, &refused);
    ASSERT_EQ(pairs.size(), 50u);
    EXPECT_EQ(pairs[0], (std::pair<QString, QString>{"M", "P1X"}));
    EXPECT_EQ(refused, QStringList{"M/P51X"});
}

// A write to a device and register already queued replaces its value in place and keeps its
// position, so {1,5,11} comes out ahead of {1,6,20}. The same register on another device is a
// separate entry.
TEST(SimplePollerRules, WritesToOneRegisterReplaceOthersQueue) {
    SimpleWriteQueue q;
    EXPECT_EQ(q.post({1, 5, 10}), SimpleWriteQueue::Posted::Queued);
    EXPECT_EQ(q.post({1, 6, 20}), SimpleWriteQueue::Posted::Queued);
    EXPECT_EQ(q.post({1, 5, 11}), SimpleWriteQueue::Posted::Replaced);
    EXPECT_EQ(q.post({2, 5, 30}), SimpleWriteQueue::Posted::Queued);
    SimpleWrite w;
    std::vector<std::tuple<int, int, int>> order;
    while (q.take(&w))
        order.emplace_back(w.device, w.reg, w.value);
    EXPECT_EQ(order, (std::vector<std::tuple<int, int, int>>{{1, 5, 11}, {1, 6, 20}, {2, 5, 30}}));
    // After the queue is drained, 100 distinct registers are posted and the next post is refused
    // as Full.
    for (int k = 0; k < 100; ++k)
        q.post({1, k + 1, 0});
    EXPECT_EQ(q.post({1, 999, 0}), SimpleWriteQueue::Posted::Full);
}

// Results go straight to publishDevice with no port, and the recorder captures what the
// workstation then does with each value.
class Publication : public ::testing::Test {
protected:
    struct AppFirst {
        AppFirst() { ensureApp(); }
    } appFirst;
    Workstation ws;
    Recorder rec;
    SimplePollerService poller{ws};

    void SetUp() override {
        rec.attachTo(ws);
        ws.services().poller = &poller;
    }
    // Builds a result for device 1, "DEV". With link set, the link error also marks the register
    // and coil blocks bad, so their entries count as unknown even though the arrays hold data.
    SimpleDeviceResult result(std::vector<int> regs, bool link = false) {
        SimpleDeviceResult r;
        r.device = 1;
        r.name = "DEV";
        r.linkError = link;
        r.registersRead = true;
        r.registersBad = link;
        r.registers = std::move(regs);
        r.coilsRead = true;
        r.coilsBad = link;
        r.coils = {1, 0, 1};
        return r;
    }
};

// Raw 123 through x/10 gives 12.3, which is displayed and passed to the script, and slave register
// 3 gets 12. IEC and DMZ master are on and Arch_Izmen is 1, yet nothing reaches history, the
// measured journal or the DMZ queue.
TEST_F(Publication, RegisterFormulaIsAppliedAtEveryPassWithoutJournalsOrIec) {
    rec.iecOn = true;
    rec.dmzMaster = true;
    Tx2 v = makeVar("t", Slot_SimpleModbus);
    v.AppName = "DEV";
    v.TopicName = "4";
    v.ItemName = "2";
    v.Conv_Formula = "x/10";
    v.Arch_Izmen = 1;
    v.Slave_Type = 4;
    v.Slave_Addr = 3;
    v.Reg_Format = 0;
    v.Script = "\"Всегда\"";
    const int t = ws.vars().append(v);
    poller.publishDevice(result({0, 123}));
    EXPECT_EQ(ws.vars().perem(t).Value, "12.3");
    EXPECT_EQ(rec.only("display"), QStringList{"display t 12.3"});
    EXPECT_EQ(rec.only("script"), QStringList{"script 12.3"});
    EXPECT_EQ(ws.slaveImages().reg(3), 12);
    EXPECT_TRUE(rec.only("history").isEmpty());
    EXPECT_TRUE(rec.only("measured").isEmpty());
    EXPECT_EQ(ws.dmzQueue().size(), 0);
    // The same raw value again: the formula runs (the value is not raw in the
    // table), nothing changes, nothing is handed on.
    rec.calls.clear();
    poller.publishDevice(result({0, 123}));
    EXPECT_EQ(ws.vars().perem(t).Value, "12.3");
    EXPECT_TRUE(rec.only("display").isEmpty());
    poller.publishDevice(result({0, 124}));
    EXPECT_EQ(ws.vars().perem(t).Value, "12.4");
}

// Source type 11 with server DEV, topic 0 and item 3 follows coil 3, the third of {1,0,1}, so the
// element shows 1. The element named CommFile shows the link: 0 while up, 1 when lost. Item 9 lies
// beyond the three coils and is bad.
TEST_F(Publication, DrawnElementsFollowTheirCoilAndTheLink) {
    auto scheme = std::make_unique<Scheme>();
    scheme->name = "S";
    DrawnElement sw;
    sw.name = "Q1";
    sw.sourceType = 11;
    sw.server = "DEV";
    sw.topic = "0";
    sw.item = "3";
    DrawnElement link;
    link.name = "CommFile";
    DrawnElement beyond = sw;
    beyond.name = "Q9";
    beyond.item = "9";
    scheme->elements = {sw, link, beyond};
    Scheme& s = ws.project().openSchemes.add(std::move(scheme));
    QStringList changes;
    poller.elementChanged = [&](Scheme&, int e, int old, int now) {
        changes << QStringLiteral("%1 %2->%3").arg(e).arg(old).arg(now);
    };
    poller.publishDevice(result({0}));
    EXPECT_EQ(s.elements[0].state, 1);
    EXPECT_FALSE(s.elements[0].bad);
    EXPECT_EQ(s.elements[1].state, 0);
    EXPECT_TRUE(s.elements[2].bad) << "coil 9 lies beyond the block";
    // With the link lost the coil is unknown, so element 0 keeps state 1 but turns bad.
    // elementChanged fires only on state changes: element 0 on the first pass and element 1 on the
    // second, each 0->1.
    poller.publishDevice(result({0}, true));
    EXPECT_EQ(s.elements[0].state, 1) << "an unknown coil leaves the state";
    EXPECT_TRUE(s.elements[0].bad);
    EXPECT_EQ(s.elements[1].state, 1);
    EXPECT_EQ(changes, (QStringList{"0 0->1", "1 0->1"}));
}
