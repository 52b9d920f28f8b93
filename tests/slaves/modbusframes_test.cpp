// Request framing on a serial line and on a TCP stream. Frames and CRCs are
// written out by hand from the protocol's definition.
#include "common/modbusframes.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Spaces are stripped before QByteArray::fromHex, so every frame below can be written byte by byte
// with gaps.
QByteArray hex(const char* s) {
    return QByteArray::fromHex(QByteArray(s).replace(' ', ""));
}

// Calls next until it yields nothing, collecting every complete frame that can be cut from what
// was appended so far; an incomplete tail stays buffered for a later append.
std::vector<QByteArray> drain(RtuFramer& f) {
    std::vector<QByteArray> out;
    while (auto fr = f.next())
        out.push_back(*fr);
    return out;
}

} // namespace

TEST(ModbusCrc, KnownRequests) {
    // The CRC comes back as a number but goes on the wire low byte first, so 0xCDC5 ends the first
    // read below as C5 CD and 0x0A84 ends the second as 84 0A.
    EXPECT_EQ(crc16Modbus(hex("01 03 00 00 00 0A")), 0xCDC5);
    EXPECT_EQ(crc16Modbus(hex("01 03 00 00 00 01")), 0x0A84);
    // rtuFrame puts the address before the PDU and appends its CRC, so a one-byte PDU gives a
    // four-byte frame.
    EXPECT_EQ(rtuFrame(1, hex("07")), hex("01 07 41 E2"));
}

TEST(RtuFramer, TakesRequestsByFunctionLength) {
    RtuFramer f(1);
    // Two reads back to back, then a write of 20 registers (49 bytes, more
    // than a naive 40-byte buffer holds).
    const QByteArray write20 =
        hex("01 10 00 64 00 14 28 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 "
            "00 09 00 0A 00 0B 00 0C 00 0D 00 0E 00 0F 00 10 00 11 00 12 00 13 17 A8");
    // 49 = address 1 + function 1 + start 2 + count 2 + byte count 1 + 20 × 2 data bytes + CRC 2.
    ASSERT_EQ(write20.size(), 49);
    // All three requests arrive in one append, so the framer must cut them by the length each
    // function implies: 8 bytes per read, and 9 plus the byte count 0x28 for the write.
    f.append(hex("01 03 00 00 00 0A C5 CD 01 03 00 00 00 01 84 0A") + write20);
    const auto frames = drain(f);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], hex("01 03 00 00 00 0A C5 CD"));
    EXPECT_EQ(frames[1], hex("01 03 00 00 00 01 84 0A"));
    EXPECT_EQ(frames[2], write20);
    // Nothing is left buffered once the three frames are taken.
    EXPECT_EQ(f.pending(), 0);
}

TEST(RtuFramer, ResynchronisesAfterGarbageAndBadCrc) {
    RtuFramer f(1);
    // Garbage holding the address byte, a request with a broken CRC, then a good one.
    f.append(hex("FF 00 01 55 01 03 00 00 00 0A C5 CE 01 03 00 00 00 01 84 0A"));
    // The 01 in the garbage and the read ending C5 CE (its correct CRC ends C5 CD) both begin like
    // frames for address 1; neither may come out, and the good read after them must still be
    // found.
    const auto frames = drain(f);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], hex("01 03 00 00 00 01 84 0A"));
}

TEST(RtuFramer, WaitsForTheRestAndIgnoresOtherSlaves) {
    RtuFramer f(1);
    // A complete frame for another address is dropped, not returned.
    f.append(hex("02 03 00 00 00 01 84 39")); // slave 2
    // The write's byte count 04 makes a 13-byte frame: 7 header bytes, 4 data bytes and 2 CRC
    // bytes, so after 8 bytes nothing can be returned yet.
    f.append(hex("01 10 00 64 00 02 04 11"));
    EXPECT_TRUE(drain(f).empty());
    f.append(hex("22 33 44 45"));
    // Twelve bytes are still one short of the frame.
    EXPECT_TRUE(drain(f).empty());
    // The thirteenth byte completes the frame and its CRC.
    f.append(hex("81"));
    const auto frames = drain(f);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], hex("01 10 00 64 00 02 04 11 22 33 44 45 81"));
}

TEST(RtuFramer, UnknownFunctionTakenOnlyWhenItsCrcChecks) {
    RtuFramer f(1);
    // Function 07 has no length rule here; 41 E2 is its CRC, as rtuFrame showed, so the four bytes
    // are taken as one frame.
    f.append(hex("01 07 41 E2"));
    auto frames = drain(f);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], hex("01 07 41 E2"));
    // 00 00 is not the CRC of 01 07, so those four bytes are skipped and the read that follows is
    // found.
    f.append(hex("01 07 00 00 01 03 00 00 00 01 84 0A"));
    frames = drain(f);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], hex("01 03 00 00 00 01 84 0A"));
}

TEST(MbapFramer, PipelinedSplitAndBadHeaders) {
    MbapFramer f;
    MbapRequest r;
    QString why;
    // Two requests in one segment, the second split over two.
    f.append(hex("00 01 00 00 00 06 01 03 00 00 00 02 00 02 00 00 00 06 01 04 00"));
    // The header is transaction 2 bytes, protocol 2, length 2, then the unit; length 00 06 counts
    // the unit and a 5-byte PDU, so the first request takes 12 bytes and the second, with 9 here,
    // is 3 short.
    ASSERT_EQ(f.next(&r, &why), MbapFramer::Result::Request);
    EXPECT_EQ(r.transaction, 1);
    EXPECT_EQ(r.unit, 1);
    EXPECT_EQ(r.pdu, hex("03 00 00 00 02"));
    // The partial second request stays buffered until the next append completes it.
    EXPECT_EQ(f.next(&r, &why), MbapFramer::Result::NeedMore);
    f.append(hex("0A 00 01"));
    ASSERT_EQ(f.next(&r, &why), MbapFramer::Result::Request);
    EXPECT_EQ(r.transaction, 2);
    EXPECT_EQ(r.pdu, hex("04 00 0A 00 01"));
    // With both requests consumed, an empty buffer also reports NeedMore.
    EXPECT_EQ(f.next(&r, &why), MbapFramer::Result::NeedMore);

    struct Case {
        const char* bytes;
        const char* why;
    };
    for (const Case& c : {Case{"00 01 00 01 00 06 01", "protocol id 1 is not Modbus"},
                          Case{"00 01 00 00 00 01 01", "length 1 outside 2..254"},
                          Case{"00 01 00 00 00 FF 01", "length 255 outside 2..254"},
                          Case{"00 01 00 00 01 00 01", "length 256 outside 2..254"}}) {
        // A fresh framer per case keeps one Bad verdict from touching the next; the seven header
        // bytes alone decide it, with lengths 00 01 = 1, 00 FF = 255 and 01 00 = 256.
        MbapFramer bad;
        bad.append(hex(c.bytes));
        EXPECT_EQ(bad.next(&r, &why), MbapFramer::Result::Bad) << c.bytes;
        EXPECT_EQ(why, QString::fromLatin1(c.why));
    }
}

TEST(MbapFramer, ResponseFrame) {
    // Length 00 05 counts the unit byte and the 4-byte PDU; transaction 0x1234 is written high
    // byte first and the protocol id as 00 00.
    EXPECT_EQ(mbapFrame(0x1234, 1, hex("03 02 00 2A")), hex("12 34 00 00 00 05 01 03 02 00 2A"));
}
