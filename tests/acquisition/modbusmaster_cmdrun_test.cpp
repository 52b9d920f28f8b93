// `kordan run` on a project with a Modbus TCP device: live values in the trace.
#include "core/engine_recorder.h"
#include "core/project.h"
#include "core/projectfile.h"
#include "support/modbusserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kordan;

TEST(MasterCmdRun, TraceShowsValuesOfATcpDevice) {
    test::ModbusServerPeer server;
    server.with([](modbus_mapping_t* m) { return m->tab_registers[4] = 4242; });
    QTemporaryDir dir;
    Project p;
    TModBus_dev d;
    d.Name = "Meter";
    d.Protocol = 1;
    d.IpAddress = "127.0.0.1";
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
    ASSERT_TRUE(saveProject(p, path, &error)) << error.toStdString();

    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(KORDAN_BINARY), {"run", path, "--home", dir.path(), "--trace"});
    ASSERT_TRUE(run.waitForStarted(5000));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("P_kW = 4242") && t.elapsed() < 20000 && run.state() == QProcess::Running) {
        run.waitForReadyRead(100);
        out += run.readAll();
    }
    EXPECT_TRUE(out.contains("P_kW = 4242")) << out.toStdString();
    ::kill(pid_t(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(10000));
    out += run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("stop Modbus master")) << out.toStdString();
}
