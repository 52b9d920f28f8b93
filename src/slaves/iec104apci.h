#pragma once
// IEC 60870-5-104 transport frames (APDUs): the start byte 0x68, the length
// byte and the four-byte control field of the I-, S- and U-formats, the
// sequence number arithmetic and a framer that cuts APDUs out of a TCP byte
// stream, keeping an incomplete APDU for the next read. No sockets, no timers.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kordan::iec104 {

constexpr uint8_t kStartByte = 0x68;
constexpr int kMinLength = 4;   // a control field without ASDU
constexpr int kMaxLength = 253; // the longest APDU is 255 bytes with start and length
constexpr int kSeqModulo = 32768;

// U-format functions (the first control byte).
enum UFunction : uint8_t {
    StartDtAct = 0x07,
    StartDtCon = 0x0B,
    StopDtAct = 0x13,
    StopDtCon = 0x23,
    TestFrAct = 0x43,
    TestFrCon = 0x83,
};

inline int seqNext(int n) {
    return (n + 1) % kSeqModulo;
}
// a − b, with 32768 added when below −100 so that a difference across the wrap
// stays positive; −100..−1 means a is behind b.
inline int seqDiff(int a, int b) {
    int d = a - b;
    if (d < -100) d += kSeqModulo;
    return d;
}
// How far a is ahead of b going forward (0..32767).
inline int seqForward(int a, int b) {
    return ((a - b) % kSeqModulo + kSeqModulo) % kSeqModulo;
}

QByteArray iFrame(int ns, int nr, const QByteArray& asdu);
QByteArray sFrame(int nr);
QByteArray uFrame(uint8_t function);

enum class Format { I, S, U };

// One APDU as read: the control field decoded, the ASDU as a view into the frame.
struct Apdu {
    Format format = Format::U;
    int ns = 0;           // I-format
    int nr = 0;           // I- and S-format
    uint8_t control[4]{}; // the raw control field
    const char* asdu = nullptr;
    int asduSize = 0;
};
// Decodes a whole APDU (start byte and length already checked by the framer).
Apdu decode(const QByteArray& frame);

// Cuts APDUs out of a byte stream. A wrong start byte or a length outside
// 4..253 makes the stream unusable: past a lost boundary any bytes could be
// read as a frame, so the caller closes the connection.
class ApduFramer {
public:
    enum class Result { Frame, NeedMore, Bad };
    void append(const char* data, qsizetype size) { buf_.append(data, size); }
    void append(const QByteArray& b) { buf_.append(b); }
    // The next whole APDU into *frame; Bad with *why when the stream is broken.
    Result next(QByteArray* frame, QString* why);
    void clear() {
        buf_.clear();
        pos_ = 0;
    }
    qsizetype pending() const { return buf_.size() - pos_; } // the carry-over

private:
    QByteArray buf_;
    qsizetype pos_ = 0;
};

// Bytes as "68 04 07 00 00 00" for trace lines.
QString hexText(const QByteArray& b);

} // namespace kordan::iec104
