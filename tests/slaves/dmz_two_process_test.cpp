// Two `kordan run` processes: the demo project as the DMZ master and a copy
// of it, every variable a DMZ receiver, as the slave.
#include "model/projectfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Waits until needle shows up in the output collected so far (at most ms).
bool waitForLine(QProcess& p, QByteArray& out, const QByteArray& needle, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        out += p.readAllStandardOutput();
        if (out.contains(needle)) return true;
        if (t.elapsed() > ms || p.state() == QProcess::NotRunning) return false;
        p.waitForReadyRead(100);
    }
}

// The demo in its own folder, set up as one end of the link.
QString demoCopy(const QString& folder, int role, int port) {
    const QDir src(QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo"));
    for (const char* f : {"demo.kpr", "demo.ini", "t_oil.txt", "substation.shm"})
        if (!QFile::copy(src.filePath(QString::fromLatin1(f)), QDir(folder).filePath(QString::fromLatin1(f))))
            return QString();
    Project p;
    const QString path = QDir(folder).filePath("demo.kpr");
    if (!openProject(p, path).opened) return QString();
    p.Slave.TcpOn = false; // the Modbus server of the demo is not under test
    p.Slave.RtuOn = false;
    p.Dmz.On = true;
    p.Dmz.Role = role;
    p.Dmz.Port = port;
    p.Dmz.SlaveIp = QStringLiteral("127.0.0.1");
    if (role == 1)
        for (int i = 1; i <= p.vars.PeremCount(); ++i)
            p.vars.perem(i).slot = Slot_DMZ;
    return saveProject(p, path) ? path : QString();
}

} // namespace

TEST(DmzTwoProcesses, KordanRunMirrorsTheDemo) {
    QTemporaryDir masterDir, slaveDir;
    int port = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        port = s.serverPort();
    }
    const QString masterProject = demoCopy(masterDir.path(), 0, port);
    const QString slaveProject = demoCopy(slaveDir.path(), 1, port);
    ASSERT_FALSE(masterProject.isEmpty());
    ASSERT_FALSE(slaveProject.isEmpty());

    QProcess slave, master;
    QByteArray slaveOut, masterOut;
    slave.start(QStringLiteral(KORDAN_BINARY), {"run", slaveProject, "--home", slaveDir.path(), "--trace"});
    ASSERT_TRUE(waitForLine(slave, slaveOut, "dmz: slave: listening on TCP port", 10000))
        << slaveOut.toStdString();
    // Until the master speaks, a receiver shows that it has no data.
    ASSERT_TRUE(waitForLine(slave, slaveOut, "U_max = ??", 10000)) << slaveOut.toStdString();

    master.start(QStringLiteral(KORDAN_BINARY),
                 {"run", masterProject, "--home", masterDir.path(), "--trace"});
    ASSERT_TRUE(waitForLine(master, masterOut, "dmz: connected to 127.0.0.1:", 10000))
        << masterOut.toStdString();
    // The constant and a computed value of the master, on the slave.
    ASSERT_TRUE(waitForLine(slave, slaveOut, "U_max = 121", 15000)) << slaveOut.toStdString();
    ASSERT_TRUE(waitForLine(slave, slaveOut, "Q4 = 1", 15000)) << slaveOut.toStdString();
    EXPECT_TRUE(slaveOut.contains("dmz: master 127.0.0.1:")) << slaveOut.toStdString();

    // The master stops: the slave no longer vouches for its values.
    master.terminate();
    EXPECT_TRUE(master.waitForFinished(10000));
    EXPECT_EQ(master.exitCode(), 0);
    ASSERT_TRUE(waitForLine(slave, slaveOut, "U_max = ???", 10000)) << slaveOut.toStdString();
    slave.terminate();
    EXPECT_TRUE(slave.waitForFinished(10000));
    EXPECT_EQ(slave.exitCode(), 0);
}
