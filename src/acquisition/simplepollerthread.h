#pragma once
// The serial poller thread: simple Modbus RTU devices block after block, the
// writes waiting for them, then the ЦЭ6850 meters, over and over until edit
// mode stops it. Every exchange opens the device's port, sets the line, sends
// one request, reads the reply until it is whole (the time-outs bound it) and
// closes the port again, so several programs may share a port between passes.
// Results go to the main thread one at a time and the thread waits until
// each was applied.
#include "acquisition/resulthandover.h"
#include "acquisition/serialline.h"
#include "acquisition/stopsignal.h"
#include "engine/services.h"
#include "model/config/simplepollerconfig.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kordan {

// One single write to a simple device waiting for the thread.
struct SimpleWrite {
    int device = 0; // 1-based in the thread's copies
    int reg = 0;
    int value = 0;
};

// The queue of one kind of write (coils or registers). A newer write to the
// same register of the same device replaces the one still waiting; writes to
// other registers wait behind it.
class SimpleWriteQueue {
public:
    static constexpr size_t kMaxWaiting = 100;
    enum class Posted { Queued, Replaced, Full };
    Posted post(const SimpleWrite& w);
    bool take(SimpleWrite* w);
    size_t size() const;
    void clear();

private:
    mutable std::mutex m_;
    std::deque<SimpleWrite> q_;
};

// What the main thread and the poller thread share.
struct SimplePollerShared {
    std::atomic<bool> pause{false};
    std::atomic<bool> busy{false};
    std::atomic<long long> steps{0}; // the step counter "WD" shows
    SimpleWriteQueue coils, registers;
    // Writers that fill a mailbox themselves: the thread moves a pending
    // request into its queue before it takes the queue's first.
    SimpleWriteMailbox coilBox, registerBox;
};

// The working copies the run-mode start hands to the thread.
struct SimplePollerRun {
    static constexpr int kMaxDevices = 8;
    static constexpr int kMaxRequests = 50;
    std::vector<SimplePollerDevice> devices; // at most 8
    std::vector<QString> devicePaths;        // the serial device of each
    std::vector<Tce6850Pr> meters;
    std::vector<QString> meterPaths;
    std::vector<std::pair<QString, QString>> requests; // meter name, parameter
    bool bccSum = false;                               // load.ini [Meters] BccSum=1
    int openPauseMs = 10;                              // settle time after opening a port
};

// The decoded blocks of one device after a pass, with −1 for a value the
// reply did not hold.
struct SimpleDeviceResult {
    int device = 0;
    QString name;
    bool linkError = false;
    bool coilsRead = false, inputsRead = false, registersRead = false;
    bool coilsBad = false, inputsBad = false, registersBad = false;
    int coilStart = 1, inputStart = 1, registerStart = 1;
    std::vector<int> coils, inputs, registers;
};

struct MeterResult {
    QString meter;
    QStringList lines; // NAME<k>=value …, INT_ERR=0|1
};

class TModBusThread : public QThread {
    Q_OBJECT
public:
    // `context` is the object in whose thread the results are applied.
    TModBusThread(SimplePollerRun run, std::shared_ptr<SimplePollerShared> shared, QObject* context);
    ~TModBusThread() override;

    // Applied in the context's thread.
    std::function<void(const SimpleDeviceResult&)> publishDevice;
    std::function<void(const MeterResult&)> publishMeter;
    std::function<void(const QString&)> log;
    // Waits of the dialogue (the settle time after opening a port, the
    // meter's time-out, the pause between passes); false when stopped. Tests
    // put a fast clock here; unset, the thread sleeps.
    std::function<bool(int ms)> dialogueWait;

    // Asks the thread to end; every wait wakes. Main thread.
    void requestStop();

    // One exchange with a simple device, open to close; the reply (empty when
    // none came or the port could not be opened or set). Runs in the thread;
    // the benchmark calls it on a thread that was not started.
    QByteArray exchange(const TModBusPr& d, const QString& path, const QByteArray& request);
    // One pass over the simple devices (no meters). Results are published.
    void devicePass();
    // One pass over the meters.
    void meterPass();
    // The lines one meter gives for its requests.
    QStringList readMeter(const Tce6850Pr& m, const QString& path, const QStringList& parameters);

protected:
    void run() override;

private:
    bool handOver(std::function<void()> fn);
    bool sleepMs(int ms);
    void mainLog(const QString& line);
    void tellOnce(const QString& line);
    void readBlock(const SimplePollerDevice& dev, int fn, SimpleDeviceResult& r);
    void performWrite(bool coil);
    void step() { shared_->steps.fetch_add(1); }

    SimplePollerRun run_;
    std::shared_ptr<SimplePollerShared> shared_;
    QObject* context_;
    ResultHandOver results_;
    StopSignal stop_;
    SerialLine line_;
    QElapsedTimer sinceClose_;
    std::vector<QString> told_;
};

} // namespace kordan
