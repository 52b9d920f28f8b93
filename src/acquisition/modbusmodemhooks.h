#pragma once
// What a polling thread of the Modbus master asks of the GSM modem in front
// of its serial port. Without modems every call passes: no modem, no dialling,
// frames unchanged, no modem time-out.
#include <QByteArray>
#include <QString>

namespace kordan {

class SerialLine;
class StopSignal;

class ModbusModemHooks {
public:
    virtual ~ModbusModemHooks() = default;
    // The modem on this port (0 = none); it remembers the thread's number.
    virtual int modemOfPort(const QString& /*port*/, int /*thread*/) { return 0; }
    // Before a cycle: true when a new call was established.
    virtual bool dial(int /*modem*/, SerialLine& /*line*/, int /*thread*/, const StopSignal& /*stop*/) {
        return false;
    }
    // After a cycle: hang up when due and pause for the collection interval.
    virtual void endOfCycle(int /*modem*/, SerialLine& /*line*/, int /*thread*/, const StopSignal& /*stop*/) {
    }
    virtual QByteArray wrap(int /*modem*/, const QByteArray& frame) { return frame; }
    virtual QByteArray unwrap(int /*modem*/, const QByteArray& reply) { return reply; }
    // The modem's response time-out in ms; negative: none.
    virtual int modemTimeout(int /*modem*/) { return -1; }
};

} // namespace kordan
