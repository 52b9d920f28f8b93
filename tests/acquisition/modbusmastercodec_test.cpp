// Frames, reply checks, decoding, line time-outs, rows and binding of the
// Modbus master, without a line or a thread.
#include "acquisition/modbusmastercodec.h"
#include "acquisition/modbusrows.h"
#include "acquisition/modbuswrites.h"
#include "acquisition/serialline.h"
#include "core/engine_recorder.h"
#include "model/variabletable.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace kordan;

namespace {

// Removes the spaces before QByteArray::fromHex, so frames can be written as spaced byte pairs in
// either letter case.
QByteArray hex(const char* s) {
    return QByteArray::fromHex(QByteArray(s).replace(' ', ""));
}

} // namespace

TEST(ModbusMasterCodec, ReadRequestAndFunctionByType) {
    // The one-based register 1 goes out as address 00 00 and the count 10 as 00 0A, followed by
    // the two CRC bytes of the RTU frame.
    EXPECT_EQ(mbReadRequest(1, 3, 1, 10), hex("01 03 00 00 00 0A C5 CD"));
    // Types 4 and 5 both read with function 3 and type 3 with function 4, while type 2 has no read
    // function and yields 0.
    EXPECT_EQ(mbReadFunction(0), 1);
    EXPECT_EQ(mbReadFunction(1), 2);
    EXPECT_EQ(mbReadFunction(3), 4);
    EXPECT_EQ(mbReadFunction(4), 3);
    EXPECT_EQ(mbReadFunction(5), 3);
    EXPECT_EQ(mbReadFunction(2), 0);
    // A group must stay inside the 16-bit address space.
    EXPECT_TRUE(mbGroupAddressable(65536, 1));
    // Start 65536 with count 1 ends on the last register; count 2 would need 65537, and a start of
    // 70000 is already outside.
    EXPECT_FALSE(mbGroupAddressable(65536, 2));
    EXPECT_FALSE(mbGroupAddressable(70000, 1));
}

// Going by the table: format 0 is an unsigned word and format 1 a signed one (0xFFFF gives -1).
// Formats 2 and 3 are 32-bit with `next` as the high word (2 * 65536 + 1 = 131073). Format 4 is
// the word minus 32768, so 0x8000 gives 0. Format 5 is a float whose high word is `next`
// (0x3FC00000 is 1.5).
TEST(ModbusMasterCodec, DecodesEveryFormat) {
    struct Case {
        int format;
        uint16_t word, next;
        double expected;
    } cases[] = {
        {0, 0xFFFF, 0, 65535},  {1, 0xFFFF, 0, -1}, {2, 0x0001, 0x0002, 131073}, {3, 0xFFFE, 0xFFFF, -2},
        {4, 0x0000, 0, -32768}, {4, 0x8000, 0, 0},  {5, 0x0000, 0x3FC0, 1.5},    {5, 0x0000, 0xC120, -10},
    };
    // The doubles are compared exactly, and every expected value is exactly representable, so any
    // rounding in decoding would fail the case.
    for (const Case& c : cases)
        EXPECT_EQ(mbDecodeWords(c.word, c.next, c.format), c.expected) << c.format << " " << c.word;
}

TEST(ModbusMasterCodec, DecodesRepliesAndMarksWhatTheyLack) {
    // Three registers as FLOAT32: rows 1 and 2 have their high word, row 3 does not.
    const QByteArray regs = hex("01 03 06 00 00 3F C0 00 00 00 00");
    // The three data words are 0x0000, 0x3FC0 and 0x0000. Row 1 takes words 1 and 2 and gives 1.5,
    // row 2 takes words 2 and 3, and row 3 would need a fourth word, so it is not valid.
    MbGroupValues v = mbDecodeRegisters(regs, 3, MbFmt_Float32);
    EXPECT_EQ(v.values[0], 1.5);
    EXPECT_TRUE(v.valid[1]);
    EXPECT_FALSE(v.valid[2]);

    // Bits past 120 are decoded like the others.
    QByteArray bits = hex("01 01 10");
    // The byte count 0x10 announces 16 data bytes: these 15 zero bytes and the one appended next.
    bits.append(15, char(0));
    bits.append(char(0x81)); // bits 121 and 128
    // Two zero bytes stand where the CRC sits; the bits are still decoded and marked valid.
    bits.append(2, char(0));
    // Bits run from the least significant end of each byte, so 0x81 in the sixteenth byte sets the
    // zero-based values 120 and 127.
    v = mbDecodeBits(bits, 128);
    EXPECT_EQ(v.values[0], 0);
    EXPECT_EQ(v.values[120], 1);
    EXPECT_EQ(v.values[127], 1);
    EXPECT_TRUE(v.valid[127]);
    // A bit the reply does not hold is not valid.
    v = mbDecodeBits(hex("01 01 01 05 00 00"), 10);
    // Data byte 0x05 sets bits 0 and 2. One byte holds only bits 0 to 7, so bit 8 of the ten
    // requested is absent.
    EXPECT_EQ(v.values[2], 1);
    EXPECT_FALSE(v.valid[8]);
}

