// The Modbus master over a serial line: one end of a socat pty pair is the
// project's "COM3" (through load.ini "Ports"), libmodbus or a raw peer the other.
#include "acquisition/masterfixture.h"
#include "support/modbusserver.h"

#include <QProcess>
#include <fcntl.h>

using namespace kordan;
using namespace kordan::test;

namespace {

// Unit address of the devices and of the libmodbus server.
constexpr int kUnit = 17;

// Turns spaced hex text into raw bytes; an empty text gives no bytes, which is the silent reply.
std::string bytes(const char* hexText) {
    return QByteArray::fromHex(QByteArray(hexText).replace(' ', "")).toStdString();
}

class MasterRtu : public MasterFixture {
protected:
    QProcess socat;
    QString a, b;

    void SetUp() override {
        MasterFixture::SetUp();
        a = dir.filePath("A");
        b = dir.filePath("B");
        socat.setProcessChannelMode(QProcess::MergedChannels);
        // socat links two ptys at A and B in raw mode with no echo, so bytes pass unchanged
        // between the master's end and the peer's end.
        socat.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        ASSERT_TRUE(socat.waitForStarted(3000));
        QByteArray out;
        // Reads socat's merged output until it reports its transfer loop, because only then do
        // both links exist to be opened.
        while (!out.contains("starting data transfer loop") && socat.waitForReadyRead(3000))
            out += socat.readAll();
        ASSERT_TRUE(out.contains("starting data transfer loop")) << out.constData();
        QFile ini(dir.filePath("load.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // COM3 resolves through load.ini to link A; the server or the raw peer uses B.
        ini.write(("[Ports]\r\nCOM3=" + a + "\r\n").toUtf8());
    }
    void TearDown() override {
        MasterFixture::TearDown();
        // socat is killed only after the fixture has left run mode.
        socat.kill();
        socat.waitForFinished(3000);
    }
    int openB() {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
        const int fd = ::open(b.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        return fd;
    }
};

} // namespace

TEST_F(MasterRtu, TwoDevicesOnOnePortShareAThreadAndWritesReadBack) {
    // The server uses even parity, and so do both devices below; the settings have to match for
    // frames to be read.
    ModbusServerPeer server(b.toStdString(), 19200, 'E', kUnit);
    server.with([](modbus_mapping_t* m) {
        m->tab_registers[0] = 0x0000;
        m->tab_registers[1] = 0x3FC0;
        m->tab_input_bits[4] = 1;
        return 0;
    });
    TModBus_dev& d1 = rtuDevice("D1", "\\\\.\\COM3", kUnit);
    d1.Parity = "E";
    group(d1, "REG1", 4, 1, 2, MbFmt_Float32);
    group(d1, "C", 0, 1, 1);
    TModBus_dev& d2 = rtuDevice("D2", "\\\\.\\COM3", kUnit);
    d2.Parity = "E";
    group(d2, "DI", 1, 1, 8);
    const int f = var("f", "D1", "REG1_400001_400002");
    const int di = var("di", "D2", "DI_100005");
    const int link2 = var("link2", "D2", "Alarm");
    var("coil", "D1", "C_00001");
    ws.startRunMode();
    // The two devices share COM3, and they get a single polling thread between them.
    EXPECT_EQ(master.threadCount(), 1);
    // Input bit 4 is the fifth discrete input, which the item DI_100005 names.
    EXPECT_TRUE(waitValue(f, "1.5"));
    EXPECT_TRUE(waitValue(di, "1"));
    // Alarm stays 0 because the device answers.
    EXPECT_EQ(value(link2), "0");
    ws.WriteValue("coil", "True");
    EXPECT_TRUE(
        waitUntil([&] { return server.with([](modbus_mapping_t* m) { return m->tab_bits[0] == 1; }); }));
}

TEST_F(MasterRtu, BadRepliesMarkTheGroupAndAreCounted) {
    // Each reply answers a read of one holding register of unit 17.
    const struct {
        const char* name;
        const char* reply;
        const char* link;
        int errorNumber;
        int crcErrors;
    } cases[] = {
        {"crc", "11 03 02 00 2A 00 00", "0", 0, 1},      {"unit", "12 03 02 00 2A BC 58", "0", 0, 0},
        {"function", "11 04 02 00 2A F9 2C", "0", 0, 0}, {"short", "11 03 02 00", "0", 0, 0},
        {"exception", "11 83 02 C1 34", "0", 131, 0},    {"silence", "", "1", 0, 0},
    };
    // Each case has its own descriptor, peer, device list and variables, and it leaves run mode
    // before the next case starts, so nothing carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = openB();
        {
            RawPeer peer(fd, [&](const std::string&) { return bytes(c.reply); });
            cfg().Devices.clear();
            group(rtuDevice("D", "COM3", kUnit), "R", 4, 1, 1);
            ws.vars().clear();
            const int r = var("r", "D", "R_400001");
            const int link = var("link", "D", "Alarm");
            ws.startRunMode();
            // Waits until at least one request has been made and the link variable has any value,
            // so the checks come after a finished attempt.
            EXPECT_TRUE(waitUntil([&] { return peer.requests() >= 1 && !value(link).isEmpty(); }));
            // Every case leaves the register unknown; of these six, only silence sets the alarm,
            // and every reply that arrived, even a wrong one, leaves it at 0.
            EXPECT_EQ(value(r), "??");
            EXPECT_EQ(value(link), c.link);
            EXPECT_EQ(master.rowError(ws.vars().perem(r).MB_Item), c.errorNumber);
            // Only the crc case has to count a CRC error.
            EXPECT_EQ(master.stats(1).crcErrors >= 1, c.crcErrors == 1);
            ws.closing = true;
            ws.returnToEditMode();
        }
        ::close(fd);
    }
}

TEST_F(MasterRtu, AGoodReplyAfterARejectedOneIsTaken) {
    // A retry follows the rejected reply; the second answer is a proper one.
    const int fd = openB();
    {
        int n = 0;
        // The first reply equals the crc case above and is rejected; the one retry set below sends
        // a second request, which gets the proper reply.
        RawPeer peer(fd, [&](const std::string&) {
            return ++n == 1 ? bytes("11 03 02 00 2A 00 00") : bytes("11 03 02 00 2A F8 58");
        });
        cfg().Retries = 1;
        group(rtuDevice("D", "COM3", kUnit), "R", 4, 1, 1);
        const int r = var("r", "D", "R_400001");
        ws.startRunMode();
        EXPECT_TRUE(waitValue(r, "42"));
        ws.closing = true;
        ws.returnToEditMode();
    }
    ::close(fd);
}

TEST_F(MasterRtu, APortThatIsARegularFileGetsNoFrames) {
    const QString fake = dir.filePath("ttyFake");
    // Creates an empty regular file and uses its path as the port.
    QFile(fake).open(QIODevice::WriteOnly);
    group(rtuDevice("D", fake, kUnit), "R", 4, 1, 1);
    const int r = var("r", "D", "R_400001");
    const int link = var("link", "D", "Alarm");
    ws.startRunMode();
    EXPECT_TRUE(waitValue(link, "1"));
    EXPECT_EQ(value(r), "??");
    // The file is still empty, so no frame was written to it.
    EXPECT_EQ(QFileInfo(fake).size(), 0);
    EXPECT_TRUE(waitUntil([&] {
        return logLines.contains("Modbus master: port " + fake + ": " + fake + " is not a serial device");
    }));
}
