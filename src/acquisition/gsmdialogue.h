#pragma once
// The AT-command dialogue with a GSM modem, run by the polling thread that
// owns the modem's port: preparing the modem, dialling with its attempts,
// ending a cycle (hang-up when due, the pause between collections) and
// hanging up. Each step is a command and a read, paced by waits of fixed
// length, so it is written as one sequence over a line and a clock; both are
// interfaces, so tests drive it over a pty with a fast clock.
#include "acquisition/serialline.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace kordan {

class GsmModemRuntime;
class StopSignal;

// What the dialogue needs of the port.
class GsmLine {
public:
    virtual ~GsmLine() = default;
    virtual bool send(const QByteArray& bytes) = 0;
    // One read: what arrives within the modem's response time-out, ended
    // early by a short silence after the first bytes.
    virtual QByteArray read() = 0;
};

// The dialogue on a polling thread's port: the modem's response time-out
// (100..630000 ms) bounds a read, `gapMs` of silence after the first bytes
// ends it, since a modem answers each command in one burst.
class SerialGsmLine : public GsmLine {
public:
    SerialGsmLine(SerialLine& line, int responseTimeout, int gapMs, const StopSignal& stop);
    bool send(const QByteArray& bytes) override;
    QByteArray read() override;

private:
    SerialLine& line_;
    const StopSignal& stop_;
    SerialTimeouts t_;
};

// Time for the dialogue's waits and limits.
class GsmClock {
public:
    virtual ~GsmClock() = default;
    virtual qint64 elapsedMs() const = 0; // monotonic
    // Waits ms milliseconds; false (at once) when stopped.
    virtual bool wait(int ms, const StopSignal& stop) = 0;
};

class SteadyGsmClock : public GsmClock {
public:
    SteadyGsmClock();
    qint64 elapsedMs() const override;
    bool wait(int ms, const StopSignal& stop) override;

private:
    qint64 startNs_;
};

// Phone numbers go out after "ATD" and the initialisation string after
// "AT+CBST=": texts from the project must not be able to carry further
// commands to the modem. Empty when the text may be sent, else why not.
QString gsmDialNumberProblem(const QString& number);
QString gsmInitStringProblem(const QString& init);

class GsmDialogue {
public:
    static constexpr int kMaxDialReads = 870;
    static constexpr int kDialLimitMs = 40000;
    // A call with no reply for longer than this many whole minutes is ended.
    static constexpr int kIdleMinutes = 1;

    // `log` gets " -> " + each text sent and " <- " + each text received
    // (nullptr: no exchange log).
    GsmDialogue(GsmModemRuntime& modem, GsmLine& line, GsmClock& clock, const StopSignal& stop,
                std::function<void(const QString&)> log = {});

    // Prepares the modem and dials `number` (the modem's own when empty);
    // true when a new call was established.
    bool dial(const QString& number = QString());
    // Hangs up when due, then waits the collection interval.
    void endOfCycle();
    void hangUp();

private:
    bool send(const QByteArray& bytes, bool text = true);
    QByteArray read();
    bool wait(int ms);
    bool sendConfiguration();
    QString collectDialAnswer();

    GsmModemRuntime& m_;
    GsmLine& line_;
    GsmClock& clock_;
    const StopSignal& stop_;
    std::function<void(const QString&)> log_;
};

} // namespace kordan
