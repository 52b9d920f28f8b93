#pragma once
// Framing of Modbus requests as they arrive on a serial line (RTU) or a TCP
// stream (MBAP header). Pure byte work: no sockets, no timers, no engine.
// Every length is checked before a byte is read.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace kordan {

// CRC-16/MODBUS: reflected polynomial 0xA001, initial 0xFFFF. On the wire the
// low byte goes first.
uint16_t crc16Modbus(const char* data, qsizetype size);
inline uint16_t crc16Modbus(const QByteArray& b) {
    return crc16Modbus(b.constData(), b.size());
}
// Appends the CRC of `frame` to it, low byte first.
void appendCrc(QByteArray& frame);

// Takes whole RTU requests for one slave address out of a receive buffer.
// A request's length follows from its function (8 bytes for 1..6, 9 plus the
// byte count for 16); a frame whose CRC does not check loses its first byte
// and the search starts again at the next byte equal to the slave address,
// so garbage in front of a request costs nothing but time. An unknown
// function is taken as a request when some prefix of what has arrived ends
// in a matching CRC (so it can be answered with an exception), else its first
// byte is dropped.
class RtuFramer {
public:
    // The longest request: function 16 with 255 data bytes.
    static constexpr int kMaxFrame = 9 + 255;

    explicit RtuFramer(uint8_t address = 1) : address_(address) {}
    void setAddress(uint8_t a) { address_ = a; }

    void append(const QByteArray& bytes) { buf_.append(bytes); }
    // The next complete request (address byte to CRC), or nothing until more arrives.
    std::optional<QByteArray> next();
    // Drops one byte of what is waiting (a line gone quiet in mid-frame).
    void dropOne();
    qsizetype pending() const { return buf_.size(); }
    void clear() { buf_.clear(); }

private:
    void resync();
    uint8_t address_;
    QByteArray buf_;
};

// One request taken from a TCP stream.
struct MbapRequest {
    uint16_t transaction = 0;
    uint8_t unit = 0;
    QByteArray pdu; // function code and data
};

// One request taken from a TCP stream without a copy: pdu points into the
// framer's buffer and stays valid until the framer is next changed.
struct MbapView {
    uint16_t transaction = 0;
    uint8_t unit = 0;
    const char* pdu = nullptr; // function code and data
    qsizetype size = 0;
};

// Takes whole requests from a Modbus TCP stream by the header's length field.
// Requests that arrive together are taken one by one; a request split over
// several segments waits for its rest. Taken requests are only skipped over;
// the buffer is compacted when more arrives, so a burst costs no byte moves.
class MbapFramer {
public:
    enum class Result { NeedMore, Request, Bad };

    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    void append(const char* data, qsizetype size) {
        compact();
        buf_.append(data, size);
    }
    // Room for n more bytes at the end, to be filled by the caller and
    // confirmed with commit() (reading straight from a socket).
    char* appendSpace(qsizetype n) {
        compact();
        const qsizetype at = buf_.size();
        buf_.resize(at + n);
        return buf_.data() + at;
    }
    // Keeps `used` of the n bytes given by the last appendSpace(n).
    void commit(qsizetype n, qsizetype used) { buf_.resize(buf_.size() - n + std::max<qsizetype>(used, 0)); }

    // Request: *out holds the next request. Bad: the header cannot be Modbus
    // (protocol id not 0, length outside 2..254); *why says which, and the
    // stream cannot be trusted any further.
    Result next(MbapRequest* out, QString* why);
    Result next(MbapView* out, QString* why);
    qsizetype pending() const { return buf_.size() - pos_; }

private:
    void compact();
    QByteArray buf_;
    qsizetype pos_ = 0; // the bytes before it are taken
};

// The MBAP frame of a response: transaction id, protocol 0, length, unit, pdu.
QByteArray mbapFrame(uint16_t transaction, uint8_t unit, const QByteArray& pdu);
// Appends the MBAP header of a response whose pdu follows; the length is
// set by finishMbapFrame once the pdu is appended after it.
void beginMbapFrame(QByteArray& out, uint16_t transaction, uint8_t unit);
void finishMbapFrame(QByteArray& out, qsizetype headerAt);
// The RTU frame of a response: address, pdu, CRC.
QByteArray rtuFrame(uint8_t address, const QByteArray& pdu);

} // namespace kordan
