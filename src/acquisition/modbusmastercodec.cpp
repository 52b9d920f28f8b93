/*
 * Turns register groups and written values into Modbus RTU frames, then checks and decodes what
 * comes back. A request is built with its CRC by mbReadRequest or mbWriteRequest. For TCP,
 * mbTcpRequest drops the CRC and adds the header, and mbTcpReplyToRtu gives the reply RTU shape
 * again, so mbCheckReply and the decoders treat both transports alike. mbExpectedReplyLength
 * serves both the completeness test while bytes arrive and the final length check. Register
 * numbers are 1-based and become wire addresses by subtracting one.
 */
#include "acquisition/modbusmastercodec.h"

#include "common/modbusframes.h"
#include "common/numbers.h"
#include "model/config/modbusmasterconfig.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace kordan {

namespace {

uint8_t byteAt(const QByteArray& b, qsizetype i) {
    return uint8_t(b[i]);
}

bool crcOk(const QByteArray& frame) {
    // Four bytes is the least that holds a unit and a function ahead of the two CRC bytes.
    if (frame.size() < 4) return false;
    const uint16_t crc = crc16Modbus(frame.constData(), frame.size() - 2);
    // The CRC travels low byte first, unlike the data words, which appendWord writes high byte
    // first.
    return byteAt(frame, frame.size() - 2) == (crc & 0xFF) && byteAt(frame, frame.size() - 1) == (crc >> 8);
}

void appendWord(QByteArray& b, uint16_t w) {
    b.append(char(w >> 8));
    b.append(char(w & 0xFF));
}

// The number of data bytes a read reply carries.
int readByteCount(uint8_t function, int count) {
    // Bits pack eight to a byte, so 10 coils need (10 + 7) / 8 = 2 bytes; registers take two bytes
    // each, so 10 registers need 20.
    return function <= 2 ? (count + 7) / 8 : 2 * count;
}

} // namespace

uint8_t mbReadFunction(int regType) {
    switch (regType) {
    case MbReg_Coils:
        return 1;
    case MbReg_DiscreteInputs:
        return 2;
    case MbReg_InputRegs:
        return 4;
    case MbReg_HoldingRegs:
    // HoldingBool groups are read as ordinary holding registers; publish reduces each value to 0
    // or 1.
    case MbReg_HoldingBool:
        return 3;
    default:
        return 0;
    }
}

bool mbGroupAddressable(int start, int count) {
    // The last address is start − 1 + count − 1, so start 65536 with count 1 passes and with count
    // 2 fails. count stops at 255 because the request carries it in one byte.
    return start >= 1 && count >= 1 && count <= 255 && qint64(start) - 1 + count - 1 <= 0xFFFF;
}

QByteArray mbReadRequest(uint8_t unit, uint8_t function, int start, int count) {
    QByteArray f;
    f.reserve(8);
    f.append(char(unit));
    f.append(char(function));
    appendWord(f, uint16_t(start - 1));
    // The quantity's high byte is sent as zero, which the 255 limit in mbGroupAddressable keeps
    // correct.
    f.append(char(0));
    f.append(char(count & 0xFF));
    appendCrc(f);
    return f;
}

int mbExpectedReplyLength(const QByteArray& request, const QByteArray& reply) {
    if (request.size() < 6) return 0;
    const uint8_t fn = byteAt(request, 1);
    // An exception is recognised as soon as the second byte arrives, so an exception reply
    // completes at 5 bytes instead of waiting for a read's full length.
    if (reply.size() >= 2 && byteAt(reply, 1) == (fn | 0x80)) return 5;
    switch (fn) {
    case 1:
    case 2:
    case 3:
    case 4:
        // Request byte 5 is the quantity. A read of 3 registers expects 5 + 6 = 11 bytes: unit,
        // function, byte count, six data bytes and the CRC.
        return 5 + readByteCount(fn, byteAt(request, 5));
    case 5:
    case 6:
    case 16:
        // Single writes echo the address and value, and function 16 echoes the address and
        // quantity; either way the reply is 8 bytes with its CRC.
        return 8;
    default:
        return 0;
    }
}

bool mbReplyComplete(const QByteArray& request, const QByteArray& reply) {
    const int len = mbExpectedReplyLength(request, reply);
    return len > 0 && reply.size() >= len;
}

QByteArray mbTcpRequest(const QByteArray& rtuRequest, uint8_t transaction) {
    const qsizetype body = rtuRequest.size() - 2; // without the CRC
    QByteArray f;
    f.reserve(6 + body);
    // Only the low byte of the length is filled. A read request of 8 bytes has a 6-byte body, so
    // the length field reads 6.
    f.append(char(0));
    f.append(char(transaction));
    f.append(char(0));
    f.append(char(0));
    f.append(char(0));
    f.append(char(body & 0xFF));
    f.append(rtuRequest.constData(), body);
    return f;
}

bool mbTcpReplyComplete(const QByteArray& reply) {
    if (reply.size() < 6) return false;
    const int len = (byteAt(reply, 4) << 8) | byteAt(reply, 5);
    return reply.size() >= 6 + len;
}