// Each reply is checked against a read of two registers from unit 1. Only the exception frame sets
// errorNumber, to its function byte 0x83 (131), and its code 2 goes into the text.
TEST(ModbusMasterCodec, ReplyChecks) {
    const QByteArray req = hex("01 03 00 00 00 02 C4 0B");
    struct Case {
        const char* reply;
        MbReply status;
        int error;
        const char* why;
    } cases[] = {
        {"", MbReply::Empty, 0, ""},
        {"01 03 04 00 01 00 02 2A 32", MbReply::Good, 0, ""},
        {"01 03 04 00 01 00 02 2A 33", MbReply::Bad, 0, "CRC error"},
        {"02 03 04 00 01 00 02 19 32", MbReply::Bad, 0, "wrong unit"},
        {"01 04 04 00 01 00 02 2B 85", MbReply::Bad, 0, "wrong function"},
        {"01 03", MbReply::Bad, 0, "short frame"},
        {"01 83 02 C0 F1", MbReply::Exception, 131, "exception 2"},
        {"01 81 02 C1 91", MbReply::Bad, 0, "wrong function"},
        {"01 03 02 00 01 79 84", MbReply::Bad, 0, "wrong length"},
    };
    // Each bad reply differs from the good one in one respect, and the text names that difference.
    // An exception with function 0x81 does not answer function 3, so it is reported as a wrong
    // function rather than an exception.
    for (const Case& c : cases) {
        const MbReplyCheck r = mbCheckReply(req, hex(c.reply));
        EXPECT_EQ(r.status, c.status) << c.reply;
        EXPECT_EQ(r.errorNumber, c.error) << c.reply;
        EXPECT_EQ(r.why, QString::fromLatin1(c.why)) << c.reply;
    }
    // Writes: the echo must match.
    const QByteArray coil = hex("01 05 00 00 FF 00 8C 3A");
    // A write is answered by an echo of the request itself.
    EXPECT_EQ(mbCheckReply(coil, coil).status, MbReply::Good);
    // The echo switches the coil off while the request switches it on; only the value field
    // differs, and that is what gets reported.
    EXPECT_EQ(mbCheckReply(coil, hex("01 05 00 00 00 00 CD CA")).why, "wrong value");
}

TEST(ModbusMasterCodec, ReplyCompletenessByRequest) {
    const QByteArray req = hex("01 03 00 00 00 02 C4 0B");
    // Completeness is judged from the request for two registers. The full reply is nine bytes:
    // unit, function, byte count, four data bytes and two CRC bytes.
    EXPECT_FALSE(mbReplyComplete(req, hex("01 03 04 00 01 00 02 2A")));
    EXPECT_TRUE(mbReplyComplete(req, hex("01 03 04 00 01 00 02 2A 32")));
    // An exception reply is five bytes whatever count was asked for, so it completes at five.
    EXPECT_FALSE(mbReplyComplete(req, hex("01 83 02 C0")));
    EXPECT_TRUE(mbReplyComplete(req, hex("01 83 02 C0 F1")));
    // Seventeen coils round up to 3 data bytes; with unit, function, byte count and two CRC bytes
    // that makes 8.
    EXPECT_EQ(mbExpectedReplyLength(hex("01 01 00 00 00 11 00 00"), {}), 8); // 17 bits: 3 bytes
}

