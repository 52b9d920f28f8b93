#pragma once
// Frames of ЦЭ6850 meters read with IEC 62056-21 (mode C, read-out of named
// parameters): sign-on, option select, the read command with its block check
// character, and the reply turned into lines NAME<k>=value. Pure byte work.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace kordan {

constexpr char kSoh = 0x01, kStx = 0x02, kEtx = 0x03, kEot = 0x04, kAck = 0x06, kNak = 0x15;

// "/?" + address + "!" CR LF.
QByteArray meterSignOn(const QString& address);
// ACK "051" CR LF: normal speed, programming mode.
QByteArray meterOptionSelect();
// Block check character over `bytes`: the exclusive-or of IEC 62056-21, or
// with `sum` the arithmetic sum modulo 256 some meters expect.
uint8_t meterBcc(const QByteArray& bytes, bool sum);
// SOH "R1" STX parameter "()" ETX BCC; the BCC covers "R" through ETX.
QByteArray meterReadCommand(const QString& parameter, bool bccSum);

// Whether the identification line has arrived (it ends with CR LF).
bool meterIdentComplete(const QByteArray& reply);
// Whether a block has arrived: ETX or EOT followed by its BCC, or a lone
// ACK or NAK.
bool meterBlockComplete(const QByteArray& reply);

// The lines of a read reply: STX, data, ETX, BCC, the BCC checked over the
// bytes after STX through ETX (the exclusive-or; with `bccSum` the sum is
// taken as well). Each "(" becomes the running number and "=", "'" and ")"
// go: "VOLT(230.1)" CR LF "VOLT(229.8)" gives "VOLT1=230.1", "VOLT2=229.8".
// Values keep their "." whatever the locale. False (and no lines) when the
// reply is not a checked block or holds nothing.
bool meterParseReply(const QByteArray& reply, bool bccSum, QStringList* lines);
// What a parameter without an answer publishes: NAME1=Не известно … NAME6.
QStringList meterFailureLines(const QString& parameter);

// The parameter a variable's item asks for: the item without a last digit.
QString meterParameterOf(const QString& item);

} // namespace kordan