QByteArray mbTcpReplyToRtu(const QByteArray& reply, uint8_t transaction, QString* why) {
    auto bad = [&](const char* text) {
        if (why) *why = QString::fromLatin1(text);
        return QByteArray();
    };
    if (reply.size() <= 6) return bad("reply shorter than its header");
    // A reply carrying another transaction number is rejected, so a late answer to an earlier
    // request is not taken for this one.
    if (byteAt(reply, 1) != transaction || byteAt(reply, 0) != 0) return bad("foreign transaction");
    if (byteAt(reply, 2) != 0 || byteAt(reply, 3) != 0) return bad("not a Modbus header");
    // The length must equal exactly the bytes after the header; extra trailing bytes fail as well.
    if (byteAt(reply, 4) != 0 || byteAt(reply, 5) != reply.size() - 6) return bad("length does not match");
    QByteArray rtu = reply.mid(6);
    // A fresh CRC lets the reply pass mbCheckReply's CRC step while the unit, function and length
    // are still tested.
    appendCrc(rtu);
    return rtu;
}

MbReplyCheck mbCheckReply(const QByteArray& request, const QByteArray& reply) {
    MbReplyCheck r;
    // An empty reply stays Empty rather than Bad, so callers can tell silence from a garbled
    // answer.
    if (reply.isEmpty()) return r;
    auto bad = [&](const char* text) {
        r.status = MbReply::Bad;
        r.why = QString::fromLatin1(text);
        return r;
    };
    if (request.size() < 6) return bad("no request");
    if (reply.size() < 5) return bad("short frame");
    if (!crcOk(reply)) return bad("CRC error");
    if (byteAt(reply, 0) != byteAt(request, 0)) return bad("wrong unit");
    const uint8_t fn = byteAt(request, 1);
    const uint8_t got = byteAt(reply, 1);
    // The exception function is the request's with bit 7 set: 0x03 becomes 0x83, stored as 131.
    // The exception code in byte 2 reaches only why.
    if (got == (fn | 0x80)) {
        if (reply.size() != 5) return bad("wrong length");
        r.status = MbReply::Exception;
        r.errorNumber = got;
        r.why = QStringLiteral("exception %1").arg(byteAt(reply, 2));
        return r;
    }
    if (got != fn) return bad("wrong function");
    if (reply.size() != mbExpectedReplyLength(request, reply)) return bad("wrong length");
    if (fn <= 4) {
        if (byteAt(reply, 2) != readByteCount(fn, byteAt(request, 5))) return bad("wrong byte count");
    } else if (reply[2] != request[2] || reply[3] != request[3]) {
        return bad("wrong address");
    } else if (fn == 5 && (reply[4] != request[4] || reply[5] != request[5])) {
        return bad("wrong value");
    } else if (fn == 16 && (byteAt(reply, 4) != 0 || reply[5] != request[5])) {
        return bad("wrong quantity");
    }
    r.status = MbReply::Good;
    return r;
}

double mbDecodeWords(uint16_t word, uint16_t next, int format) {
    // next is the high half: words 0x0000 and 0x3F80 make 0x3F800000, which as Float32 is 1.0.
    const uint32_t both = (uint32_t(next) << 16) | word;
    switch (format) {
    case MbFmt_Int16:
        return int16_t(word);
    case MbFmt_UInt32:
        return double(both);
    case MbFmt_Int32:
        return double(int32_t(both));
    case MbFmt_Offset16:
        // Offset16 stores value + 32768, so word 0 decodes to −32768 and word 32768 decodes to 0.
        return double(word) - 32768.0;
    case MbFmt_Float32: {
        float f;
        std::memcpy(&f, &both, sizeof f);
        return double(f);
    }
    default:
        return word;
    }
}

MbGroupValues mbDecodeRegisters(const QByteArray& reply, int count, int format) {
    MbGroupValues g;
    g.values.assign(size_t(std::max(count, 0)), 0.0);
    g.valid.assign(size_t(std::max(count, 0)), false);
    const qsizetype words =
        reply.size() >= 5 ? std::min<qsizetype>((reply.size() - 5) / 2, byteAt(reply, 2) / 2) : 0;
    const bool wide = format == MbFmt_UInt32 || format == MbFmt_Int32 || format == MbFmt_Float32;
    auto word = [&](qsizetype k) {
        return uint16_t((byteAt(reply, 3 + 2 * k) << 8) | byteAt(reply, 4 + 2 * k));
    };
    for (qsizetype k = 0; k < count; ++k) {
        // A 32-bit row needs the next word too. With 3 words present, row 2 of a wide format stays
        // invalid.
        if (k >= words || (wide && k + 1 >= words)) continue;
        g.values[size_t(k)] = mbDecodeWords(word(k), wide ? word(k + 1) : 0, format);
        g.valid[size_t(k)] = true;
    }
    return g;
}