TEST(ModbusMasterCodec, TcpHeader) {
    const QByteArray req = hex("01 03 00 00 00 02 C4 0B");
    // The CRC is dropped and a header goes in front: transaction 0x2A, a zero protocol word and
    // length 6, counting the unit byte and the five bytes after it.
    EXPECT_EQ(mbTcpRequest(req, 0x2A), hex("00 2A 00 00 00 06 01 03 00 00 00 02"));
    // Length 7 demands seven bytes after the header; the first frame has six, the second seven.
    EXPECT_FALSE(mbTcpReplyComplete(hex("00 2A 00 00 00 07 01 03 04 00 01 00")));
    EXPECT_TRUE(mbTcpReplyComplete(hex("00 2A 00 00 00 07 01 03 04 00 01 00 02")));
    // Converting back appends a CRC, and the result equals the good RTU reply of ReplyChecks.
    EXPECT_EQ(mbTcpReplyToRtu(hex("00 2A 00 00 00 07 01 03 04 00 01 00 02"), 0x2A),
              hex("01 03 04 00 01 00 02 2A 32"));
    QString why;
    // A transaction of 0x2B against the expected 0x2A, or a length of 9 against seven bytes
    // present, gives an empty frame and the reason in `why`.
    EXPECT_TRUE(mbTcpReplyToRtu(hex("00 2B 00 00 00 07 01 03 04 00 01 00 02"), 0x2A, &why).isEmpty());
    EXPECT_EQ(why, "foreign transaction");
    EXPECT_TRUE(mbTcpReplyToRtu(hex("00 2A 00 00 00 09 01 03 04 00 01 00 02"), 0x2A, &why).isEmpty());
    EXPECT_EQ(why, "length does not match");
    // A frame shorter than the header is refused as well; the `why` argument may be left out.
    EXPECT_TRUE(mbTcpReplyToRtu(hex("00 2A 00"), 0x2A).isEmpty());
}

// The two numbers after the value are the register value for TRUE (258) and for FALSE (0). Type 0
// builds function 5 frames with FF00 for on and 0000 for off. All other cases use function 0x10,
// even for a single register.
TEST(ModbusMasterCodec, WriteFramesByTypeAndFormat) {
    struct Case {
        int type, format;
        double value;
        const char* frame;
    } cases[] = {
        {0, 0, 1, "01 05 00 00 FF 00 8C 3A"},
        {0, 0, 2, "01 05 00 00 00 00 CD CA"},
        {0, 0, 0.6, "01 05 00 00 FF 00 8C 3A"},
        {4, 0, 258, "11 10 00 09 00 01 02 01 02 EB 58"},
        {3, 1, -2, "11 10 00 09 00 01 02 FF FE AB 79"},
        {4, 4, -32768, "11 10 00 09 00 01 02 00 00 6B 09"},
        {4, 2, 65538, "11 10 00 09 00 02 04 00 02 00 01 07 05"},
        {4, 3, -2, "11 10 00 09 00 02 04 FF FE FF FF 37 51"},
        {4, 5, 1.5, "11 10 00 09 00 02 04 00 00 3F C0 76 A5"},
        {5, 0, 7, "11 10 00 09 00 01 02 01 02 EB 58"}, // the device's value for TRUE
        {5, 0, 0, "11 10 00 09 00 01 02 00 00 6B 09"},
    };
    // For type 0, values 1 and 0.6 switch on while 2 switches off. Format 2 sends 65538 low word
    // first (0002 0001), format 3 sends -2 as FFFE FFFF, format 4 sends -32768 + 32768 = 0, and
    // 1.5 goes out as 0000 3FC0.
    for (const Case& c : cases) {
        // Type 0 uses unit 1 and register 1; the others use unit 0x11 and register 10, which goes
        // out as address 00 09.
        const uint8_t unit = c.type == 0 ? 1 : 0x11;
        const int reg = c.type == 0 ? 1 : 10;
        const auto f = mbWriteRequest(unit, c.type, reg, c.format, c.value, 258, 0);
        ASSERT_TRUE(f.has_value()) << c.frame;
        EXPECT_EQ(*f, hex(c.frame)) << c.frame;
    }
}

