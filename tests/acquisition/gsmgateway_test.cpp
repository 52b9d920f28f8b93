// The gateway packet of "Меркурий 228" and the modem's reading of replies:
// expected bytes worked out by hand from the packet layout.
#include "acquisition/gsmgatewaycodec.h"
#include "acquisition/gsmmodemruntime.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Drops spaces so the expected bytes can be written in readable groups.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Type 0 is the gateway kind; the test for other modems sets Type 1 to get plain frames.
TGSMmodem gateway() {
    TGSMmodem m;
    m.Name = "G";
    m.Type = 0;
    return m;
}

} // namespace

TEST(GsmGatewayCodec, Crc24AndTimeEncoding) {
    // The CRC is checked against the common check string.
    EXPECT_EQ(gwCrc24(QByteArray("123456789")), 0x21CF02u);
    const struct {
        int t;
        int byte;
    } times[] = {{0, 0x00},   {4, 0x04},   {9, 0x09},    {10, 0x11},    {99, 0x19},  {100, 0x21},
                 {600, 0x26}, {999, 0x29}, {1000, 0x31}, {15000, 0x3F}, {15001, 60}, {-5, 0x00}};
    for (const auto& c : times)
        EXPECT_EQ(gwEncodeTime(c.t), c.byte) << c.t;
    EXPECT_EQ(gwConfigPayload(1, 6, 600, 4), hex("01 16 26 04"));
    EXPECT_EQ(gwConfigPayload(2, 11, 20000, 255), hex("02 1B 3C 22"));
}

TEST(GsmGatewayCodec, WrapLaysOutHeaderPayloadAndCheckByte) {
    EXPECT_EQ(gwWrap(2, 1, hex("01 03 00 00 00 01 84 0A")),
              hex("BB EE 9B 02 00 08 00 01 01 03 00 00 00 01 84 0A 92"));
    EXPECT_EQ(gwWrap(1, 0, hex("01 16 26 04")), hex("27 B7 FC 01 00 04 00 00 01 16 26 04 40"));
    EXPECT_EQ(gwWrap(7, 1, QByteArray()), hex("A8 DB A2 07 00 00 00 01 FF"));
    // A payload of 0x10000 bytes is refused with an empty result.
    EXPECT_TRUE(gwWrap(1, 1, QByteArray(0x10000, 'x')).isEmpty());
    // Packet numbers run to 65000 and then start again at 1, not 0.
    EXPECT_EQ(gwNextNumber(64999), 65000);
    EXPECT_EQ(gwNextNumber(65000), 1);
}

TEST(GsmGatewayCodec, UnwrapChecksEveryLength) {
    const QByteArray good = hex("EF 69 6C E8 FD 07 00 02 01 03 02 00 07 F9 86 8B"); // number 65000
    const QByteArray empty7 = hex("A8 DB A2 07 00 00 00 01 FF");                    // number 7, L 0
    QByteArray badCrc = good;
    // Flipping one bit in a header byte must make the CRC fail.
    badCrc[1] = char(badCrc[1] ^ 1);
    // The header is right, but L claims 8 bytes more than came.
    const QByteArray longLen = hex("B6 C1 E7 E8 FD 0F 00 02 01 03 02 00 07 F9 86 8B");
    const struct {
        const char* name;
        QByteArray reply;
        uint16_t sent;
        GwReply status;
        int number;
        QByteArray payload;
    } cases[] = {
        {"good", good, 65000, GwReply::Good, 65000, hex("01 03 02 00 07 F9 86")},
        {"trailing bytes ignored", good + "xyz", 65000, GwReply::Good, 65000, hex("01 03 02 00 07 F9 86")},
        {"nine bytes are no packet", empty7, 7, GwReply::Short, 0, {}},
        {"bad crc", badCrc, 65000, GwReply::BadPacket, 65000, {}},
        {"length beyond the reply", longLen, 65000, GwReply::BadPacket, 65000, {}},
        {"previous number", good, 1, GwReply::Previous, 65000, hex("01 03 02 00 07 F9 86")},
        {"other number", good, 3, GwReply::OtherNumber, 65000, hex("01 03 02 00 07 F9 86")},
        {"two at once", empty7 + good, 65000, GwReply::Good, 65000, hex("01 03 02 00 07 F9 86")},
        {"second one cut", good + good.left(12), 65000, GwReply::BadSecond, 65000, {}},
        {"second one too short to hold a header", good + "1234567", 65000, GwReply::BadSecond, 0x3534, {}},
        {"second one with a bad crc", good + badCrc, 65000, GwReply::BadSecond, 65000, {}},
    };
    for (const auto& c : cases) {
        const GwUnwrapped u = gwUnwrap(c.reply, c.sent);
        EXPECT_EQ(u.status, c.status) << c.name;
        EXPECT_EQ(u.number, c.number) << c.name;
        EXPECT_EQ(u.payload, c.payload) << c.name;
    }
    // Random bytes of every length up to a few packets: answered, never read past their end.
    QRandomGenerator rng(17);
    for (int i = 0; i < 20000; ++i) {
        QByteArray junk(rng.bounded(60), '\0');
        for (char& ch : junk)
            ch = char(rng.bounded(256));
        // Odd iterations longer than eight bytes get a valid header whose length has nothing to do
        // with the random bytes behind it.
        if (junk.size() > 8 && i % 2) { // a right header over garbage lengths
            const QByteArray h = gwWrap(uint16_t(i), 1, QByteArray(rng.bounded(30), 'a'));
            junk.replace(0, 8, h.left(8));
        }
        const GwUnwrapped u = gwUnwrap(junk, 5);
        // Whatever the status, the payload never claims more bytes than came in.
        EXPECT_LE(u.payload.size(), junk.size());
    }
}

