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
    // Main thread, before the threads of a polling start are made and after
    // the last ones were stopped: the modems as the project has them now.
    virtual void pollingStarts() {}
    // Main thread, when polling is switched off.
    virtual void pollingStops() {}
    // The modem on this port (0 = none); it remembers the thread's number.
    virtual int modemOfPort(const QString& /*port*/, int /*thread*/) { return 0; }
    // Whether the thread dials its devices' numbers, one pass per number.
    virtual bool callSeveral(int /*modem*/) { return false; }
    // Before a cycle: true when a new call was established. `number` empty:
    // the modem's own number.
    virtual bool dial(int /*modem*/, SerialLine& /*line*/, int /*thread*/, const StopSignal& /*stop*/,
                      const QString& /*number*/ = QString()) {
        return false;
    }
    // After a cycle: hang up when due and pause for the collection interval.
    virtual void endOfCycle(int /*modem*/, SerialLine& /*line*/, int /*thread*/, const StopSignal& /*stop*/) {
    }
    virtual QByteArray wrap(int /*modem*/, const QByteArray& frame) { return frame; }
    virtual QByteArray unwrap(int /*modem*/, const QByteArray& reply) { return reply; }
    // Whether the bytes read so far hold the whole answer to `request` as
    // the modem hands it on (the read then ends before its time-out).
    virtual bool replyComplete(int /*modem*/, const QByteArray& /*request*/, const QByteArray& /*bytes*/) {
        return false;
    }
    // The modem's response time-out in ms; negative: none.
    virtual int modemTimeout(int /*modem*/) { return -1; }
};

} // namespace kordan