// Each case breaks one limit. Format 0 takes only 0..65535, format 1 refuses 40000, format 4
// refuses 32768, format 2 refuses a negative, format 3 refuses 3e9 and format 5 refuses 1e39. Type
// 1 cannot be written, and register 65537 is past the address space. A two-register value at 65536
// would run past it, and coil register 0 lies below the first.
TEST(ModbusMasterCodec, WritesOutsideTheirFormatAreRefused) {
    struct Case {
        int type, format;
        double value;
        int reg;
    } cases[] = {
        {4, 0, -1, 1},   {4, 0, 65536, 1}, {4, 1, 40000, 1}, {4, 4, 32768, 1}, {4, 2, -5, 1}, {4, 3, 3e9, 1},
        {4, 5, 1e39, 1}, {1, 0, 1, 1},     {4, 0, 1, 65537}, {4, 2, 1, 65536}, {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_FALSE(mbWriteRequest(1, c.type, c.reg, c.format, c.value, 1, 0, &why).has_value())
            << c.type << " " << c.format << " " << c.value;
        // Every refusal also has to give a reason.
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(ModbusMasterCodec, ExchangeLogHex) {
    // Bytes come out in upper case, each followed by a space, the last one included.
    EXPECT_EQ(mbHexText(hex("01 0a ff")), "01 0A FF ");
}

// Below 600 ms at 9600 baud, the gap, read total and write constant grow one for one with the
// response time: 100 gives 125, 500 and 119, and 599 gives 624, 999 and 618. From 600 ms the
// result becomes {0, t, 1000, 1000}.
TEST(SerialLine, TimeoutsByResponseTimeAndBaud) {
    struct Case {
        int t, baud, modem;
        SerialTimeouts expected;
    } cases[] = {
        {100, 9600, -1, {125, 500, 119, 0}},      {0, 115200, -1, {8, 125, 11, 0}},
        {0, 72950, -1, {8, 139, 11, 0}}, // 182400 / 72960 = 2.5 rounds to 2
        {599, 9600, -1, {624, 999, 618, 0}},      {600, 9600, -1, {0, 600, 1000, 1000}},
        {100, 9600, 2000, {0, 2000, 1000, 1000}}, {100, 9600, 300, {125, 500, 119, 0}},
        {700, 9600, 700, {0, 700, 1000, 1000}},
    };
    // Modem times of 2000 and 700 give the same form as the 600 ms case, with that time as the
    // read total. A modem time of 300 leaves the result as if -1 had been given.
    for (const Case& c : cases) {
        const SerialTimeouts t = serialTimeouts(c.t, c.baud, c.modem);
        EXPECT_EQ(t.gapMs, c.expected.gapMs) << c.t << " " << c.baud << " " << c.modem;
        EXPECT_EQ(t.readTotalMs, c.expected.readTotalMs) << c.t << " " << c.baud << " " << c.modem;
        EXPECT_EQ(t.writeConstMs, c.expected.writeConstMs) << c.t << " " << c.baud << " " << c.modem;
        EXPECT_EQ(t.writePerByteMs, c.expected.writePerByteMs) << c.t << " " << c.baud << " " << c.modem;
    }
}

// A plain file named like a port must be refused with the path in the message, and a path that
// does not exist is refused as well.
TEST(SerialLine, OnlyCharacterDevicesOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("COM1");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SerialLine line;
    QString error;
    EXPECT_FALSE(line.open(path, &error));
    EXPECT_EQ(error, path + " is not a serial device");
    EXPECT_FALSE(line.open(dir.filePath("none"), &error));
    // The file is still empty, so the refused open wrote nothing into it.
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

// openpty gives a real terminal pair, so tcgetattr on the slave end shows what SerialLine handed
// to the driver.
TEST(SerialLine, SettingsReachTheDriverOnlyWhenTheyChange) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    SerialLine line;
    QString error;
    ASSERT_TRUE(line.open(QString::fromLocal8Bit(name), &error)) << error.toStdString();
    const SerialLineSettings even7x2{19200, 7, 2, u'E'};
    ASSERT_TRUE(line.apply(even7x2, &error));
    // Applying identical settings a second time does not reach the driver again, as appliedCount
    // shows.
    ASSERT_TRUE(line.apply(even7x2, &error));
    EXPECT_EQ(line.appliedCount(), 1);
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    // Two stop bits set CSTOPB.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    // A pty may force 8 data bits and drop the parity enable bit; the rest stays.
    EXPECT_FALSE(t.c_cflag & PARODD);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));

    ASSERT_TRUE(line.apply({9600, 8, 1, u'M'}, &error));
    EXPECT_EQ(line.appliedCount(), 2);
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    // Mark parity shows as PARODD together with CMSPAR.
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), tcflag_t(PARODD | CMSPAR)); // mark parity
    // 12345 is not a standard rate, so it is refused with this message.
    EXPECT_FALSE(line.apply({12345, 8, 1, u'N'}, &error));
    EXPECT_EQ(error, "baud rate 12345 is not supported");
    line.close();
    ::close(master);
    ::close(slave);
}

