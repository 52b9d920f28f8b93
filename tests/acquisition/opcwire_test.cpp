// The codec of the OPC layer: exact bytes of a frame, and every way a frame or
// a body can be wrong.
#include "acquisition/opcwire.h"

#include <gtest/gtest.h>
#include <random>

using namespace kordan::opc;

// A frame is a four-byte big-endian length, then the type byte, a four-byte id and the body. The
// length 0x0b = 11 counts 1 + 4 + 6: the body is the string length 2 and the two bytes of "Ab".
TEST(OpcWire, HelloFrameBytes) {
    const QByteArray f = frame(Msg::Hello, 7, encode(HelloReq{QStringLiteral("Ab")}));
    EXPECT_EQ(f.toHex(' '), QByteArray("00 00 00 0b 01 00 00 00 07 00 00 00 02 41 62"));
}

// The body is the group in four bytes, then the kind in one byte, then the item count. Each item
// follows: its handle 3, the quality 0xC1 in two bytes, the third field 1 in eight bytes, the
// value tag 03 and the big-endian IEEE double 0.5.
TEST(OpcWire, DataMessageBytesAndRoundTrip) {
    DataMsg d;
    d.group = 0;
    d.kind = SubKind::Advise;
    d.items.push_back(DataItem{3, 0xC1, 1, Value::ofDouble(0.5)});
    const QByteArray b = encode(d);
    EXPECT_EQ(b.toHex(' '), QByteArray("00 00 00 00 01 00 00 00 01 00 00 00 03 00 c1 00 00 00 00 00 00 00 01 03 "
                                       "3f e0 00 00 00 00 00 00"));
    const auto back = decodeDataMsg(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->items[0].quality, 0xC1);
    EXPECT_EQ(back->items[0].value.toText(), "0.5");
}

// A decoder must use the whole body. A body cut short, one with bytes left over, and counts or
// string lengths that promise more bytes than remain all give an empty result rather than a
// partial message.
TEST(OpcWire, BodiesThatDoNotHoldExactlyOneMessageAreRefused) {
    const QByteArray good = encode(AddItemsReq{1, {ItemDef{1, "", "A.B", true, 0}}});
    ASSERT_TRUE(decodeAddItemsReq(good));
    struct Case {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", good.left(good.size() - 1)},
        {"trailing byte", good + 'x'},
        {"count beyond the bytes", QByteArray::fromHex("00000001ffffffff")},
        {"string length beyond the bytes", QByteArray::fromHex("00000001000000010000000100fffffff0")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(decodeAddItemsReq(c.body)) << c.what;
    EXPECT_FALSE(decodeValuesRep(QByteArray::fromHex("00000001" "00000000" "00c0" "0000000000000000" "07")))
        << "unknown value tag";
    // A kind byte of 03 is refused, and a bool byte must be 0 or 1.
    EXPECT_FALSE(decodeSubscribeReq(QByteArray::fromHex("00000001" "03" "01"))) << "unknown kind";
    EXPECT_FALSE(decodeSubscribeReq(QByteArray::fromHex("00000001" "01" "02"))) << "bool of 2";
}

// next() hands out a frame only once all its bytes are in, and keeps the rest buffered for the
// following call.
TEST(OpcWire, FrameReaderCutsAndRefuses) {
    FrameReader r;
    const QByteArray two = frame(Msg::Status, 1) + frame(Msg::ListServers, 2);
    r.append(two.left(3));
    EXPECT_FALSE(r.next());
    r.append(two.mid(3, 5));
    EXPECT_FALSE(r.next()); // 8 bytes: the first frame is 9
    r.append(two.mid(8));
    auto a = r.next(), b = r.next();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->type, Msg::Status);
    EXPECT_EQ(b->id, 2u);
    EXPECT_FALSE(r.failed());

    // A length of 4 cannot hold the type and the id, so a frame needs at least 5. 0x00400001 =
    // 4194305 and 0xffffffff are refused from the length alone, before any body arrives. A length
    // of 5 is read, but type 0x42 is unknown.
    struct Case {
        const char* hex;
        const char* error;
    } cases[] = {
        {"00000004 01 000000", "bad frame length 4"},
        {"00400001 01", "bad frame length 4194305"},
        {"ffffffff", "bad frame length 4294967295"},
        {"00000005 42 00000001", "unknown message type 0x42"},
    };
    for (const Case& c : cases) {
        FrameReader bad;
        bad.append(QByteArray::fromHex(QByteArray(c.hex).replace(' ', "")));
        EXPECT_FALSE(bad.next());
        EXPECT_EQ(bad.error(), c.error);
    }
}

// The fixed seed 7 makes the 2000 inputs, each 0 to 63 random bytes, the same on every run.
// Results are dropped: the test passes if nothing crashes. The while loop ends because next()
// returns nothing once the bytes run out or the reader fails.
TEST(OpcWire, RandomBytesNeverCrash) {
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n) {
        QByteArray b(int(rng() % 64), '\0');
        for (char& c : b)
            c = char(rng());
        decodeAddItemsReq(b);
        decodeDataMsg(b);
        decodeBrowseRep(b);
        decodeValuesRep(b);
        FrameReader r;
        r.append(b);
        while (r.next()) {
        }
    }
    SUCCEED();
}

// Booleans print as True, doubles use a capital E with no padded exponent, and non-Latin strings
// pass through unchanged.
TEST(OpcWire, ValueTexts) {
    EXPECT_EQ(Value::ofBool(true).toText(), "True");
    EXPECT_EQ(Value::ofInt(-3).toText(), "-3");
    EXPECT_EQ(Value::ofDouble(1.5e-7).toText(), "1.5E-7");
    EXPECT_EQ(Value::ofString(QStringLiteral("ток")).toText(), "ток");
}
