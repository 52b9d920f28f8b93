#pragma once
// What the workstation engine needs from the services around it. Each service
// (scheme display, slave protocols, archives, scripts, acquisition) implements
// the small interface it answers to and registers it with the Workstation; an
// interface left unset means the service is not there and its effect is skipped.
// This keeps value propagation independent of how each service works inside.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

namespace kordan {

class SchemeObject;
class IecSignal;

// Scheme display: refreshes the objects bound to a variable, and the scheme
// elements that are written or fed by name when no variable has that name.
class DisplayService {
public:
    virtual ~DisplayService() = default;
    virtual void updateBound(const std::vector<SchemeObject*>& bound, const QString& newText,
                             const QString& name) = 0;
    // Writes a scheme element by name (the second branch of a write by name).
    // Returns false when no open scheme has an element of that name.
    virtual bool writeElement(const QString& name, const QString& text) = 0;
    // A delivered value meant for a scheme object with this index and name.
    virtual void deliverToObject(int index, const QString& name, const QString& text) = 0;
};

// IEC 60870-5-104 signal table of the controlled station.
class IecSignals {
public:
    virtual ~IecSignals() = default;
    virtual bool serverOn() const = 0;
    // The station's signal for this slave address, nullptr when none.
    virtual IecSignal* findSignal(int slaveAddr) = 0;
    // Point update: type 1 single, 2 double (from one variable), 3 double (pair).
    virtual void pointUpdate(IecSignal* s, int value, int quality, int type, const QDateTime& t) = 0;
    virtual void measuredUpdate(IecSignal* s, int quality, const QDateTime& t, double value) = 0;
};

// DMZ link: whether changes are queued for the partner station.
class DmzLink {
public:
    virtual ~DmzLink() = default;
    virtual bool queuesChanges() const = 0; // link on and this station is the master
    virtual void periodicStep() {}          // the main tick's once-a-minute step
};

// Archives of changes and the event journal.
class HistoryService {
public:
    virtual ~HistoryService() = default;
    virtual void historyRecord(const QString& name, int index, int flag, double value) = 0;
    virtual void journalRecord(const QString& name, int index, const QString& text) = 0;
    virtual void periodicCheck(const QDateTime&) {} // once a second
};

class DatabaseJournal {
public:
    virtual ~DatabaseJournal() = default;
    virtual void record(const QStringList& fields) = 0;
};

// Script interpreter: runs a variable's script (comma text of its lines).
class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    virtual void runScript(const QString& commaText, const QString& newValue) = 0;
};

class OpcWriter {
public:
    virtual ~OpcWriter() = default;
    virtual void writeOPC(const QString& name, const QString& text) = 0;
};

class ModbusWriteQueue {
public:
    virtual ~ModbusWriteQueue() = default;
    virtual void QueueModbusWrite(int index, const QString& value) = 0;
};

// One pending single write to a device of the simple poller. The main thread
// fills it and raises `pending`; the poller thread takes it and lowers it.
struct SimpleWriteMailbox {
    int device = 0;
    int reg = 0;
    int value = 0;
    std::atomic<bool> pending{false};
};

// The simple serial poller as the write path sees it.
class SimplePollerLink {
public:
    virtual ~SimplePollerLink() = default;
    virtual bool busy() const = 0;
    virtual void setPause(bool on) = 0;
    // Number (1-based) of the last device with this name, 0 when none.
    virtual int findDevice(const QString& name) const = 0;
    virtual void setCurrentDevice(int device) = 0;
    virtual SimpleWriteMailbox& coilMailbox() = 0;
    virtual SimpleWriteMailbox& registerMailbox() = 0;
};

class AlarmChecker {
public:
    virtual ~AlarmChecker() = default;
    virtual void checkAlarms() = 0;
};

// Slave protocols: whether any is on, and the per-tick refresh of their tables.
class SlaveRefresh {
public:
    virtual ~SlaveRefresh() = default;
    virtual bool anySlaveOn() const = 0;
    virtual void refresh() = 0;
};

// The Modbus slave as the settings dialog needs it.
class ModbusSlaveLink {
public:
    virtual ~ModbusSlaveLink() = default;
    // Closes the slave's serial port, applies the project's port name, baud
    // rate and parity, and opens it again when RTU is on. False and *error
    // when it cannot be opened.
    virtual bool reopenSerial(QString* error) = 0;
};

// Trend channels sampled at the start of every cycle.
class TrendSampler {
public:
    virtual ~TrendSampler() = default;
    virtual void sampleChannels() = 0;
};

// Every service the engine may call. Null pointers are absent services.
struct Services {
    DisplayService* display = nullptr;
    IecSignals* iec = nullptr;
    DmzLink* dmz = nullptr;
    HistoryService* history = nullptr;
    DatabaseJournal* database = nullptr;
    ScriptRunner* scripts = nullptr;
    OpcWriter* opc = nullptr;
    ModbusWriteQueue* modbus = nullptr;
    SimplePollerLink* poller = nullptr;
    AlarmChecker* alarms = nullptr;
    SlaveRefresh* slaves = nullptr;
    TrendSampler* trends = nullptr;
    ModbusSlaveLink* modbusSlave = nullptr;
};

} // namespace kordan
