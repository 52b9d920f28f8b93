// `kordan run` on a project with a simple device and a ЦЭ6850 meter on pty
// pairs, and a Modbus device behind a GSM gateway modem: live values of all
// three in the trace.
#include "acquisition/pollerfixture.h"
#include "model/projectfile.h"
#include "support/metersim.h"
#include "support/modbusserver.h"
#include "support/modemsim.h"
#include "support/tracedrun.h"

using namespace kordan;
using namespace kordan::test;

TEST(SimplePollerCmdRun, TraceShowsADeviceAMeterAndADeviceBehindAModem) {
    QTemporaryDir dir;
    PtyPair dev(dir.filePath("DA"), dir.filePath("DB")), met(dir.filePath("MA"), dir.filePath("MB"));
    PtyPair gsm(dir.filePath("GA"), dir.filePath("GB")), far(dir.filePath("FA"), dir.filePath("FB"));
    ASSERT_TRUE(dev.start());
    ASSERT_TRUE(met.start());
    ASSERT_TRUE(gsm.start());
    ASSERT_TRUE(far.start());
    // In a call the modem hands the frames to the far device's line.
    ModbusServerPeer farServer(far.b(), 9600, 'N', 17);
    // The far server uses 9600 baud, no parity and unit 17, the same settings the Modbus device GD
    // is given below. Its register 0 holds 4321, the value F1 must show.
    farServer.with([](modbus_mapping_t* m) { return m->tab_registers[0] = 4321; });
    // The modem answers on the gateway line and, in a call, relays frames to the far pair's A end,
    // whose B end farServer holds.
    ModemSimulator modem(gsm.b(), true, dir.filePath("FA").toStdString());
    // DEV below sets no baud rate, parity or unit, so R1 = 65535 depends on this server's 9600,
    // even parity and unit 1 matching the project's defaults.
    ModbusServerPeer server(dev.b(), 9600, 'E', 1);
    server.with([](modbus_mapping_t* m) { return m->tab_registers[0] = 0xFFFF; });
    MeterSimulator sim(met.openB(), "5");
    sim.set("VOLT", {"230.1", "229.8"});
    QFile ini(dir.filePath("load.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // COM3, COM4 and COM5 map to the device, meter and gateway lines. The project spells them
    // "Com3:", "com4:" and a \\.\COM5 path, and each spelling has to resolve to its load.ini
    // entry.
    ini.write(
        ("[Ports]\r\nCOM3=" + dev.a() + "\r\nCOM4=" + met.a() + "\r\nCOM5=" + gsm.a() + "\r\n").toUtf8());
    ini.close();

    Project p;
    SimplePollerDevice d;
    d.Name = "DEV";
    d.Pr.Port = "Com3:";
    d.Pr.HrCount = 4;
    d.Pr.DiOn = d.Pr.CoilOn = false;
    p.Poller.Devices.push_back(d);
    p.Poller.Meters.push_back({"M1", "com4:", "9600", "5", "20"});
    Tx2 r = makeVar("R1", Slot_SimpleModbus);
    r.AppName = "DEV";
    r.TopicName = "4";
    r.ItemName = "1";
    p.vars.append(r);
    // The meter's address "5" matches the simulator's, and VOLT2 takes the second of the two VOLT
    // lines, 229.8.
    Tx2 v = makeVar("V2", Slot_CE6850);
    v.TopicName = "M1";
    v.ItemName = "VOLT2";
    p.vars.append(v);
    TModBus_dev gd;
    gd.Name = "GD";
    // GD and the modem GW are both on COM5. With Type 0 the poller reaches GD only through the
    // modem, and topic R_400001 names register 400001 of group R, register 0 of the far server.
    gd.Port = "\\\\.\\COM5";
    gd.BaudRate = 9600;
    gd.UnitAddress = 17;
    TREG_MB g;
    g.Name = "R";
    g.RegType = 4;
    g.Start = 1;
    g.Count = 2;
    gd.Groups.push_back(g);
    p.ModbusMaster.Devices.push_back(gd);
    p.ModbusMaster.ResponseTimeout = 300;
    TGSMmodem m;
    m.Name = "GW";
    m.Port = "\\\\.\\COM5";
    m.Type = 0; // a gateway: frames travel in its packets
    m.Phone = "0123";
    m.ResponseTimeout = 300;
    p.GsmModems.push_back(m);
    Tx2 f = makeVar("F1", Slot_ModbusMaster);
    f.AppName = "GD";
    f.TopicName = "R_400001";
    p.vars.append(f);
    const QString path = dir.filePath("p.kpr");
    QString error;
    ASSERT_TRUE(saveProject(p, path, &error)) << error.toStdString();

    TracedRun run(path, dir.path());
    ASSERT_TRUE(run.started());
    // waitForAll waits for the three trace lines; the checks after it show which one is missing.
    // Exit code 0 and the "stop serial poller" line show the poller shut down on stop.
    run.waitForAll({"R1 = 65535", "V2 = 229.8", "F1 = 4321"});
    const QByteArray& out = run.output();
    EXPECT_TRUE(out.contains("R1 = 65535")) << out.toStdString();
    EXPECT_TRUE(out.contains("V2 = 229.8")) << out.toStdString();
    EXPECT_TRUE(out.contains("F1 = 4321")) << out.toStdString();
    EXPECT_EQ(run.stop(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("stop serial poller")) << out.toStdString();
}
