#pragma once
// The packet of the GSM gateway "Меркурий 228": every frame on its data
// channel travels inside a numbered packet with a CRC-24 over its header and
// a check byte after the payload. Pure functions over bytes; every length a
// peer sends is checked before anything is read by it.
//
// Layout (multi-byte numbers low byte first):
//   3  CRC-24 of the next five header bytes
//   2  packet number
//   2  payload length L
//   1  channel: the gateway's port for data, 0 for its configuration
//   L  payload
//   1  check byte: (sum of the payload bytes - 1) mod 256
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace kordan {

constexpr int kGwHeaderSize = 8;
constexpr int kGwOverhead = 9; // header and check byte
constexpr uint16_t kGwLastNumber = 65000;

// CRC-24 of OpenPGP: initial 0xB704CE, polynomial 0x1864CFB, 24 bits.
uint32_t gwCrc24(const uint8_t* data, size_t n);
inline uint32_t gwCrc24(const QByteArray& b) {
    return gwCrc24(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
}

// One gateway time setting in one byte: the decade in the high nibble.
uint8_t gwEncodeTime(int ms);
// The configuration payload: gateway port, speed index OR 0x10, packet skip
// time-out and packet end pause, both encoded.
QByteArray gwConfigPayload(int gatewayPort, int speedIndex, int skipTimeoutMs, int endPause);

// The number after `n`: 1 follows 65000.
inline uint16_t gwNextNumber(uint16_t n) {
    return n >= kGwLastNumber ? 1 : uint16_t(n + 1);
}
// The number before `n` (65000 before 1).
inline uint16_t gwPreviousNumber(uint16_t n) {
    return n <= 1 ? kGwLastNumber : uint16_t(n - 1);
}

// The packet; empty when the payload does not fit the two-byte length.
QByteArray gwWrap(uint16_t number, uint8_t channel, const QByteArray& payload);
// The same into `out` (resized), for callers that keep a buffer.
bool gwWrapInto(QByteArray& out, uint16_t number, uint8_t channel, const char* payload, int size);

// What a reply through the gateway turned out to be.
enum class GwReply {
    Short,       // up to 9 bytes: not a packet, handed on as it came
    BadPacket,   // CRC-24 wrong or fewer bytes than the length says
    BadSecond,   // two packets came and the second one is not whole and right
    Good,        // the packet answers the last one sent
    Previous,    // the answer to the packet before the last one sent
    OtherNumber, // any other number
};

struct GwUnwrapped {
    GwReply status = GwReply::Short;
    uint16_t number = 0;      // number of the packet examined (the second when two came)
    uint16_t firstNumber = 0; // number of the first packet when two came
    bool twoPackets = false;
    QByteArray payload; // the L payload bytes (Good and the numbered statuses)
};

// Examines a reply to packet `sent`.
GwUnwrapped gwUnwrap(const QByteArray& reply, uint16_t sent);

} // namespace kordan
