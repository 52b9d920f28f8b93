// The demo project serves its values on Modbus TCP port 5020 and as an
// IEC 60870-5-104 station on port 2404: read with libmodbus and the tests'
// controlling station from `kordan run`.
#include "core/engine_recorder.h"
#include "support/iec104peer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <modbus.h>

namespace {

// The first of the needles that shows up in the output, -1 when none in time.
int waitForLine(QProcess& p, QByteArray& out, const QList<QByteArray>& needles, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        for (int i = 0; i < needles.size(); ++i)
            if (out.contains(needles[i])) return i;
        if (t.elapsed() > ms || p.state() == QProcess::NotRunning) return -1;
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
}

} // namespace

TEST(DemoSlave, KordanRunServesTheDemoOnPort5020) {
    QTemporaryDir dir;
    const QDir src(QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo"));
    for (const char* f : {"demo.kpr", "demo.ini", "t_oil.txt"})
        ASSERT_TRUE(QFile::copy(src.filePath(QString::fromLatin1(f)), dir.filePath(QString::fromLatin1(f))));

    QProcess p;
    QByteArray out;
    // Another test may run the demo at the same time and hold the port for a
    // few seconds: then this run starts again once the port is free.
    QElapsedTimer trying;
    trying.start();
    while (trying.elapsed() < 30000) {
        out.clear();
        p.start(QStringLiteral(KORDAN_BINARY),
                {"run", dir.filePath("demo.kpr"), "--home", dir.path(), "--trace"});
        ASSERT_TRUE(p.waitForStarted(5000));
        const int seen =
            waitForLine(p, out, {"listening on TCP port 5020", "cannot listen on TCP port 5020"}, 10000);
        ASSERT_GE(seen, 0) << out.toStdString();
        const int iec = waitForLine(
            p, out, {"iec104: listening on TCP port 2404", "iec104: нельзя слушать порт 2404"}, 10000);
        ASSERT_GE(iec, 0) << out.toStdString();
        if (seen == 0 && iec == 0) break;
        p.terminate();
        p.waitForFinished(5000);
    }
    ASSERT_TRUE(out.contains("listening on TCP port 5020")) << out.toStdString();
    ASSERT_GE(waitForLine(p, out, {"U_max = 121"}, 10000), 0) << out.toStdString();

    modbus_t* ctx = modbus_new_tcp("127.0.0.1", 5020);
    modbus_set_slave(ctx, 1);
    ASSERT_EQ(modbus_connect(ctx), 0);
    uint16_t regs[6] = {};
    EXPECT_EQ(modbus_read_registers(ctx, 0, 6, regs), 6);
    modbus_close(ctx);
    modbus_free(ctx);
    EXPECT_EQ(regs[5], 121); // U_max, unsigned 16
    // U_110, a float32 of 115 ± 3 kV: its high word lies between those of 110 and 120.
    EXPECT_GE(regs[1], 0x42DC);
    EXPECT_LE(regs[1], 0x42F0);

    // A full interrogation: the discrete input and the registers with an address.
    kordan::test::ensureApp();
    kordan::test::Iec104Peer peer;
    peer.autoAck = true;
    ASSERT_TRUE(peer.connectTo(2404)) << out.toStdString();
    ASSERT_TRUE(peer.startDt());
    peer.sendI(kordan::test::hexBytes("64 01 06 00 01 00 00 00 00 14"));
    ASSERT_TRUE(peer.waitFor([](const kordan::test::PeerFrame& f) { return f.type == 100 && f.cot == 10; }));
    EXPECT_EQ(peer.objects(1, 20).size(), 1u);
    const auto measured = peer.objects(13, 20);
    ASSERT_EQ(measured.size(), 4u);
    EXPECT_EQ(measured[3].ioa, 5u);
    EXPECT_EQ(kordan::test::hexOf(measured[3].data), "00 00 F2 42 00"); // U_max 121.0

    p.terminate();
    EXPECT_TRUE(p.waitForFinished(10000));
}
