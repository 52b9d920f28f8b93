/*
 * Splits incoming Modbus request bytes into whole frames and builds response frames. RtuFramer
 * keeps a receive buffer that next() trims to the slave address with resync() and checks with the
 * CRC helpers. MbapFramer keeps a buffer plus a read position: next() advances the position and
 * compact() folds the taken bytes away before each append. Responses are built either at once by
 * mbapFrame and rtuFrame, or in place by beginMbapFrame followed by finishMbapFrame once the pdu
 * has been appended.
 */
#include "common/modbusframes.h"

namespace kordan {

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
    // Low byte first, so crcChecks compares buf[len-2] with the low byte and buf[len-1] with the
    // high byte.
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

namespace {

bool crcChecks(const QByteArray& buf, qsizetype len) {
    // Four bytes is the shortest frame that holds an address, a function and the two CRC bytes; a
    // len beyond the buffer means those bytes have not arrived.
    if (len < 4 || len > buf.size()) return false;
    const uint16_t crc = crc16Modbus(buf.constData(), len - 2);
    return uint8_t(buf[len - 2]) == (crc & 0xFF) && uint8_t(buf[len - 1]) == (crc >> 8);
}

} // namespace

void RtuFramer::resync() {
    // Everything before the first byte equal to the slave address is dropped; with no such byte
    // the whole buffer goes.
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
        // The function code at buf_[1] is needed to know the length.
        if (buf_.size() < 2) return std::nullopt;
        const uint8_t f = uint8_t(buf_[1]);
        qsizetype len = 0;
        if (f >= 1 && f <= 6) {
            // Address, function, four bytes of fields and two CRC bytes.
            len = 8;
        } else if (f == 16) {
            if (buf_.size() < 7) return std::nullopt;
            // Seven bytes come before the data and two CRC bytes after it, so a byte count of 4 at
            // buf_[6] gives 13.
            len = 9 + uint8_t(buf_[6]);
        } else {
            // Unknown function: its length is unknown, so only a prefix that
            // already ends in a matching CRC is taken as a request.
            const qsizetype limit = std::min<qsizetype>(buf_.size(), kMaxFrame);
            // Prefixes are tried shortest first from 4 bytes, so the first length whose last two
            // bytes match the CRC of the bytes before it is taken.
            for (qsizetype l = 4; l <= limit; ++l)
                if (crcChecks(buf_, l)) {
                    QByteArray frame = buf_.left(l);
                    buf_.remove(0, l);
                    return frame;
                }
            // No prefix up to limit checks: one byte goes and the loop resynchronises on the next
            // address byte.
            buf_.remove(0, 1);
            continue;
        }
        if (buf_.size() < len) return std::nullopt;
        if (!crcChecks(buf_, len)) {
            // A bad CRC costs only its first byte, so a real request that starts inside the
            // rejected bytes is still found.
            buf_.remove(0, 1);
            continue;
        }
        QByteArray frame = buf_.left(len);
        buf_.remove(0, len);
        return frame;
    }
}

void MbapFramer::compact() {
    if (pos_ == 0) return;
    if (pos_ >= buf_.size())
        buf_.resize(0); // keeps the allocation
    else
        buf_.remove(0, pos_);
    pos_ = 0;
}

MbapFramer::Result MbapFramer::next(MbapView* out, QString* why) {
    // The header is seven bytes: transaction, protocol and length (each two bytes, high byte
    // first) and the unit.
    if (buf_.size() - pos_ < 7) return Result::NeedMore;
    const char* p = buf_.constData() + pos_;
    const auto byte = [p](int i) { return uint8_t(p[i]); };
    const uint16_t protocol = uint16_t(byte(2) << 8 | byte(3));
    const uint16_t length = uint16_t(byte(4) << 8 | byte(5));
    if (protocol != 0) {
        if (why) *why = QStringLiteral("protocol id %1 is not Modbus").arg(protocol);
        return Result::Bad;
    }
    // The length counts the unit byte and the pdu, so 2 is a unit plus a function code.
    if (length < 2 || length > 254) {
        if (why) *why = QStringLiteral("length %1 outside 2..254").arg(length);
        return Result::Bad;
    }
    // A whole frame is six header bytes plus length: length 6 means 12 bytes in all and a pdu of
    // 5.
    if (buf_.size() - pos_ < 6 + length) return Result::NeedMore;
    out->transaction = uint16_t(byte(0) << 8 | byte(1));
    out->unit = byte(6);
    out->pdu = p + 7;
    out->size = length - 1;
    // Only the position moves; the bytes stay until the next append compacts them, which is why a
    // view's pdu lasts until then.
    pos_ += 6 + length;
    return Result::Request;
}

MbapFramer::Result MbapFramer::next(MbapRequest* out, QString* why) {
    MbapView v;
    const Result r = next(&v, why);
    if (r != Result::Request) return r;
    out->transaction = v.transaction;
    out->unit = v.unit;
    // The pdu is copied here, so the request outlives later appends.
    out->pdu = QByteArray(v.pdu, v.size);
    return r;
}

void beginMbapFrame(QByteArray& out, uint16_t transaction, uint8_t unit) {
    // The length bytes stay zero until finishMbapFrame fills them.
    const char header[7] = {char(transaction >> 8), char(transaction & 0xFF), 0, 0, 0, 0, char(unit)};
    out.append(header, 7);
}

void finishMbapFrame(QByteArray& out, qsizetype headerAt) {
    // The length counts everything after the length field: the unit byte plus every pdu byte
    // appended since the header at headerAt.
    const qsizetype length = out.size() - headerAt - 6; // unit and pdu
    out[headerAt + 4] = char(length >> 8);
    out[headerAt + 5] = char(length & 0xFF);
}

QByteArray mbapFrame(uint16_t transaction, uint8_t unit, const QByteArray& pdu) {
    QByteArray f;
    f.reserve(7 + pdu.size());
    beginMbapFrame(f, transaction, unit);
    f.append(pdu);
    finishMbapFrame(f, 0);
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
