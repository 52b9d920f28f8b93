// The link layer of the IEC 60870-5-104 station driven without a network:
// bytes in, bytes out, time given by the test.
#include "slaves/iec104asdu.h"
#include "slaves/iec104link.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

using namespace kordan;

namespace {

// Same helper as in the ASDU tests: spaced hex in, bytes out.
QByteArray hex(const char* s) {
    return QByteArray::fromHex(QByteArray(s).replace(' ', ""));
}
// Uppercase spaced hex, the form the expected frames are written in.
QString text(const QByteArray& b) {
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

// A link with its output and the ASDUs it hands on recorded.
struct LinkFixture : ::testing::Test {
    // The tests below bear out these values: a send buffer of 12, an acknowledgement after 8
    // received I-frames, 15000 ms for an unanswered frame, 10000 ms before acknowledging, and
    // 20000 ms of silence before TESTFR.
    Iec104Link link{Iec104LinkParams{12, 8, 15000, 10000, 20000}};
    QStringList sent;   // frames written, as hex
    QStringList asdus;  // ASDUs handed on, as hex
    QStringList errors; // level-0 records
    // The link takes time only through its arguments, so the tests move this millisecond count by
    // hand.
    qint64 t = 0;

    void SetUp() override {
        link.write = [this](const QByteArray& b) {
            sent << text(b);
            return true;
        };
        link.onAsdu = [this](const QByteArray& a) { asdus << text(a); };
        link.trace = [this](int level, const QString& l) {
            if (level == 0) errors << l;
        };
        // Connect resets the link's state at the given time, which is why later tests call it
        // again to start each case afresh.
        link.Connect(t);
    }
    void in(const char* h) { link.received(hex(h), t); }
    void start() {
        // STARTDT act (control byte 07). Its confirmation is cleared so that each test sees only
        // its own output.
        in("68 04 07 00 00 00");
        sent.clear();
    }
    // An I-frame of the peer with N(S) ns, N(R) nr and a one-byte ASDU tail.
    void iframe(int ns, int nr = 0) {
        // Length 0E = 14 covers the four control bytes and a ten-byte interrogation ASDU.
        QByteArray f = hex("68 0E 00 00 00 00 64 01 06 00 01 00 00 00 00 14");
        // N(S) is stored shifted left by one across two bytes, low byte first. For ns = 130, 260 =
        // 0x104 gives 04 then 01.
        f[2] = char((ns << 1) & 0xFF);
        f[3] = char(ns >> 7);
        f[4] = char((nr << 1) & 0xFF);
        f[5] = char(nr >> 7);
        link.received(f, t);
    }
};

TEST_F(LinkFixture, UFormatFunctionsAnswerWithTheirConfirmations) {
    struct Case {
        const char* act;
        const char* con;
        bool started;
    };
    // TESTFR (43) is answered with 83 even before STARTDT, STARTDT (07) with 0B, and STOPDT (13)
    // with 23, which ends data transfer.
    const Case cases[] = {
        {"68 04 43 00 00 00", "68 04 83 00 00 00", false}, // TESTFR before STARTDT
        {"68 04 07 00 00 00", "68 04 0B 00 00 00", true},
        {"68 04 43 00 00 00", "68 04 83 00 00 00", true},
        {"68 04 13 00 00 00", "68 04 23 00 00 00", false},
    };
    for (const Case& c : cases) {
        sent.clear();
        in(c.act);
        EXPECT_EQ(sent, QStringList{c.con}) << c.act;
        EXPECT_EQ(link.DataTransferStarted(), c.started) << c.act;
    }
    EXPECT_FALSE(link.mustClose());
}

TEST_F(LinkFixture, IFramesBeforeStartdtAreDropped) {
    // An I-frame before STARTDT is not handed on, only logged, and the link stays open.
    iframe(0);
    EXPECT_TRUE(asdus.isEmpty());
    EXPECT_EQ(errors, QStringList{"!!! Данные не принимаем т.к. не было STARTDT!"});
    EXPECT_FALSE(link.mustClose());
}

TEST_F(LinkFixture, EightIFramesAreAcknowledgedByOneSFrame) {
    start();
    for (int i = 0; i < 7; ++i)
        iframe(i);
    EXPECT_TRUE(sent.isEmpty());
    iframe(7);
    // N(R) 8 shifted left by one is 0x10, hence "10 00".
    EXPECT_EQ(sent, QStringList{"68 04 01 00 10 00"});
    EXPECT_EQ(asdus.size(), 8);
    t += 20000;
    link.Tick(t); // nothing left to acknowledge; t3 sends TESTFR only
    EXPECT_EQ(sent, (QStringList{"68 04 01 00 10 00", "68 04 43 00 00 00"}));
}

// t2 runs from the first unacknowledged frame: 6000 + 3999 ms is still short, and 10000 ms sends
// N(R) 1 as "02 00".
TEST_F(LinkFixture, OneIFrameIsAcknowledgedWhenT2RunsOutFromItsArrival) {
    start();
    iframe(0);
    t += 6000;
    link.Tick(t);
    // A later frame does not restart t2: the first one is still waiting.
    in("68 04 43 00 00 00");
    sent.clear();
    t += 3999;
    link.Tick(t);
    EXPECT_TRUE(sent.isEmpty());
    t += 1;
    link.Tick(t);
    EXPECT_EQ(sent, QStringList{"68 04 01 00 02 00"});
}

TEST_F(LinkFixture, SilenceForT3SendsTestfrAndNoAnswerForT1Closes) {
    start();
    t += 19999;
    link.Tick(t);
    EXPECT_TRUE(sent.isEmpty());
    t += 1;
    link.Tick(t);
    // t3 counts from the last received frame: nothing at 19999 ms, TESTFR at exactly 20000 ms.
    EXPECT_EQ(sent, QStringList{"68 04 43 00 00 00"});
    in("68 04 83 00 00 00"); // answered: all is well
    t += 20000;
    link.Tick(t);
    // The answer restarted t3, so 20000 ms later a second TESTFR goes out. Left unanswered for
    // 15000 ms, it closes the link.
    EXPECT_EQ(sent.size(), 2);
    t += 15000;
    link.Tick(t);
    EXPECT_TRUE(link.mustClose());
}

TEST_F(LinkFixture, UnacknowledgedIFrameClosesAfterT1AndAcknowledgementsFreeOnlyWhatTheyCover) {
    start();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(link.QueueASDU(hex("01 01 14 00 01 00 64 00 00 01")));
    link.sendPending(t);
    ASSERT_EQ(sent.size(), 3);
    // The third frame carries N(S) 2, shifted to 04 00.
    EXPECT_EQ(sent[2], "68 0E 04 00 00 00 01 01 14 00 01 00 64 00 00 01");
    t += 10000;
    // N(R) 2 (04 00) frees N(S) 0 and 1 and leaves the third unacknowledged.
    in("68 04 01 00 04 00"); // acknowledges the first two
    EXPECT_EQ(link.unacknowledgedSent(), 1);
    t += 4999;
    link.Tick(t); // the third was sent at 0
    EXPECT_FALSE(link.mustClose());
    t += 1;
    link.Tick(t);
    EXPECT_TRUE(link.mustClose());
}

TEST_F(LinkFixture, AcknowledgementOutsideTheWindowCloses) {
    start();
    ASSERT_TRUE(link.QueueASDU(hex("01 01 14 00 01 00 64 00 00 01")));
    link.sendPending(t);
    // Acknowledging more frames than were sent cannot be honoured, and the link closes.
    in("68 04 01 00 04 00"); // N(R) 2, only one was sent
    EXPECT_TRUE(link.mustClose());
}

TEST_F(LinkFixture, SendBufferHoldsK) {
    start();
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(link.QueueASDU(hex("01 01 14 00 01 00 64 00 00 01")));
    // The thirteenth ASDU is refused because twelve fill the buffer.
    EXPECT_FALSE(link.QueueASDU(hex("01 01 14 00 01 00 64 00 00 01")));
    link.sendPending(t);
    EXPECT_EQ(sent.size(), 12);
    int room = 0;
    link.onRoom = [&] { room = link.room(); };
    in("68 04 01 00 10 00"); // 8 acknowledged
    // 12 sent minus 8 acknowledged leaves 4 outstanding, so room reports 12 - 4 = 8 when onRoom
    // fires.
    EXPECT_EQ(room, 8);
}

TEST_F(LinkFixture, SequenceBreakClosesAndHandsNothingOn) {
    struct Case {
        const char* name;
        int first, second;
    };
    const Case cases[] = {{"ahead", 0, 2}, {"behind (a repetition)", 0, 0}};
    for (const Case& c : cases) {
        // Errors are cleared for each case, so the final check covers only the repetition case.
        asdus.clear();
        errors.clear();
        link.Connect(t);
        start();
        iframe(c.first);
        iframe(c.second);
        // Only the first, in-sequence frame is handed on; the out-of-order one is not.
        EXPECT_EQ(asdus.size(), 1) << c.name;
        EXPECT_TRUE(link.mustClose()) << c.name;
    }
    EXPECT_EQ(
        errors,
        QStringList{"Error Нарушена последовательность APDU_I. vr=2 < vsSecond=0 Разрываем соединение!"});
}

TEST_F(LinkFixture, ReceiveNumberWrapsFrom32767To0) {
    start();
    // N(S) 0 to 32767 in turn. After the last, 32767 written as FE FF, vr wraps to 0 and the next
    // frame's N(S) 0 is in sequence.
    for (int i = 0; i < 32768; ++i)
        iframe(i);
    EXPECT_EQ(link.vr(), 0);
    iframe(0);
    EXPECT_FALSE(link.mustClose());
    EXPECT_EQ(link.vr(), 1);
    EXPECT_EQ(asdus.size(), 32769);
}

TEST_F(LinkFixture, SendNumberWrapsAndPeerAcknowledgesAcrossTheWrap) {
    start();
    for (int i = 0; i < 32767; ++i) {
        ASSERT_TRUE(link.QueueASDU(hex("01 01 14 00 01 00 64 00 00 01")));
        link.sendPending(t);
        QByteArray s = hex("68 04 01 00 00 00");
        // Each S-frame acknowledges everything sent so far, so the send buffer never fills across
        // the 32767 rounds.
        const int nr = (i + 1) % 32768;
        s[4] = char((nr << 1) & 0xFF);
        s[5] = char(nr >> 7);
        link.received(s, t);
    }
    sent.clear();
    ASSERT_TRUE(link.QueueASDU(hex("01 01 14 00 01 00 64 00 00 01")));
    ASSERT_TRUE(link.QueueASDU(hex("01 01 14 00 01 00 64 00 00 01")));
    link.sendPending(t);
    // The next two frames take N(S) 32767 (FE FF) and then 0 (00 00).
    EXPECT_EQ(sent, (QStringList{"68 0E FE FF 00 00 01 01 14 00 01 00 64 00 00 01",
                                 "68 0E 00 00 00 00 01 01 14 00 01 00 64 00 00 01"}));
    in("68 04 01 00 02 00"); // N(R) 1 acknowledges both
    EXPECT_FALSE(link.mustClose());
    EXPECT_EQ(link.unacknowledgedSent(), 0);
}

TEST_F(LinkFixture, ApduSplitOverReadsIsReassembled) {
    start();
    // Five bytes, then six: the header and part of the ASDU, which is held back until complete.
    in("68 0E 00 00 00");
    in("00 64 01 06 00 01");
    EXPECT_TRUE(asdus.isEmpty());
    // This read completes the ASDU and starts a TESTFR whose last two bytes arrive in the next
    // read.
    in("00 00 00 00 14 68 04 43 00");
    EXPECT_EQ(asdus, QStringList{"64 01 06 00 01 00 00 00 00 14"});
    in("00 00");
    // Only the TESTFR answer goes out; the one I-frame waits for t2.
    EXPECT_EQ(sent, QStringList{"68 04 83 00 00 00"});
}

TEST_F(LinkFixture, ManyFramesInOneReadAreAllHandedOn) {
    start();
    QByteArray chunk;
    for (int ns = 0; ns < 30; ++ns) {
        QByteArray f = hex("68 0E 00 00 00 00 64 01 06 00 01 00 00 00 00 14");
        // With ns below 128, ns << 1 is at most 58, fits one byte, and the high byte stays zero.
        f[2] = char(ns << 1);
        chunk += f;
    }
    link.received(chunk, t);
    EXPECT_EQ(asdus.size(), 30);
    EXPECT_EQ(link.vr(), 30);
    // One acknowledgement at the end of the read covers them all.
    EXPECT_EQ(sent, QStringList{"68 04 01 00 3C 00"});
}

TEST_F(LinkFixture, BrokenStreamCloses) {
    // A wrong start byte, a length under 4, and a length of 254, above the protocol's 253-byte
    // limit: each closes the link without a reply.
    const char* cases[] = {"67 04 43 00 00 00", "68 03 43 00 00", "68 FE"};
    for (const char* c : cases) {
        link.Connect(t);
        sent.clear();
        in(c);
        EXPECT_TRUE(link.mustClose()) << c;
        EXPECT_TRUE(sent.isEmpty()) << c;
    }
}

TEST_F(LinkFixture, BadUFrameIsRecordedAndIgnored) {
    // A STARTDT with a nonzero fourth byte is logged and ignored instead of closing the link.
    in("68 04 07 00 01 00");
    EXPECT_EQ(errors, QStringList{"Формат U ошибка в длине или байты 3,4,5<>0"});
    EXPECT_FALSE(link.DataTransferStarted());
    EXPECT_FALSE(link.mustClose());
}

// Frames of random content behind well-formed headers, and random bytes:
// everything handed on is read only as far as it goes.
TEST_F(LinkFixture, RandomFramesAreHandledWithinTheirBounds) {
    // The fixed seed makes every run draw the same frames.
    std::mt19937 rnd(104);
    int parsed = 0;
    link.onAsdu = [&](const QByteArray& a) {
        iec104::AsduView v;
        QString why;
        if (iec104::parseAsdu(a, &v, &why) == iec104::ParseResult::Ok) ++parsed;
    };
    for (int round = 0; round < 3000; ++round) {
        link.Connect(t);
        in("68 04 07 00 00 00");
        QByteArray chunk;
        for (int f = 0; f < 4; ++f) {
            // Lengths run from 4 to 253, so every header is well formed before corruption.
            const int len = 4 + int(rnd() % 250);
            chunk.append(char(0x68));
            chunk.append(char(len));
            // In-sequence I-frames mostly, so the ASDUs get through.
            const int ns = link.vr() + f;
            chunk.append(char((ns << 1) & 0xFE));
            chunk.append(char(ns >> 7));
            chunk.append(char(0));
            chunk.append(char(0));
            for (int i = 4; i < len; ++i)
                chunk.append(char(rnd() % 8 == 0 ? rnd() % 256 : rnd() % 4));
            // One round in three overwrites a random byte anywhere in the chunk so far, headers
            // included.
            if (rnd() % 3 == 0) chunk[int(rnd() % chunk.size())] = char(rnd() % 256);
        }
        link.received(chunk, t);
        t += 1;
        link.Tick(t);
    }
    // Some ASDUs must parse; the rest only must not be read outside their bounds.
    EXPECT_GT(parsed, 0);
}

} // namespace
