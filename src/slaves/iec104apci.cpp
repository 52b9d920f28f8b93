/*
 * Builds and reads the IEC 104 APCI. iFrame, sFrame and uFrame write the start byte, a length byte
 * and four control bytes, with sequence numbers shifted left one bit. decode sorts a whole frame
 * by the low bits of its first control byte. ApduFramer::next cuts frames out of the appended
 * buffer, moving pos_ past each one and compacting the buffer only when a frame is incomplete.
 */
#include "slaves/iec104apci.h"

namespace kordan::iec104 {

namespace {

// The sequence number goes into two bytes as n shifted left one bit, low byte first, so the low
// bit stays 0; n=200 gives 0x90, 0x01.
void appendSeq(QByteArray& b, int n) {
    b.append(char((n << 1) & 0xFF));
    b.append(char((n >> 7) & 0xFF));
}

// The inverse of appendSeq: 0x90, 0x01 gives 0x190 = 400, shifted right to 200, kept to 15 bits.
int readSeq(const uint8_t* p) {
    return ((p[0] | (p[1] << 8)) >> 1) & 0x7FFF;
}

} // namespace

QByteArray iFrame(int ns, int nr, const QByteArray& asdu) {
    QByteArray b;
    b.reserve(6 + asdu.size());
    b.append(char(kStartByte));
    // The length counts the four control bytes plus the ASDU, not the start and length bytes.
    b.append(char(4 + asdu.size()));
    appendSeq(b, ns);
    appendSeq(b, nr);
    b.append(asdu);
    return b;
}

QByteArray sFrame(int nr) {
    QByteArray b;
    b.append(char(kStartByte));
    b.append(char(4));
    // The S-format control field is 0x01, 0x00, then N(R).
    b.append(char(0x01));
    b.append(char(0x00));
    appendSeq(b, nr);
    return b;
}

QByteArray uFrame(uint8_t function) {
    const char bytes[6] = {char(kStartByte), 4, char(function), 0, 0, 0};
    return QByteArray(bytes, 6);
}

Apdu decode(const QByteArray& frame) {
    Apdu a;
    const auto* p = reinterpret_cast<const uint8_t*>(frame.constData());
    for (int i = 0; i < 4; ++i)
        a.control[i] = p[2 + i];
    // A low bit of 0 means I-format, low bits 01 mean S-format and 11 mean U-format.
    if ((p[2] & 0x01) == 0) {
        a.format = Format::I;
        a.ns = readSeq(p + 2);
        a.nr = readSeq(p + 4);
        // Points into the frame's own data, so it is usable only while that QByteArray lives
        // unchanged.
        a.asdu = frame.constData() + 6;
        a.asduSize = int(frame.size() - 6);
    } else if ((p[2] & 0x03) == 0x01) {
        a.format = Format::S;
        a.nr = readSeq(p + 4);
    } else {
        a.format = Format::U;
    }
    return a;
}

ApduFramer::Result ApduFramer::next(QByteArray* frame, QString* why) {
    // Once every byte is consumed, the buffer is emptied so that it does not keep growing.
    if (pos_ > 0 && pos_ == buf_.size()) {
        buf_.resize(0);
        pos_ = 0;
    }
    const qsizetype left = buf_.size() - pos_;
    if (left < 1) return Result::NeedMore;
    const auto* p = reinterpret_cast<const uint8_t*>(buf_.constData() + pos_);
    if (p[0] != kStartByte) {
        *why = QStringLiteral("ERROR: 1-й байт APDU не равен 68H. Байт=") +
               QString::number(p[0], 16).rightJustified(2, u'0').toUpper();
        return Result::Bad;
    }
    if (left < 2) return Result::NeedMore;
    const int length = p[1];
    if (length < kMinLength || length > kMaxLength) {
        *why = QStringLiteral("ERROR: длина APDU вне 4..253. Длина=%1").arg(length);
        return Result::Bad;
    }
    if (left < length + 2) {
        // Keep only the carry-over so the buffer does not grow with the stream.
        if (pos_ > 0) {
            buf_.remove(0, pos_);
            pos_ = 0;
        }
        return Result::NeedMore;
    }
    *frame = buf_.mid(pos_, length + 2);
    pos_ += length + 2;
    return Result::Frame;
}

QString hexText(const QByteArray& b) {
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

} // namespace kordan::iec104