// An item name is the group name, an underscore and a reference whose first digit is the register
// type. Type 4 at start 123456 gives 400000 + 123456 = 523456. Format 5 spans two registers, so
// row 1 names both and row 2, its second word, gets no name. Format 4 spans one register.
TEST(ModbusRowsTest, ItemNamesAndReferences) {
    struct Case {
        int type, format, start, i;
        const char* item;
        const char* ref;
    } cases[] = {
        {4, 5, 1, 1, "REG1_400001_400002", "400001/400002"},
        {4, 5, 1, 2, "", ""},
        {3, 0, 9, 1, "REG1_300009", "300009"},
        {4, 4, 1, 3, "REG1_400003", "400003"},
        {1, 0, 1, 1, "REG1_100001", "100001"},
        {0, 0, 1, 12, "REG1_00012", "00012"},
        {5, 2, 1, 1, "REG1_000001", "500001"},
        {4, 0, 123456, 1, "REG1_523456", "523456"},
    };
    // Each case asks for row i of a four-register group. Type 0 gets a five-digit reference. Type
    // 5 keeps a reference starting with 5 while its item name starts with 0.
    for (const Case& c : cases) {
        TREG_MB g;
        g.Name = "REG1";
        g.RegType = c.type;
        g.Format = c.format;
        g.Start = c.start;
        g.Count = 4;
        EXPECT_EQ(modbusItemName(g, c.i), QString::fromLatin1(c.item));
        EXPECT_EQ(modbusReference(g, c.i), QString::fromLatin1(c.ref));
    }
}

TEST(ModbusRowsTest, NumbersRowsAndBindsByDeviceAndItem) {
    std::vector<TModBus_dev> devs(2);
    devs[0].Name = "D1";
    devs[0].Groups = {{"REG1", 1, 4, 4, 0, 0, 5}, {"C", 1, 2, 0, 0, 0, 0}};
    devs[1].Name = "D2";
    devs[1].Groups = {{"REG1", 1, 1, 4, 0, 0, 0}};
    VariableTable vars;
    using kordan::test::makeVar;
    // Every variable starts with MB_Item 77, which shows which ones bind sets and which it clears
    // to 0.
    auto add = [&](const char* name, const char* dev, const char* item, int slot = Slot_ModbusMaster) {
        Tx2 v = makeVar(name, slot);
        v.AppName = dev;
        v.TopicName = item;
        v.MB_Item = 77;
        return vars.append(v);
    };
    const int link = add("link", "D1", "Alarm");
    const int f1 = add("f1", "D1", "REG1_400001_400002");
    const int f2 = add("f2", "D1", "REG1_400002");
    const int coil = add("coil", "D1", "C_00002");
    const int twin = add("twin", "D1", "C_00002");
    const int other = add("other", "D1", "REG1_400003_400004", Slot_OPC);
    const int d2 = add("d2", "D2", "REG1_400001");

    ModbusRows rows;
    rows.bind(devs, vars);
    // Rows are numbered from 101: D1's link row, then its groups at 102-105 and 106-107. Row 108
    // is left unused, then come D2's link row 109 and its group from 110. Devices are numbered
    // from 1.
    EXPECT_EQ(devs[0].LinkRow, 101);
    EXPECT_EQ(devs[0].Groups[0].FirstRow, 102);
    EXPECT_EQ(devs[0].Groups[0].LastRow, 105);
    EXPECT_EQ(devs[0].Groups[1].FirstRow, 106);
    EXPECT_EQ(devs[1].LinkRow, 109);
    EXPECT_EQ(devs[1].Groups[0].FirstRow, 110);
    EXPECT_EQ(devs[1].DeviceNumber, 2);

    EXPECT_EQ(vars.perem(link).MB_Item, 101);
    EXPECT_EQ(vars.perem(f1).MB_Item, 102);
    // f2 names the second word of a two-register value, which has no item name, so it stays
    // unbound.
    EXPECT_EQ(vars.perem(f2).MB_Item, 0);
    EXPECT_EQ(vars.perem(coil).MB_Item, 107);
    // twin repeats coil's device and item; only the first of the two gets the row.
    EXPECT_EQ(vars.perem(twin).MB_Item, 0);
    EXPECT_EQ(vars.perem(other).MB_Item, 0); // only kind 23 is served
    EXPECT_EQ(vars.perem(d2).MB_Item, 110);
    EXPECT_EQ(rows.indent(101).item, "Alarm");
    // The link row carries the link variable's item and kind 11, as coil row 107 does; row 102 of
    // the format 5 group has kind 5.
    EXPECT_EQ(rows.indent(101).valueKind, 11);
    EXPECT_EQ(rows.indent(102).valueKind, 5);
    // Row 103 is the float's second word and has no item.
    EXPECT_EQ(rows.indent(103).item, "");
    EXPECT_EQ(rows.indent(107).valueKind, 11);
    // Row 104 is the third row of D1's first group; device, group, index and register are all
    // one-based.
    const ModbusRow& r = rows.row(104);
    EXPECT_EQ(r.device, 1);
    EXPECT_EQ(r.group, 1);
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(r.reg, 3);
    EXPECT_EQ(rows.row(108).device, 0); // the gap between devices
}

