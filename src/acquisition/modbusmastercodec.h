#pragma once
// Frames of the Modbus master: read and write requests, the TCP header, the
// checks a reply must pass and the decoding of register and bit replies.
// Pure byte work: no sockets, no timers, no engine. Every length is checked
// before a byte is read. Replies are handled in RTU form; a TCP reply is
// turned into one (header off, CRC on) before it is checked.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kordan {

// The read function of a register type: 0 → 01, 1 → 02, 3 → 04, 4 and 5 →
// 03; 0 for a type that is not read.
uint8_t mbReadFunction(int regType);

// Whether a group of `count` registers from register number `start` (the
// physical address plus one) lies within the 16-bit address space.
bool mbGroupAddressable(int start, int count);

// RTU read request: unit, function, address = start − 1, 0x00, count (one
// byte), CRC. The caller checks the group with mbGroupAddressable first.
QByteArray mbReadRequest(uint8_t unit, uint8_t function, int start, int count);

// The length of a whole reply to an RTU request: reads 5 + byte count,
// writes 8; 5 for an exception. `reply` may be partial: the function decides
// between the two. 0 when the request's function is unknown.
int mbExpectedReplyLength(const QByteArray& request, const QByteArray& reply);
// Whether `reply` holds a whole reply (or an exception) to `request`.
bool mbReplyComplete(const QByteArray& request, const QByteArray& reply);

// The TCP form of an RTU request: transaction 0x00 + `transaction`,
// protocol 0, length, then the frame without its CRC.
QByteArray mbTcpRequest(const QByteArray& rtuRequest, uint8_t transaction);
// Whether a TCP reply has arrived whole by its length field.
bool mbTcpReplyComplete(const QByteArray& reply);
// A TCP reply in RTU form: the header is checked (longer than 6 bytes, the
// transaction byte, the length byte) and replaced by a CRC at the end. Empty
// when the header does not match; *why says how.
QByteArray mbTcpReplyToRtu(const QByteArray& reply, uint8_t transaction, QString* why = nullptr);

enum class MbReply { Empty, Good, Exception, Bad };
struct MbReplyCheck {
    MbReply status = MbReply::Empty;
    int errorNumber = 0; // the function byte of an exception reply (131 for 0x83)
    QString why;         // what was wrong with a bad reply
};
// Checks an RTU reply against its request: the unit, the function (or the
// exception of it), the byte count or the echoed address and quantity, the
// length and the CRC.
MbReplyCheck mbCheckReply(const QByteArray& request, const QByteArray& reply);

// Decoded values of a group, index 0 for the first register or bit. A value
// the reply does not hold is not valid.
struct MbGroupValues {
    std::vector<double> values;
    std::vector<bool> valid;
};
// Registers: word k is the big-endian word at reply bytes 3 + 2k (0-based);
// the format turns words k (and k + 1 for the 32-bit formats, k + 1 being the
// high word) into the value of row k.
MbGroupValues mbDecodeRegisters(const QByteArray& reply, int count, int format);
// Bits: reply bytes from the fourth, least significant bit first.
MbGroupValues mbDecodeBits(const QByteArray& reply, int count);
// One value of a format from the word of its row and the next one.
double mbDecodeWords(uint16_t word, uint16_t next, int format);

// A write request in RTU form, or nothing with *why when the value cannot
// be written: a coil (type 0) gets function 05 with 0xFF00 when the value
// rounds to exactly 1, else 0x0000; types 3 and 4 get function 16 with the
// value in the group's format (32-bit values low word first); type 5 gets
// function 16 with `trueValue` when the value is not 0, else `falseValue`, in
// the group's format. A value outside its format's range, another type or a
// register beyond the address space is refused.
std::optional<QByteArray> mbWriteRequest(uint8_t unit, int regType, int reg, int format, double value,
                                         int trueValue, int falseValue, QString* why = nullptr);

// Bytes as the exchange log shows them: two upper-case hex digits and a blank each.
QString mbHexText(const QByteArray& bytes);

} // namespace kordan
