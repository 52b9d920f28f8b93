/*
 * Frames Modbus traffic for the slave on both transports. RtuFramer keeps serial bytes in a
 * buffer, and next() cuts off one request at a time. It resynchronises on this slave's address
 * byte and checks the CRC that crc16Modbus computes. MbapFramer cuts TCP requests by the length in
 * their 7-byte header. Answers go out through rtuFrame, which adds the address and CRC, or through
 * mbapFrame, which puts the header in front.
 */
#include "slaves/modbusframes.h"

namespace kordan {

// Reflected CRC-16 with start value 0xFFFF: each byte is folded into the low bits, then eight
// shifts apply 0xA001 whenever a one drops out.
uint16_t crc16Modbus(const char* data, qsizetype size) {
    uint16_t crc = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= uint8_t(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

void appendCrc(QByteArray& frame) {
    const uint16_t crc = crc16Modbus(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

namespace {

bool crcChecks(const QByteArray& buf, qsizetype len) {
    if (len < 4 || len > buf.size()) return false;
    const uint16_t crc = crc16Modbus(buf.constData(), len - 2);
    return uint8_t(buf[len - 2]) == (crc & 0xFF) && uint8_t(buf[len - 1]) == (crc >> 8);
}

} // namespace

void RtuFramer::resync() {
    // Bytes before the first copy of the address cannot start a request to this slave. With no
    // such byte, the whole buffer is noise.
    const qsizetype at = buf_.indexOf(char(address_));
    if (at < 0)
        buf_.clear();
    else if (at > 0)
        buf_.remove(0, at);
}

void RtuFramer::dropOne() {
    if (!buf_.isEmpty()) buf_.remove(0, 1);
    resync();
}

std::optional<QByteArray> RtuFramer::next() {
    for (;;) {
        resync();
        if (buf_.size() < 2) return std::nullopt;
        const uint8_t f = uint8_t(buf_[1]);
        qsizetype len = 0;
        if (f >= 1 && f <= 6) {
            len = 8;
        } else if (f == 16) {
            if (buf_.size() < 7) return std::nullopt;
            // Byte 6 is the data byte count: 7 leading bytes, the data and 2 CRC bytes, so writing
            // 2 registers (count 4) makes 13 bytes.
            len = 9 + uint8_t(buf_[6]);
        } else {
            // Unknown function: its length is unknown, so only a prefix that
            // already ends in a matching CRC is taken as a request.
            const qsizetype limit = std::min<qsizetype>(buf_.size(), kMaxFrame);
            for (qsizetype l = 4; l <= limit; ++l)
                if (crcChecks(buf_, l)) {
                    QByteArray frame = buf_.left(l);
                    buf_.remove(0, l);
                    return frame;
                }
            buf_.remove(0, 1);
            continue;
        }
        if (buf_.size() < len) return std::nullopt;
        if (!crcChecks(buf_, len)) {
            // A bad CRC means the address byte was a false start, so skip it and resync on the
            // next candidate.
            buf_.remove(0, 1);
            continue;
        }
        QByteArray frame = buf_.left(len);
        buf_.remove(0, len);
        return frame;
    }
}

MbapFramer::Result MbapFramer::next(MbapRequest* out, QString* why) {
    if (buf_.size() < 7) return Result::NeedMore;
    const auto byte = [this](int i) { return uint8_t(buf_[i]); };
    const uint16_t protocol = uint16_t(byte(2) << 8 | byte(3));
    const uint16_t length = uint16_t(byte(4) << 8 | byte(5));
    if (protocol != 0) {
        if (why) *why = QStringLiteral("protocol id %1 is not Modbus").arg(protocol);
        return Result::Bad;
    }
    // The length counts the unit byte and the PDU, so at least a function code must follow.
    if (length < 2 || length > 254) {
        if (why) *why = QStringLiteral("length %1 outside 2..254").arg(length);
        return Result::Bad;
    }
    // The frame is the 6 bytes up to the length plus length bytes, so a length of 6 means a
    // 12-byte request.
    if (buf_.size() < 6 + length) return Result::NeedMore;
    out->transaction = uint16_t(byte(0) << 8 | byte(1));
    out->unit = byte(6);
    out->pdu = buf_.mid(7, length - 1);
    buf_.remove(0, 6 + length);
    return Result::Request;
}

QByteArray mbapFrame(uint16_t transaction, uint8_t unit, const QByteArray& pdu) {
    QByteArray f;
    // The header's length counts the unit byte as well as the PDU.
    const int length = int(pdu.size()) + 1;
    f.reserve(7 + pdu.size());
    f.append(char(transaction >> 8));
    f.append(char(transaction & 0xFF));
    f.append(char(0));
    f.append(char(0));
    f.append(char(length >> 8));
    f.append(char(length & 0xFF));
    f.append(char(unit));
    f.append(pdu);
    return f;
}

QByteArray rtuFrame(uint8_t address, const QByteArray& pdu) {
    QByteArray f;
    f.reserve(pdu.size() + 3);
    f.append(char(address));
    f.append(pdu);
    appendCrc(f);
    return f;
}

} // namespace kordan
