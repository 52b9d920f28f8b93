// `kordan run` on a project with a Modbus TCP device: live values in the trace.
#include "core/engine_recorder.h"
#include "model/project.h"
#include "model/projectfile.h"
#include "support/modbusserver.h"
#include "support/tracedrun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;

TEST(MasterCmdRun, TraceShowsValuesOfATcpDevice) {
    test::ModbusServerPeer server;
    // Index 4 is the fifth holding register, the one named by the item REG1_400005 below.
    server.with([](modbus_mapping_t* m) { return m->tab_registers[4] = 4242; });
    QTemporaryDir dir;
    Project p;
    TModBus_dev d;
    d.Name = "Meter";
    d.Protocol = 1;
    d.IpAddress = "127.0.0.1";
    // Protocol 1 together with the server's port makes this a TCP device.
    d.TcpPort = server.port();
    d.Groups.push_back({"REG1", 1, 10, MbReg_HoldingRegs, 0, 0, MbFmt_UInt16});
    p.ModbusMaster.Devices.push_back(d);
    p.ModbusMaster.ResponseTimeout = 200;
    Tx2 v = test::makeVar("P_kW", Slot_ModbusMaster);
    v.AppName = "Meter";
    v.TopicName = "REG1_400005";
    p.vars.append(v);
    const QString path = dir.filePath("m.kpr");
    QString error;
    // The run loads the project from this file, so the file must be saved first.
    ASSERT_TRUE(saveProject(p, path, &error)) << error.toStdString();

    test::TracedRun run(path, dir.path());
    ASSERT_TRUE(run.started());
    // Waits until the trace shows the polled value; after that, stop must return 0 and the output
    // must report that the Modbus master stopped.
    run.waitForAll({"P_kW = 4242"});
    const QByteArray& out = run.output();
    EXPECT_TRUE(out.contains("P_kW = 4242")) << out.toStdString();
    EXPECT_EQ(run.stop(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("stop Modbus master")) << out.toStdString();
}
