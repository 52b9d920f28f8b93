#include "acquisition/simplepollercodec.h"

#include "common/modbusframes.h"

#include <algorithm>

namespace kordan {

namespace {

QByteArray withCrc(QByteArray f) {
    appendCrc(f);
    return f;
}

void put16(QByteArray& f, int v) {
    f.append(char((v >> 8) & 0xFF));
    f.append(char(v & 0xFF));
}

// The data bytes of a read reply: from the fourth byte up to the CRC, and
// no further than the byte count says.
QByteArray dataOf(const QByteArray& reply) {
    if (reply.size() < 5) return {};
    const int declared = uint8_t(reply[2]);
    const int present = int(reply.size()) - 5;
    return reply.mid(3, std::min(declared, present));
}

} // namespace

QByteArray spReadRequest(uint8_t unit, uint8_t function, int start, int count) {
    QByteArray f;
    f.append(char(unit));
    f.append(char(function));
    put16(f, start - 1);
    f.append('\0');
    f.append(char(count & 0xFF));
    return withCrc(f);
}

QByteArray spRegisterWrite(uint8_t unit, int reg, uint16_t value) {
    QByteArray f;
    f.append(char(unit));
    f.append(char(0x10));
    put16(f, reg - 1);
    f.append('\0');
    f.append(char(1));
    f.append(char(2));
    put16(f, value);
    return withCrc(f);
}

QByteArray spCoilWrite(uint8_t unit, int reg, int value) {
    QByteArray f;
    f.append(char(unit));
    f.append(char(0x05));
    put16(f, reg - 1);
    f.append(char(value == 1 ? 0xFF : 0x00));
    f.append('\0');
    return withCrc(f);
}

bool spReplyComplete(const QByteArray& request, const QByteArray& reply) {
    if (request.size() < 2 || reply.size() < 2) return false;
    const uint8_t fn = uint8_t(request[1]);
    if (uint8_t(reply[1]) == (fn | 0x80)) return reply.size() >= 5;
    if (fn == 0x05 || fn == 0x10) return reply.size() >= 8;
    // A read reply says its own length: a short block ends as soon as it is whole.
    return reply.size() >= 3 && reply.size() >= 5 + uint8_t(reply[2]);
}

SpReply spCheckReply(const QByteArray& request, const QByteArray& reply) {
    if (reply.isEmpty()) return SpReply::None;
    if (reply.size() >= 2 && uint8_t(reply[1]) > 16) return SpReply::Exception;
    if (reply.size() < 5 || request.size() < 2) return SpReply::Bad;
    const uint16_t crc = crc16Modbus(reply.constData(), reply.size() - 2);
    const uint16_t got = uint16_t(uint8_t(reply[reply.size() - 2]) | (uint8_t(reply[reply.size() - 1]) << 8));
    if (crc != got) return SpReply::Bad;
    // A frame of another unit or function (a late answer, another master)
    // is no answer to this request.
    if (reply[0] != request[0] || reply[1] != request[1]) return SpReply::Bad;
    return SpReply::Good;
}

std::vector<int> spDecodeBits(const QByteArray& reply, int count) {
    std::vector<int> out(size_t(std::max(count, 0)), -1);
    const QByteArray data = dataOf(reply);
    for (int k = 0; k < count; ++k) {
        const int byte = k / 8;
        if (byte >= data.size()) break;
        out[size_t(k)] = (uint8_t(data[byte]) >> (k % 8)) & 1;
    }
    return out;
}

std::vector<int> spDecodeRegisters(const QByteArray& reply, int count) {
    std::vector<int> out(size_t(std::max(count, 0)), -1);
    const QByteArray data = dataOf(reply);
    for (int k = 0; k < count; ++k) {
        if (2 * k + 1 >= data.size()) break;
        out[size_t(k)] = (uint8_t(data[2 * k]) << 8) | uint8_t(data[2 * k + 1]);
    }
    return out;
}

} // namespace kordan
