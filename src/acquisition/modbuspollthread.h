#pragma once
// One polling thread of the Modbus master: all devices on one serial port, or
// one TCP device. It owns its port or connection and copies of its devices,
// polls group after group, performs the pending write addressed to its
// devices and hands every result to the main thread, one at a time, in
// order. Stopping wakes every wait; after it nothing of the thread reaches
// the main thread any more.
#include "acquisition/modbuswrites.h"
#include "acquisition/resulthandover.h"
#include "acquisition/serialline.h"
#include "acquisition/stopsignal.h"
#include "acquisition/tcpclientline.h"
#include "model/config/modbusmasterconfig.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kordan {

class ModbusModemHooks;

// Counters of one device's exchanges.
struct ModbusDeviceStats {
    int requests = 0;
    int answers = 0;
    int timeouts = 0;
    int crcErrors = 0;
    int exceptions = 0;
    void add(const ModbusDeviceStats& o) {
        requests += o.requests;
        answers += o.answers;
        timeouts += o.timeouts;
        crcErrors += o.crcErrors;
        exceptions += o.exceptions;
    }
};

// The outcome of polling one group, applied in the main thread.
struct ModbusGroupResult {
    int device = 0; // device number
    int group = 0;  // 1-based
    bool noLink = false;
    bool bad = false;
    int errorNumber = 0;
    std::vector<double> values;
    std::vector<bool> valid;
    ModbusDeviceStats stats;
};

// What the threads share with the service.
struct ModbusMasterShared {
    ModbusWrites writes;
    std::atomic<bool> polling{false};
};

struct ModbusThreadSettings {
    int number = 1;
    QString name;       // the port text, or the IP address of a TCP device
    QString devicePath; // the serial device this machine uses for the port
    int protocol = 0;
    QString host;
    int tcpPort = 502;
    int timeout = 1000; // T, ms
    int retries = 0;    // R
    bool saveExchange = false;
    QString logFolder;            // Thread<n>.txt and error_ce.log
    int reconnectAfterMs = 65000; // silence before a lost TCP connection is dialled again
    int connectTimeoutMs = 10000;
};

class TOpros_device : public QThread {
    Q_OBJECT
public:
    // `context` is the object in whose thread results are applied; apply()
    // and `log` run there.
    TOpros_device(ModbusThreadSettings settings, std::vector<TModBus_dev> devices,
                  std::shared_ptr<ModbusMasterShared> shared, QObject* context,
                  std::function<void(const ModbusGroupResult&)> apply,
                  std::function<void(const QString&)> log, ModbusModemHooks* modem);
    ~TOpros_device() override;

    // Asks the thread to end; every wait wakes. Main thread.
    void requestStop();
    const ModbusThreadSettings& settings() const { return s_; }
    const std::vector<TModBus_dev>& devices() const { return devices_; }
    // Runs fn in the context's thread, in order, after the previous one was
    // applied; false (fn not run) once the thread is stopped.
    bool handOver(std::function<void()> fn);
    // Stores element `element` (1-based) of the named project array; run in
    // the context's thread by the ASTRO procedure.
    std::function<void(const QString& array, int element, double value)> storeArray;

    // Opens the port or connects (a failed connection is tried again later).
    void openLine();
    // One group: request, reply with its repeats, checks, decoding. device 0
    // in the result: the group is not read (unknown type, no registers). Runs
    // in the thread; the benchmark calls it on a thread that was not started.
    ModbusGroupResult readGroup(const TModBus_dev& d, int gi);

protected:
    void run() override;

private:
    void cycle();
    void pollDevices(const std::vector<TModBus_dev>& devices);
    // Opens the port and applies the device's line settings; false (told
    // once) when it cannot.
    bool serialReady(const TModBus_dev& d);
    void dialModem(const TModBus_dev& first, const QString& number);
    void modemCallSeveral();
    void pollDevice(const TModBus_dev& d);
    void pollGroup(const TModBus_dev& d, int gi);
    // The pending write when it is for one of `numbers` (all the thread's
    // devices when null).
    void performWrite(const std::vector<int>* numbers = nullptr);
    void astro();
    // ASTRO: one request with its repeats; the checked reply, or nothing.
    std::optional<QByteArray> astroRequest(const TModBus_dev& d, const QByteArray& request);
    bool astroChannel(const TModBus_dev& d, int channel);
    // One request and its reply in RTU form (empty when none came).
    QByteArray exchange(const TModBus_dev& d, const QByteArray& request, int* exceptionCount = nullptr);
    QByteArray exchangeSerial(const TModBus_dev& d, const QByteArray& request);
    QByteArray exchangeTcp(const QByteArray& request);
    bool writePending() const { return shared_->writes.pendingDevice() != 0; }
    void exchangeLog(const QString& text);
    void errorLog(const QString& message, const char* className);
    void mainLog(const QString& line);

    ModbusThreadSettings s_;
    std::vector<TModBus_dev> devices_;
    std::vector<int> deviceNumbers_;
    std::shared_ptr<ModbusMasterShared> shared_;
    QObject* context_;
    std::function<void(const ModbusGroupResult&)> apply_;
    std::function<void(const QString&)> log_;
    ModbusModemHooks* modem_;
    int modemNo_ = 0;
    // One hand-over at a time: the thread reads the next group while the
    // main thread applies this one.
    ResultHandOver results_;
    StopSignal stop_;
    SerialLine line_;
    TcpClientLine tcp_;
    QElapsedTimer sinceLastSend_;
    QElapsedTimer sinceReply_; // silence on the line before the next request
    qint64 silenceUs_ = 1750;
    bool stale_ = true; // the last exchange may have left bytes behind
    std::vector<QString> toldOnce_;
    std::mutex fileMutex_;
};

} // namespace kordan
