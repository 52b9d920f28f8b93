/*
 * Builds and checks the gateway's packets: a table-driven CRC-24 guards the five header bytes
 * after it, a byte sum guards the payload, and gwUnwrap sorts a reply into the GwReply cases,
 * taking the second of two packets that arrived together. gwWrapInto fills the header before
 * computing its CRC, gwWrap is its allocating form, and the helpers below read little-endian
 * values for gwUnwrap.
 */
#include "acquisition/gsmgatewaycodec.h"

#include <array>

namespace kordan {

namespace {

constexpr uint32_t kCrc24Init = 0xB704CE;
constexpr uint32_t kCrc24Poly = 0x1864CFB;

// Byte-at-a-time table: the packet header is short, but a benchmarked
// wrap and unwrap per polled frame should cost next to nothing.
constexpr std::array<uint32_t, 256> makeCrc24Table() {
    std::array<uint32_t, 256> t{};
    // Each entry is the CRC register after index i, placed in the top byte, is shifted through
    // eight steps, so gwCrc24 can take a whole byte per lookup.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 16;
        for (int k = 0; k < 8; ++k) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= kCrc24Poly;
        }
        t[i] = crc & 0xFFFFFF;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrc24Table = makeCrc24Table();

uint8_t at(const QByteArray& b, qsizetype i) {
    return uint8_t(b[i]);
}

uint16_t word(const QByteArray& b, qsizetype i) {
    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    return uint16_t(at(b, i) | (at(b, i + 1) << 8));
}

// The header's CRC-24 (bytes 0..2) against bytes 3..7; the caller made sure
// that eight bytes are there.
bool headerGood(const QByteArray& b) {
    const uint32_t crc = gwCrc24(reinterpret_cast<const uint8_t*>(b.constData()) + 3, 5);
    return (at(b, 0) | (at(b, 1) << 8) | (uint32_t(at(b, 2)) << 16)) == crc;
}

} // namespace

uint32_t gwCrc24(const uint8_t* data, size_t n) {
    uint32_t crc = kCrc24Init;
    for (size_t i = 0; i < n; ++i)
        crc = ((crc << 8) ^ kCrc24Table[((crc >> 16) ^ data[i]) & 0xFF]) & 0xFFFFFF;
    return crc;
}

uint8_t gwEncodeTime(int t) {
    // Worked: 7 ms stays 7, 250 gives 0x22 and 2500 gives 0x32, so the lower digits are dropped; a
    // negative time becomes 0.
    if (t > 15000) return 60;
    if (t >= 1000) return uint8_t(0x30 | (t / 1000));
    if (t >= 100) return uint8_t(0x20 | (t / 100));
    if (t >= 10) return uint8_t(0x10 | (t / 10));
    return uint8_t(t < 0 ? 0 : t);
}

QByteArray gwConfigPayload(int gatewayPort, int speedIndex, int skipTimeoutMs, int endPause) {
    QByteArray p(4, '\0');
    p[0] = char(uint8_t(gatewayPort));
    p[1] = char(uint8_t(speedIndex) | 0x10);
    p[2] = char(gwEncodeTime(skipTimeoutMs));
    p[3] = char(gwEncodeTime(endPause));
    return p;
}

bool gwWrapInto(QByteArray& out, uint16_t number, uint8_t channel, const char* payload, int size) {
    if (size < 0 || size > 0xFFFF) {
        out.clear();
        return false;
    }
    // The header bytes 3..7 are written before the CRC because the CRC is computed over them.
    out.resize(kGwOverhead + size);
    auto* b = reinterpret_cast<uint8_t*>(out.data());
    b[3] = uint8_t(number);
    b[4] = uint8_t(number >> 8);
    b[5] = uint8_t(size);
    b[6] = uint8_t(size >> 8);
    b[7] = channel;
    const uint32_t crc = gwCrc24(b + 3, 5);
    b[0] = uint8_t(crc);
    b[1] = uint8_t(crc >> 8);
    b[2] = uint8_t(crc >> 16);
    unsigned sum = 0;
    for (int i = 0; i < size; ++i) {
        const uint8_t v = uint8_t(payload[i]);
        b[kGwHeaderSize + i] = v;
        sum += v;
    }
    // A payload of 0x01, 0x02 sums to 3 and gives check byte 2; an empty payload gives 0xFF.
    b[kGwHeaderSize + size] = uint8_t(sum - 1);
    return true;
}

QByteArray gwWrap(uint16_t number, uint8_t channel, const QByteArray& payload) {
    QByteArray out;
    // An oversized payload leaves out empty, and that is what the caller gets back.
    if (payload.size() <= 0xFFFF) gwWrapInto(out, number, channel, payload.constData(), int(payload.size()));
    return out;
}

GwUnwrapped gwUnwrap(const QByteArray& reply, uint16_t sent) {
    GwUnwrapped r;
    // Nine bytes or fewer stay Short, so even a whole packet with an empty payload is handed on
    // unchanged.
    if (reply.size() <= kGwOverhead) return r; // Short
    r.number = word(reply, 3);
    const qsizetype len = word(reply, 5);
    if (!headerGood(reply) || reply.size() < len + kGwOverhead) {
        r.status = GwReply::BadPacket;
        return r;
    }
    qsizetype start = 0;
    qsizetype plen = len;
    // With a first length of 4 (a 13-byte packet), a reply of 20 bytes or more is split; a 19-byte
    // reply is taken as one packet, and the bytes past it are dropped.
    if (reply.size() > len + 15) {
        // A late answer and the awaited one came together: the second counts,
        // and it must fill the rest exactly.
        r.twoPackets = true;
        r.firstNumber = r.number;
        start = len + kGwOverhead;
        const qsizetype rest = reply.size() - start;
        // The second number is read once its five bytes exist, so a BadSecond report can still
        // name it.
        r.number = rest >= 5 ? word(reply, start + 3) : 0;
        if (rest < kGwOverhead) {
            r.status = GwReply::BadSecond;
            return r;
        }
        const QByteArray second = reply.mid(start, kGwHeaderSize);
        plen = word(reply, start + 5);
        if (!headerGood(second) || rest != plen + kGwOverhead) {
            r.status = GwReply::BadSecond;
            return r;
        }
    }
    r.payload = reply.mid(start + kGwHeaderSize, plen);
    // When 1 was sent, 65000 counts as the previous number, following the wrap of
    // gwPreviousNumber.
    if (r.number == sent)
        r.status = GwReply::Good;
    else if (r.number == gwPreviousNumber(sent))
        r.status = GwReply::Previous;
    else
        r.status = GwReply::OtherNumber;
    return r;
}

} // namespace kordan
