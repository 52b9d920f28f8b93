// `kordan run` on a project with a simple device and a ЦЭ6850 meter on pty
// pairs: live values of both in the trace.
#include "acquisition/pollerfixture.h"
#include "core/projectfile.h"
#include "support/metersim.h"
#include "support/modbusserver.h"
#include "support/tracedrun.h"

using namespace kordan;
using namespace kordan::test;

TEST(SimplePollerCmdRun, TraceShowsADeviceAndAMeter) {
    QTemporaryDir dir;
    PtyPair dev(dir.filePath("DA"), dir.filePath("DB")), met(dir.filePath("MA"), dir.filePath("MB"));
    ASSERT_TRUE(dev.start());
    ASSERT_TRUE(met.start());
    ModbusServerPeer server(dev.b(), 9600, 'E', 1);
    server.with([](modbus_mapping_t* m) { return m->tab_registers[0] = 0xFFFF; });
    MeterSimulator sim(met.openB(), "5");
    sim.set("VOLT", {"230.1", "229.8"});
    QFile ini(dir.filePath("load.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[Ports]\r\nCOM3=" + dev.a() + "\r\nCOM4=" + met.a() + "\r\n").toUtf8());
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
    Tx2 v = makeVar("V2", Slot_CE6850);
    v.TopicName = "M1";
    v.ItemName = "VOLT2";
    p.vars.append(v);
    const QString path = dir.filePath("p.kpr");
    QString error;
    ASSERT_TRUE(saveProject(p, path, &error)) << error.toStdString();

    TracedRun run(path, dir.path());
    ASSERT_TRUE(run.started());
    run.waitForAll({"R1 = 65535", "V2 = 229.8"});
    const QByteArray& out = run.output();
    EXPECT_TRUE(out.contains("R1 = 65535")) << out.toStdString();
    EXPECT_TRUE(out.contains("V2 = 229.8")) << out.toStdString();
    EXPECT_EQ(run.stop(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("stop serial poller")) << out.toStdString();
}