// The first write takes the single slot and later ones are stacked. A newer write to the same
// register replaces the older one, whether it is stacked or in an untaken slot.
TEST(ModbusWritesTest, SlotThenNewestFirstAndReplacement) {
    ModbusWrites w;
    auto entry = [](int reg, double v) { return ModbusWriteEntry{1, 4, reg, 0, v, {}}; };
    EXPECT_EQ(w.queue(entry(1, 10)), ModbusWrites::Queued::Slot);
    EXPECT_EQ(w.queue(entry(2, 20)), ModbusWrites::Queued::Stacked);
    EXPECT_EQ(w.queue(entry(3, 30)), ModbusWrites::Queued::Stacked);
    EXPECT_EQ(w.queue(entry(2, 21)), ModbusWrites::Queued::Replaced); // newest on top
    EXPECT_EQ(w.queue(entry(1, 11)), ModbusWrites::Queued::Replaced); // slot not yet taken
    EXPECT_EQ(w.pendingDevice(), 1);
    // claim hands out only a write whose device is in the given list.
    EXPECT_FALSE(w.claim({2}).has_value()); // another thread's devices
    std::vector<double> order;
    // Each round claims, finishes and ticks. With these calls the slot's 11 comes first, then 21,
    // which took 20's place on top, and last 30.
    for (int k = 0; k < 3; ++k) {
        const auto e = w.claim({1});
        ASSERT_TRUE(e.has_value());
        order.push_back(e->value);
        w.finish();
        w.tick();
    }
    EXPECT_EQ(order, (std::vector<double>{11, 21, 30}));
    // Once everything is written, no device has a pending write, which shows as 0.
    EXPECT_EQ(w.pendingDevice(), 0);

    // A taken write is not replaced; the newer one waits behind it.
    w.queue(entry(5, 1));
    ASSERT_TRUE(w.claim({1}).has_value());
    // While register 5's write is claimed, a newer value for it is stacked instead of replacing
    // it, and it stays stacked after finish.
    EXPECT_EQ(w.queue(entry(5, 2)), ModbusWrites::Queued::Stacked);
    w.finish();
    EXPECT_EQ(w.stackSize(), 1);
}

// The slot takes the first write, so the stack takes 9999 more. The next one is refused as Full,
// and the stack size stays 9999.
TEST(ModbusWritesTest, StackHoldsAtMost9999) {
    ModbusWrites w;
    w.queue({1, 4, 1, 0, 0, {}});
    for (int k = 0; k < 9999; ++k)
        ASSERT_EQ(w.queue({1, 4, 100 + k, 0, 0, {}}), ModbusWrites::Queued::Stacked);
    EXPECT_EQ(w.queue({1, 4, 99, 0, 0, {}}), ModbusWrites::Queued::Full);
    EXPECT_EQ(w.stackSize(), 9999);
}
