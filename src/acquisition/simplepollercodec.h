#pragma once
// Frames of the simple serial poller: the fixed-layout read and write requests
// of simple Modbus RTU devices, the checks of their replies and the decoding
// of bit and register blocks. Pure byte work: no ports, no timers, no engine.
// Every length is checked before a byte is read.
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace kordan {

// Read request: unit, function, start − 1 (two bytes), 0x00, count (one
// byte), CRC. Functions 01 coils, 02 discrete inputs, 03 holding registers.
QByteArray spReadRequest(uint8_t unit, uint8_t function, int start, int count);
// Single register written with function 16: unit, 0x10, register − 1, 0x00
// 0x01, 0x02, the value, CRC.
QByteArray spRegisterWrite(uint8_t unit, int reg, uint16_t value);
// Single coil: unit, 0x05, register − 1, 0xFF 0x00 when the value is
// exactly 1, else 0x00 0x00, CRC.
QByteArray spCoilWrite(uint8_t unit, int reg, int value);

// Whether `reply` is a whole answer to `request`: 5 + byte count for reads,
// 8 for writes, 5 for an exception. The read stops there instead of waiting
// for its time-out.
bool spReplyComplete(const QByteArray& request, const QByteArray& reply);

enum class SpReply {
    None,      // nothing arrived
    Exception, // an exception reply (function byte above 16)
    Bad,       // wrong CRC, too short, or not an answer to this request
    Good,
};
SpReply spCheckReply(const QByteArray& request, const QByteArray& reply);

// Decoded block, index 0 for the block's first value. A value the reply
// does not hold is −1.
std::vector<int> spDecodeBits(const QByteArray& reply, int count);
std::vector<int> spDecodeRegisters(const QByteArray& reply, int count);

} // namespace kordan
