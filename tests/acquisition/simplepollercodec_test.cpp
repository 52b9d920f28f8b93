// Frames of the simple serial poller and of ЦЭ6850 meters, checked against
// bytes written out by hand from the frame layouts.
#include "acquisition/meter62056.h"
#include "acquisition/simplepollercodec.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Lets expected frames be written as spaced byte pairs, in the same form the failure output
// prints. The spaces are stripped before decoding.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

// Each case gives the register or coil number one-based and expects it on the wire one lower: 20
// goes out as 00 13, and 1 as 00 00. The count goes out as given, so 125 becomes 00 7D. The last
// two bytes of every frame are its check.
TEST(SimplePollerCodec, RequestsHaveTheFixedLayout) {
    struct Case {
        QByteArray frame;
        const char* bytes;
    } cases[] = {
        {spReadRequest(1, 0x03, 1, 125), "01 03 00 00 00 7D 85 EB"},
        {spReadRequest(1, 0x02, 1, 120), "01 02 00 00 00 78 78 28"},
        {spReadRequest(0x11, 0x01, 20, 8), "11 01 00 13 00 08 CE 99"},
        {spRegisterWrite(1, 2, 0xFFFF), "01 10 00 01 00 01 02 FF FF A6 31"},
        {spCoilWrite(1, 3, 1), "01 05 00 02 FF 00 2D FA"},
        // Only exactly 1 switches a coil on: 2 goes out as 0x0000.
        {spCoilWrite(1, 3, 2), "01 05 00 02 00 00 6C 0A"},
    };
    // The frame is compared as upper-case spaced hex, so a mismatch prints both frames readably.
    // The expected text names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(c.frame.toHex(' ').toUpper(), QByteArray(c.bytes)) << c.bytes;
}

TEST(SimplePollerCodec, RepliesAreCheckedAndDecoded) {
    // Asks for three registers starting at register 1, so a whole reply would carry six data
    // bytes.
    const QByteArray req = spReadRequest(1, 0x03, 1, 3);
    // Two registers of the three asked for; the third is missing.
    const QByteArray shortReply = hex("01 03 04 FF FF 00 07 BB D5");
    // A reply that holds fewer registers than were asked for still passes the check. Decoding
    // reads each register unsigned (FF FF gives 65535) and fills the missing ones with -1.
    EXPECT_EQ(spCheckReply(req, shortReply), SpReply::Good);
    EXPECT_EQ(spDecodeRegisters(shortReply, 3), (std::vector<int>{65535, 7, -1}));
    // Completeness is judged against the request: the first six bytes are not yet a whole frame,
    // and all nine are.
    EXPECT_FALSE(spReplyComplete(req, shortReply.left(6)));
    EXPECT_TRUE(spReplyComplete(req, shortReply));

    // Nothing received gives None. The function code with its high bit set gives Exception. A
    // changed check byte, another unit's address, or a frame too short to hold a check all give
    // Bad.
    EXPECT_EQ(spCheckReply(req, QByteArray()), SpReply::None);
    EXPECT_EQ(spCheckReply(req, hex("01 83 02 C0 F1")), SpReply::Exception);
    EXPECT_EQ(spCheckReply(req, hex("01 03 04 FF FF 00 07 BB D6")), SpReply::Bad) << "CRC";
    EXPECT_EQ(spCheckReply(req, hex("02 03 04 FF FF 00 07 88 D5")), SpReply::Bad) << "another unit";
    EXPECT_EQ(spCheckReply(req, hex("01 03")), SpReply::Bad);

    // Bits, least significant first; 10 asked, one byte of 8 came.
    EXPECT_EQ(spDecodeBits(hex("01 01 01 A5 91 F3"), 10), (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1, -1, -1}));
}

// The sign-on wraps the address between "/?" and "!" with CR LF. The flag chooses which block
// check closes the read command.
TEST(MeterFrames, CommandsAndBlockCheck) {
    EXPECT_EQ(meterSignOn("012345"), QByteArray("/?012345!\r\n"));
    EXPECT_EQ(meterOptionSelect(), hex("06 30 35 31 0D 0A"));
    // Over R1 STX VOLT() ETX: exclusive-or 0x62, sum modulo 256 0x1E.
    EXPECT_EQ(meterReadCommand("VOLT", false), hex("01 52 31 02 56 4F 4C 54 28 29 03 62"));
    EXPECT_EQ(meterReadCommand("VOLT", true), hex("01 52 31 02 56 4F 4C 54 28 29 03 1E"));
}

TEST(MeterFrames, RepliesBecomeNumberedLines) {
    QStringList lines;
    const QByteArray two = QByteArray("\x02VOLT(230.1)\r\nVOLT(229.8)\r\n\x03") + char(0x00);
    QByteArray good = two;
    // The check is computed over everything after STX up to and including ETX. It comes from the
    // code under test, so this case checks framing and line splitting, not the check value itself.
    good[good.size() - 1] = char(meterBcc(two.mid(1, two.size() - 2), false));
    ASSERT_TRUE(meterParseReply(good, false, &lines));
    // Repeated parameter names are numbered in the order they arrive: VOLT1, VOLT2.
    EXPECT_EQ(lines, (QStringList{"VOLT1=230.1", "VOLT2=229.8"}));
    EXPECT_TRUE(meterBlockComplete(good));
    // Without its check byte the block is not yet complete.
    EXPECT_FALSE(meterBlockComplete(good.left(good.size() - 1)));

    QByteArray wrong = good;
    // Flipping the lowest bit of the check byte must make the whole reply be refused.
    wrong[wrong.size() - 1] = char(wrong.back() ^ 1);
    EXPECT_FALSE(meterParseReply(wrong, false, &lines));
    EXPECT_FALSE(meterParseReply(QByteArray("VOLT(1)\r\n\x03") + char(0x00), false, &lines)) << "no STX";
    // A single byte with no STX and no lines is also refused.
    EXPECT_FALSE(meterParseReply(QByteArray("\x15"), false, &lines));

    // Six lines numbered P1 to P6 are produced, all carrying the same fixed text.
    EXPECT_EQ(meterFailureLines("P").join(';'),
              QString::fromUtf8("P1=Не известно;P2=Не известно;P3=Не известно;P4=Не известно;P5=Не "
                                "известно;P6=Не известно"));
    // The trailing number is stripped; a name without one comes back unchanged.
    EXPECT_EQ(meterParameterOf("VOLT2"), "VOLT");
    EXPECT_EQ(meterParameterOf("VOLT"), "VOLT");
}
