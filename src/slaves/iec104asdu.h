#pragma once
// IEC 60870-5-104 application data units as this station reads and writes
// them: type identification (1 byte), variable structure qualifier (1 byte),
// cause of transmission (1 byte) with originator address (1 byte), common
// address (2 bytes), then objects of a 3-byte address and the element. The
// type table gives the element and time tag sizes and the trace texts. Every
// length is checked before it is read.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace kordan::iec104 {

constexpr int kHeaderSize = 6;
constexpr int kAddressSize = 3;

// Causes of transmission used by the station.
enum Cause : uint8_t {
    CauseSpontaneous = 3,
    CauseActivation = 6,
    CauseActivationCon = 7,
    CauseDeactivation = 8,
    CauseDeactivationCon = 9,
    CauseActivationTerm = 10,
    CauseInterrogated = 20,
    CauseUnknownType = 44,
    CauseUnknownCause = 45,
    CauseUnknownCommonAddress = 46,
    CauseUnknownObjectAddress = 47,
};
constexpr uint8_t kNegative = 0x40; // P/N bit of the cause byte

enum TypeId : uint8_t {
    M_SP_NA_1 = 1,
    M_DP_NA_1 = 3,
    M_ME_NC_1 = 13,
    M_SP_TB_1 = 30,
    M_DP_TB_1 = 31,
    M_ME_TF_1 = 36,
    C_SC_NA_1 = 45,
    C_DC_NA_1 = 46,
    C_IC_NA_1 = 100,
};

struct TypeIdent {
    int code = 0;
    QString text;        // "(" + mnemonic + ") " + description
    int elementSize = 0; // without address and time tag
    int timeSize = 0;    // 0, 3 or 7
    int position = 0;    // in the table
};

// The table of known types, filled once.
class TypeTable {
public:
    static const TypeTable& instance();
    const TypeIdent* find(int code) const;
    int size() const { return count_; }
    static constexpr int kSlots = 76;

private:
    TypeTable();
    TypeIdent entries_[kSlots];
    int count_ = 0;
};

QString typeText(int code); // "Нет идентификатора типа=" + code when unknown
QString causeText(int cause);

// A received ASDU: the header, the first object's address and the bytes after it.
struct AsduView {
    uint8_t type = 0;
    uint8_t vsq = 0;
    uint8_t cause = 0; // without the P/N and test bits
    uint8_t causeByte = 0;
    uint8_t originator = 0;
    uint16_t commonAddress = 0;
    uint32_t objectAddress = 0;
    QByteArray element; // the rest, at least the type's element size
};
enum class ParseResult { Ok, UnknownType, TooShort };
// Reads the ASDU; *why tells what was wrong.
ParseResult parseAsdu(const QByteArray& asdu, AsduView* out, QString* why);

// The same ASDU with another cause byte (answers mirror the request).
QByteArray withCause(const QByteArray& asdu, uint8_t causeByte);

// Builds an ASDU with SQ = 0: every object is its address and element.
class AsduBuilder {
public:
    void begin(uint8_t type, uint8_t cause, uint16_t commonAddress);
    void addObject(uint32_t address, const char* element, int size);
    int count() const { return count_; }
    uint8_t type() const { return type_; }
    uint8_t cause() const { return cause_; }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    int count_ = 0;
    uint8_t type_ = 0, cause_ = 0;
};

// Elements.
inline uint8_t singlePoint(int value, uint8_t quality) {
    return uint8_t((value & 0x01) | (quality & 0xF0));
}
inline uint8_t doublePoint(int value, uint8_t quality) {
    return uint8_t((value & 0x03) | (quality & 0xF0));
}
// IEEE 754 single, little endian, then the quality byte: 5 bytes at out.
void measuredValue(float value, uint8_t quality, char* out);
// Milliseconds with seconds (2 bytes LE), minutes, hours, day, month, year % 100.
void timeTag(const QDateTime& t, char* out);
QByteArray timeTag(const QDateTime& t);

// The interrogation command with qualifier 20 (station interrogation).
QByteArray interrogation(uint8_t causeByte, uint16_t commonAddress, uint8_t qualifier = 20);

} // namespace kordan::iec104