TEST(GsmModemPackets, UnwrapMessagesAndPacketLog) {
    GsmModemRuntime m(3, gateway());
    QStringList messages, log;
    m.onMessage = [&](const QString& t) { messages << t; };
    auto put = [&](const QString& l) { log << l; };
    // Starting at 64999 makes the next wrap use 65000. The value given to wrap lands at offset 7,
    // where gwWrap puts its second argument.
    m.setPacketNumber(64999);
    const QByteArray out = m.wrap(2, QByteArray("\x01\x03", 2));
    EXPECT_EQ(m.packetNumber(), 65000);
    EXPECT_EQ(uint8_t(out[7]), 2);

    const QByteArray reply = hex("EF 69 6C E8 FD 07 00 02 01 03 02 00 07 F9 86 8B");
    // A good reply returns the payload and stamps lastReplyMs with the time passed in.
    EXPECT_EQ(m.unwrap(reply, 10, put), hex("01 03 02 00 07 F9 86"));
    EXPECT_EQ(m.lastReplyMs, 10);
    EXPECT_EQ(messages.last(), QString::fromUtf8("Успешно получен пакет N 65000"));

    QByteArray bad = reply;
    // Zeroing the first byte breaks the CRC. The message and the log get the same text with a hex
    // dump ending in a space; the log copy has a leading space.
    bad[0] = 0;
    EXPECT_TRUE(m.unwrap(bad, 11, put).isEmpty());
    const QString badHex = "00 69 6C E8 FD 07 00 02 01 03 02 00 07 F9 86 8B ";
    EXPECT_EQ(messages.last(),
              QString::fromUtf8("Ошибка контрольной суммый CRC24 в пакете N 65000 . Пакет: ") + badHex);
    EXPECT_EQ(log.last(),
              QString::fromUtf8(" Ошибка контрольной суммый CRC24 в пакете N 65000 . Пакет: ") + badHex);

    // The next packet is 1; the answer to 65000 comes late: ask again.
    m.wrap(2, QByteArray("\x01\x03", 2));
    log.clear();
    EXPECT_EQ(m.unwrap(reply, 12, put), QByteArray("+++++"));
    EXPECT_EQ(messages.last(), QString::fromUtf8("Пришел пакет N65000, а отправляли 1"));
    EXPECT_EQ(log, (QStringList{QString::fromUtf8(" Пришел пакет N65000, а отправляли 1"),
                                QString::fromUtf8(" Сейчас ещё раз попробую прочитать ")}));

    // A number that is neither current nor previous gives an empty result.
    m.setPacketNumber(9);
    EXPECT_TRUE(m.unwrap(reply, 13, put).isEmpty());
    log.clear();
    m.setPacketNumber(65000);
    // A complete packet followed by a cut one logs the surplus and then a CRC error, both with the
    // full dump.
    const QByteArray two = reply + reply.left(12);
    EXPECT_TRUE(m.unwrap(two, 14, put).isEmpty());
    const QString twoHex =
        "EF 69 6C E8 FD 07 00 02 01 03 02 00 07 F9 86 8B EF 69 6C E8 FD 07 00 02 01 03 02 00 ";
    EXPECT_EQ(
        log, (QStringList{QString::fromUtf8(" много байт пришло в пакете N 65000 . Пакет: ") + twoHex,
                          QString::fromUtf8(" ()Ошибка контрольной суммый CRC24 в пакете N 65000 . Пакет: ") +
                              twoHex}));

    // An empty reply leaves lastReplyMs at 14, the time of the previous call.
    EXPECT_TRUE(m.unwrap(QByteArray(), 15, put).isEmpty());
    EXPECT_EQ(messages.last(), QString::fromUtf8("Нет ответа на запрос"));
    EXPECT_EQ(m.lastReplyMs, 14);
    // Up to nine bytes are handed on as they came.
    EXPECT_EQ(m.unwrap(QByteArray("\r\nOK\r\n"), 16, put), QByteArray("\r\nOK\r\n"));
}

// A modem that is not a gateway returns the frame unchanged but still records when it came.
TEST(GsmModemPackets, OtherModemsPassFramesAndStatusTextsAreBounded) {
    TGSMmodem cfg = gateway();
    cfg.Type = 1;
    GsmModemRuntime m(1, cfg);
    const QByteArray frame("\x01\x03\x02\x00\x07\xF9\x86", 7);
    EXPECT_EQ(m.unwrap(frame, 20, {}), frame);
    EXPECT_EQ(m.lastReplyMs, 20);
    // The status text is cut to kMaxStatusText, and the end of the text is kept.
    m.setLastAnswer(QString(5000, u'x') + "END");
    EXPECT_EQ(m.status().lastAnswer.size(), GsmModemRuntime::kMaxStatusText);
    EXPECT_TRUE(m.status().lastAnswer.endsWith("END"));
}