MbGroupValues mbDecodeBits(const QByteArray& reply, int count) {
    MbGroupValues g;
    g.values.assign(size_t(std::max(count, 0)), 0.0);
    g.valid.assign(size_t(std::max(count, 0)), false);
    // Bit k is bit k % 8 of data byte k / 8, so bit 9 is bit 1 of the second data byte.
    const qsizetype bytes = reply.size() >= 5 ? std::min<qsizetype>(reply.size() - 5, byteAt(reply, 2)) : 0;
    for (qsizetype k = 0; k < count && k / 8 < bytes; ++k) {
        g.values[size_t(k)] = (byteAt(reply, 3 + k / 8) >> (k % 8)) & 1;
        g.valid[size_t(k)] = true;
    }
    return g;
}

std::optional<QByteArray> mbWriteRequest(uint8_t unit, int regType, int reg, int format, double value,
                                         int trueValue, int falseValue, QString* why) {
    auto refuse = [&](const QString& text) -> std::optional<QByteArray> {
        if (why) *why = text;
        return std::nullopt;
    };
    if (!std::isfinite(value)) return refuse(QStringLiteral("value is not a number"));
    if (reg < 1 || reg - 1 > 0xFFFF)
        return refuse(QStringLiteral("register %1 is outside 1..65536").arg(reg));
    QByteArray f;
    f.append(char(unit));
    if (regType == MbReg_Coils) {
        f.append(char(5));
        appendWord(f, uint16_t(reg - 1));
        // Only a value that roundHalfEven makes exactly 1.0 sends 0xFF00; 0, 2 and −1 all send
        // 0x0000.
        f.append(char(roundHalfEven(value) == 1.0 ? 0xFF : 0x00));
        f.append(char(0));
        appendCrc(f);
        return f;
    }
    if (regType == MbReg_HoldingBool)
        value = value != 0 ? trueValue : falseValue;
    else if (regType != MbReg_InputRegs && regType != MbReg_HoldingRegs)
        return refuse(QStringLiteral("registers of type %1 are not written").arg(regType));

    // The integer formats check the rounded value, while Float32 checks and encodes the unrounded
    // one.
    const double v = roundHalfEven(value);
    auto outside = [&](double lo, double hi) {
        return refuse(
            QStringLiteral("%1 is outside %2..%3").arg(floatToStr(value), floatToStr(lo), floatToStr(hi)));
    };
    std::vector<uint16_t> words; // in the order they go on the wire
    switch (format) {
    case MbFmt_UInt16:
        if (v < 0 || v > 65535) return outside(0, 65535);
        words = {uint16_t(v)};
        break;
    case MbFmt_Int16:
        if (v < -32768 || v > 32767) return outside(-32768, 32767);
        words = {uint16_t(int16_t(v))};
        break;
    case MbFmt_Offset16:
        if (v < -32768 || v > 32767) return outside(-32768, 32767);
        // Offset16 sends value + 32768, so −1 goes out as 32767.
        words = {uint16_t(v + 32768)};
        break;
    case MbFmt_UInt32: {
        if (v < 0 || v > 4294967295.0) return outside(0, 4294967295.0);
        const uint32_t u = uint32_t(v);
        // Low word goes first on the wire, mirroring mbDecodeWords: 70000 = 0x00011170 goes out as
        // 0x1170, then 0x0001.
        words = {uint16_t(u & 0xFFFF), uint16_t(u >> 16)};
        break;
    }
    case MbFmt_Int32: {
        if (v < -2147483648.0 || v > 2147483647.0) return outside(-2147483648.0, 2147483647.0);
        const uint32_t u = uint32_t(int32_t(v));
        words = {uint16_t(u & 0xFFFF), uint16_t(u >> 16)};
        break;
    }
    case MbFmt_Float32: {
        if (std::fabs(value) > FLT_MAX) return outside(-FLT_MAX, FLT_MAX);
        const float fl = float(value);
        uint32_t u;
        std::memcpy(&u, &fl, sizeof u);
        words = {uint16_t(u & 0xFFFF), uint16_t(u >> 16)};
        break;
    }
    default:
        return refuse(QStringLiteral("unknown format %1").arg(format));
    }
    // A two-word value at register 65536 would spill past address 0xFFFF and is refused.
    if (reg - 1 + int(words.size()) - 1 > 0xFFFF)
        return refuse(QStringLiteral("register %1 is outside 1..65536").arg(reg + 1));
    f.append(char(16));
    appendWord(f, uint16_t(reg - 1));
    f.append(char(0));
    f.append(char(words.size()));
    f.append(char(2 * words.size()));
    for (uint16_t w : words)
        appendWord(f, w);
    appendCrc(f);
    return f;
}

QString mbHexText(const QByteArray& bytes) {
    QString s;
    s.reserve(bytes.size() * 3);
    static const char digits[] = "0123456789ABCDEF";
    for (char c : bytes) {
        // Byte 0x3A gives "3A ". A blank follows every byte, the last one included.
        s += QLatin1Char(digits[uint8_t(c) >> 4]);
        s += QLatin1Char(digits[uint8_t(c) & 15]);
        s += u' ';
    }
    return s;
}

} // namespace kordan
