// The Modbus master polling a device behind a GSM modem: the project's port
// is one end of a pty pair, the modem simulator the other; in a call the
// simulator hands the frames to a libmodbus RTU server on a second pair.
#include "acquisition/gsmfixture.h"
#include "acquisition/gsmmodemservice.h"
#include "acquisition/masterfixture.h"
#include "support/modbusserver.h"
#include "support/modemsim.h"

using namespace kordan;
using namespace kordan::test;
using Sim = ModemSimulator;

namespace {

// Unit address of the RTU server and of every device that device1 adds, so the server answers the
// master's frames.
constexpr int kUnit = 17;

class GsmMaster : public MasterFixture {
protected:
    // The GSM service runs on the same workstation as the fixture's master; SetUp gives it the
    // test clock before run mode starts.
    GsmModemService gsm{ws, master};
    std::shared_ptr<FastGsmClock> clock = std::make_shared<FastGsmClock>(0);
    // line joins the project's serial port to the modem simulator; device joins the simulator,
    // while a call is up, to the RTU server.
    std::unique_ptr<PtyPair> line, device;
    std::unique_ptr<ModbusServerPeer> server;

    void SetUp() override {
        MasterFixture::SetUp();
        gsm.setClock(clock);
        line = std::make_unique<PtyPair>(dir.filePath("linea"), dir.filePath("lineb"));
        device = std::make_unique<PtyPair>(dir.filePath("deva"), dir.filePath("devb"));
        // Both pty pairs must exist before the simulator or the server opens an end, so a failure
        // to start them ends the test here.
        ASSERT_TRUE(line->start() && device->start());
        QFile ini(dir.filePath("load.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // load.ini maps the project's COM3 onto end a of the line pair, the end the master opens;
        // the simulator takes end b.
        ini.write(("[Ports]\r\nCOM3=" + line->a() + "\r\n").toUtf8());
        ini.close();
        // The server sits on end b of the device pair at 9600 baud with no parity, matching the
        // settings device1 gives its devices.
        server = std::make_unique<ModbusServerPeer>(device->b(), 9600, 'N', kUnit);
        cfg().SaveExchange = true;
    }
    void TearDown() override {
        // Run mode is left first, so the master has stopped polling before the server behind the
        // simulator is destroyed.
        MasterFixture::TearDown();
        server.reset();
    }
    TGSMmodem& modem(int type) {
        TGSMmodem m;
        m.Name = "M";
        m.Port = "\\\\.\\COM3";
        m.Type = type;
        m.Phone = "0123";
        m.ResponseTimeout = 100;
        ws.project().GsmModems.push_back(m);
        // Returns a reference into GsmModems, and each test finishes editing that modem before it
        // adds anything else to the list.
        return ws.project().GsmModems.back();
    }
    int device1(const QString& name, const QString& phone = {}) {
        // Every device names COM3, so all of them are reached through the one modem on that port;
        // a phone number, when given, is the device's own.
        TModBus_dev& d = rtuDevice(name, "\\\\.\\COM3", kUnit, 9600);
        d.Phone.Number = phone;
        group(d, "R", 4, 1, 2);
        // The variable reads the first register of the two-register group R, the register that
        // setRegister changes.
        return var(name + "r1", name, "R_400001");
    }
    void setRegister(int v) {
        server->with([v](modbus_mapping_t* m) { return m->tab_registers[0] = uint16_t(v); });
    }
    QString fileText(const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? fromCp1251(f.readAll()) : QString();
    }
    bool waitLog(const QString& file, const char* text) {
        // The file is read again on each poll, so text the polling thread appends is found once it
        // reaches the file.
        return waitUntil([&] { return fileText(file).contains(QString::fromUtf8(text)); });
    }
};

} // namespace

TEST_F(GsmMaster, GatewayPacketsCarryThePollThroughFaults) {
    // true makes the simulator expect the gateway packets and a configuration payload;
    // OtherModemPassesFramesUnchanged passes false and gets no payload.
    Sim sim(line->b(), true, device->a().toStdString());
    modem(0);
    // One retry gives each group two attempts, and the Garbage fault below has to spoil both of
    // them.
    cfg().Retries = 1;
    const int r1 = device1("D");
    setRegister(4321);
    ws.startRunMode();
    ASSERT_TRUE(waitValue(r1, "4321"));
    EXPECT_EQ(sim.count("ATD0123"), 1);
    // Exactly one configuration payload is sent during the call, with the four bytes given here.
    EXPECT_EQ(sim.configPayloads(), std::vector<std::string>{std::string("\x01\x16\x26\x04", 4)});
    const QString threadLog = fileText("ThreadGSM1.txt");
    EXPECT_TRUE(threadLog.contains(" -> ATD0123\r\n")) << threadLog.toStdString();
    EXPECT_TRUE(threadLog.contains(" <- CONNECT 9600\r\n"));
    // While the call lasts, the status row of modem 1 shows the configured name and an open
    // connection.
    const std::optional<GsmModemStatusRow> s = gsm.modemStatus(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "M");
    EXPECT_TRUE(s->connected);

    // Each fault spoils what the simulator sends next; the test waits for the matching line in the
    // CRC error log before it sets the next fault.
    sim.fault(Sim::Fault::BadCrc);
    EXPECT_TRUE(waitLog("Err_crc1.txt", " Ошибка контрольной суммый CRC24 в пакете N "));
    sim.fault(Sim::Fault::PreviousNumber);
    EXPECT_TRUE(waitLog("Err_crc1.txt", " Сейчас ещё раз попробую прочитать "));
    sim.fault(Sim::Fault::TwoAtOnce);
    EXPECT_TRUE(waitLog("Err_crc1.txt", " много байт пришло в пакете N "));
    // Garbage in both attempts of a group: its values are unknown, until
    // the next good reply.
    ASSERT_TRUE(waitValue(r1, "4321"));
    sim.fault(Sim::Fault::Garbage, 2);
    EXPECT_TRUE(waitUntil([&] { return value(r1) == "??"; }));
    setRegister(99);
    EXPECT_TRUE(waitValue(r1, "99"));
    // The call stayed up all the while: one dial.
    EXPECT_EQ(sim.count("ATD"), 1);
    // None of the faults counts as a bad packet on the simulator's side.
    EXPECT_EQ(sim.badPackets(), 0);
}

TEST_F(GsmMaster, CallSeveralModemsDialsEachDevicesNumber) {
    Sim sim(line->b(), true, device->a().toStdString());
    TGSMmodem& m = modem(0);
    // With CallSeveral each device's own number is dialled; DisconnectAfterPoll hangs up after the
    // poll, which the ATH count below checks.
    m.CallSeveral = true;
    m.DisconnectAfterPoll = true;
    const int a = device1("A", "111");
    const int b = device1("B", "222");
    const int c = device1("C", "111");
    setRegister(7);
    ws.startRunMode();
    EXPECT_TRUE(waitValue(a, "7"));
    EXPECT_TRUE(waitValue(b, "7"));
    EXPECT_TRUE(waitValue(c, "7"));
    ASSERT_TRUE(waitUntil([&] { return sim.count("ATD") >= 3; }, 10000));
    const std::vector<std::string> cmds = sim.commands();
    std::vector<std::string> dials;
    for (const std::string& x : cmds)
        if (x.rfind("ATD", 0) == 0) dials.push_back(x);
    // A and C share the number 111, yet they are dialled in separate calls, in device order, with
    // B's call between them.
    EXPECT_EQ(std::vector<std::string>(dials.begin(), dials.begin() + 3),
              (std::vector<std::string>{"ATD111", "ATD222", "ATD111"}));
    EXPECT_GE(sim.count("ATH"), 2);
    // A write for B goes out in a call to B's number.
    ws.WriteValue("Br1", "5");
    EXPECT_TRUE(waitUntil(
        [&] { return server->with([](modbus_mapping_t* m) { return m->tab_registers[0] == 5; }); }, 10000));
    // The write, function 0x10, goes out in a single call, and only to 222, B's number.
    EXPECT_EQ(sim.callsWithFunction(0x10), std::vector<std::string>{"222"});
}

TEST_F(GsmMaster, OtherModemPassesFramesUnchanged) {
    // false: the simulator forwards frames as they are, so no configuration payload is expected.
    Sim sim(line->b(), false, device->a().toStdString());
    modem(1);
    const int r1 = device1("D");
    setRegister(555);
    ws.startRunMode();
    EXPECT_TRUE(waitValue(r1, "555"));
    EXPECT_EQ(sim.count("ATD0123"), 1);
    EXPECT_EQ(sim.configPayloads(), std::vector<std::string>{});
}
