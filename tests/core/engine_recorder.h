/*
 * Provides one Recorder object that implements every engine service interface and turns each call
 * into a single text line, kept in call order, plus two small setup helpers. A test calls
 * ensureApp before anything that needs timers, builds a Workstation and calls attachTo, so all
 * eleven service slots point at the same recorder. The flags iecOn, dmzMaster and slavesOn steer
 * the yes/no questions the engine asks, and onScript and onTrends let a test act from inside a
 * call. After the engine has run, the test reads calls directly or filters it with only.
 */
#pragma once
// Stand-in services for the engine tests: each call through a service
// interface is recorded as one line, in order, so a test can check which
// effects a change had and in what order.
#include "host/workstation.h"

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kordan::test {

// Timers need an application object; the first test that needs one makes it.
inline void ensureApp() {
    // Only one QCoreApplication may exist per process, so any later call returns here and every
    // test shares the first application object.
    if (QCoreApplication::instance()) return;
    // These are static because QCoreApplication keeps using argc and argv for its whole life, and
    // locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "test_core";
    static char* argv[] = {name, nullptr};
    // The object is never deleted, so it stays alive until the process ends.
    new QCoreApplication(argc, argv);
}

class Recorder : public DisplayService,
                 public IecSignals,
                 public DmzLink,
                 public HistoryService,
                 public DatabaseJournal,
                 public ScriptRunner,
                 public OpcWriter,
                 public ModbusWriteQueue,
                 public AlarmChecker,
                 public SlaveRefresh,
                 public TrendSampler {
public:
    // Each service call appends one line, e.g. a script run with value 5 adds "script 5", so a
    // test can compare the whole sequence or a prefix-filtered part of it.
    QStringList calls;
    bool iecOn = false;
    bool dmzMaster = false;
    bool slavesOn = false;
    // Its value is never read: signal() reinterprets its address as an IecSignal pointer, so every
    // lookup returns the same non-null handle, and pointUpdate and measuredUpdate receive that
    // handle back.
    int signalTag = 0; // the address of this is handed out as every signal
    // Runs after the "script" line has been recorded, so anything the callback triggers is listed
    // after that line.
    std::function<void(const QString& script, const QString& value)> onScript;
    std::function<void()> onTrends;

    void attachTo(Workstation& ws) {
        Services& s = ws.services();
        s.display = this;
        s.iec = this;
        s.dmz = this;
        s.history = this;
        s.database = this;
        s.scripts = this;
        s.opc = this;
        s.modbus = this;
        s.alarms = this;
        s.slaves = this;
        s.trends = this;
    }
    IecSignal* signal() { return reinterpret_cast<IecSignal*>(&signalTag); }

    // Only the name and text are recorded; the vector of bound scheme objects is ignored.
    void updateBound(const std::vector<SchemeObject*>&, const QString& t, const QString& name) override {
        calls << "display " + name + " " + t;
    }
    bool writeElement(const QString& name, const QString& text) override {
        calls << "element " + name + " " + text;
        // Always reports success, so the engine's failed-write path is never taken with this
        // recorder.
        return true;
    }
    void deliverToObject(int index, const QString& name, const QString& text) override {
        // For index 3, name QF1 and text 1 this records "object 3 QF1 1".
        calls << QString("object %1 %2 %3").arg(index).arg(name, text);
    }
    bool serverOn() const override { return iecOn; }
    IecSignal* findSignal(int addr) override {
        calls << QString("findSignal %1").arg(addr);
        // Every address resolves to the same handle and is never refused, so a lookup is always
        // followed by the engine's update call.
        return signal();
    }
    void pointUpdate(IecSignal*, int value, int quality, int type, const QDateTime&) override {
        calls << QString("point %1 %2 %3").arg(value).arg(quality).arg(type);
    }
    void measuredUpdate(IecSignal*, int quality, const QDateTime&, double value) override {
        calls << QString("measured %1 %2").arg(quality).arg(value);
    }
    bool queuesChanges() const override { return dmzMaster; }
    void periodicStep() override { calls << "dmzStep"; }
    void historyRecord(const QString& name, int index, int flag, double value) override {
        calls << QString("history %1 %2 %3 %4").arg(name).arg(index).arg(flag).arg(value);
    }
    void journalRecord(const QString& name, int index, const QString& text) override {
        calls << QString("journal %1 %2 %3").arg(name).arg(index).arg(text);
    }
    // Fields are joined with '|', e.g. {"A","1"} records "database A|1".
    void record(const QStringList& fields) override { calls << "database " + fields.join('|'); }
    void runScript(const QString& script, const QString& value) override {
        calls << "script " + value;
        if (onScript) onScript(script, value);
    }
    void writeOPC(const QString& name, const QString& text) override { calls << "opc " + name + " " + text; }
    void QueueModbusWrite(int index, const QString& value) override {
        calls << QString("modbus %1 %2").arg(index).arg(value);
    }
    void checkAlarms() override { calls << "alarms"; }
    bool anySlaveOn() const override { return slavesOn; }
    void refresh() override { calls << "slaveRefresh"; }
    void sampleChannels() override {
        calls << "trends";
        if (onTrends) onTrends();
    }

    // Calls that start with prefix.
    QStringList only(const QString& prefix) const {
        // Keeps the original order, e.g. only("history") of {"trends", "history A 1 0 5"} returns
        // just the history line.
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(prefix)) out << c;
        return out;
    }
};

// A variable record with the fields most tests set.
inline Tx2 makeVar(const QString& name, int slot, const QString& value = QString()) {
    Tx2 v;
    v.Perem = name;
    // Narrowed to uint8_t, so only slot numbers 0 to 255 are kept unchanged; all other fields keep
    // their Tx2 defaults.
    v.slot = uint8_t(slot);
    v.Value = value;
    return v;
}

} // namespace kordan::test
