// Stored serial port names mapped to devices of this machine.
#include "common/serialportname.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;

TEST(SerialPortName, StoredFormsAndPortsSection) {
    QTemporaryDir dir;
    QFile ini(dir.filePath("load.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The Ports section maps COM3 to a USB device, and the lookup ignores the case of the stored
    // name.
    ini.write("[Ports]\r\nCOM3=/dev/ttyUSB0\r\n");
    ini.close();
    struct Case {
        const char* stored;
        const char* device;
    };
    for (const Case& c :
         {Case{"COM1", "/dev/ttyS0"}, Case{"\\\\.\\COM12", "/dev/ttyS11"}, Case{"Com2:", "/dev/ttyS1"},
          Case{"COM3", "/dev/ttyUSB0"}, Case{"com3", "/dev/ttyUSB0"}, Case{"/dev/ttyACM0", "/dev/ttyACM0"}})
        EXPECT_EQ(serialDevicePath(QString::fromLatin1(c.stored), dir.path()), QString::fromLatin1(c.device))
            << c.stored;
}
