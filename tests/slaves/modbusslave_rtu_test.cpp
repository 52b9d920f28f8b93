// The Modbus RTU slave on one end of a pty pair made by socat, libmodbus on
// the other. The slave's port "COM3" reaches the pty through load.ini "Ports".
#include "core/engine_recorder.h"
#include "slaves/modbusslaveservice.h"
#include "support/modbuspeer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kordan;
using namespace kordan::test;

namespace {

QByteArray hex(const char* s) {
    return QByteArray::fromHex(QByteArray(s).replace(' ', ""));
}

// 17 is 0x11, the 11 in the raw frames below.
constexpr int kUnit = 17;

class RtuSlave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString a = dir.filePath("A"), b = dir.filePath("B");
        // socat prints its progress on stderr at -d -d; merging the channels lets readAll see it,
        // and the ptys are used only after it reports its transfer loop.
        socat.setProcessChannelMode(QProcess::MergedChannels);
        socat.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        ASSERT_TRUE(socat.waitForStarted(3000));
        QByteArray out;
        while (!out.contains("starting data transfer loop") && socat.waitForReadyRead(3000))
            out += socat.readAll();
        ASSERT_TRUE(out.contains("starting data transfer loop")) << out.constData();

        QFile ini(dir.filePath("load.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The slave opens "COM3"; this [Ports] entry maps it to pty A, and programFolder points
        // the workstation at this folder, while libmodbus takes pty B.
        ini.write(("[Ports]\r\nCOM3=" + a + "\r\n").toUtf8());
        ini.close();
        ws.settings().programFolder = dir.path();
        ModbusSlaveConfig& cfg = ws.project().Slave;
        cfg.Address = kUnit;
        cfg.Port = "COM3";
        cfg.Baud = "19200";
        cfg.RtuOn = true;
        ws.vars().append(makeVar("Last", Slot_ModbusMaster));
        // Register 119 is the last of the 20 written from 100, so Last ends up as 1000 + 19 =
        // 1019.
        cfg.Registers.push_back({"Last", {}, 119, 0, 0, 0, 1});
        ws.startRunMode();
        // The serial port is opened by startRunMode, so it is checked only afterwards.
        ASSERT_TRUE(slave.serialOpen());

        master = modbus_new_rtu(b.toUtf8().constData(), 19200, 'N', 8, 1);
        modbus_set_slave(master, kUnit);
        // A one-second response timeout bounds each call if the slave stays silent.
        modbus_set_response_timeout(master, 1, 0);
        ASSERT_EQ(modbus_connect(master), 0);
    }
    void TearDown() override {
        // The master is closed before run mode ends and before socat, which holds both ptys, is
        // killed.
        if (master) {
            modbus_close(master);
            modbus_free(master);
        }
        ws.closing = true;
        ws.returnToEditMode();
        socat.kill();
        socat.waitForFinished(3000);
    }
    void raw(const QByteArray& bytes) {
        // Writes straight to the pty past libmodbus, so bytes without a valid frame or CRC can be
        // sent; the whole buffer must go in one write.
        ASSERT_EQ(::write(modbus_get_socket(master), bytes.constData(), size_t(bytes.size())), bytes.size());
    }

    struct AppFirst {
        // Members are constructed in declaration order, so ensureApp runs before the Workstation
        // and the service are built.
        AppFirst() { ensureApp(); }
    } appFirst;
    QTemporaryDir dir;
    QProcess socat;
    Workstation ws;
    ModbusSlaveService slave{ws};
    modbus_t* master = nullptr;
};

} // namespace

TEST_F(RtuSlave, WriteOfTwentyRegistersAndReadBack) {
    uint16_t words[20], back[20] = {};
    for (int i = 0; i < 20; ++i)
        words[i] = uint16_t(1000 + i);
    EXPECT_EQ(whilePeer([&] { return modbus_write_registers(master, 100, 20, words); }), 20);
    // Variable 1 is Last, on register 119.
    EXPECT_EQ(ws.vars().perem(1).Value, "1019");
    EXPECT_EQ(whilePeer([&] { return modbus_read_registers(master, 100, 20, back); }), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(back[i], 1000 + i) << i;
}

TEST_F(RtuSlave, GarbageAndBadCrcAreSkipped) {
    ws.slaveImages().setReg(0, 0x0102);
    ws.slaveImages().setReg(1, 0x0304);
    uint16_t r[2] = {};
    // Noise holding the slave address, then a read of register 5 with a broken CRC.
    raw(hex("00 11 FF 11 42 11 03 00 05 00 01 00 00"));
    // Neither the noise nor the bad-CRC read of register 5 is answered, so the first reply the
    // master sees belongs to this read of registers 0 and 1.
    EXPECT_EQ(whilePeer([&] { return modbus_read_registers(master, 0, 2, r); }), 2);
    EXPECT_EQ(r[0], 0x0102);
    EXPECT_EQ(r[1], 0x0304);

    // An unknown function is answered with the exception once its CRC checks.
    const uint8_t req[] = {kUnit, 0x07};
    // libmodbus appends the CRC to a raw request, so req holds only the unit and function 07.
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    const int len = whilePeer([&] {
        if (modbus_send_raw_request(master, req, sizeof req) < 0) return -1;
        return modbus_receive_confirmation(master, rsp);
    });
    // Five bytes: unit 11, function 87, exception 01 and two CRC bytes.
    ASSERT_EQ(len, 5);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(rsp), 3), hex("11 87 01"));
}
