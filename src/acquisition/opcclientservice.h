#pragma once
// The OPC client as a service of the workstation: at the start of run mode it
// builds its tables, connects to every server, makes one group "MyGroup" per
// server, adds the items and subscribes (stream with time stamps and/or data
// callback, as load.ini says), then reads every item once. Values reach the
// variables through DeliverSourceValue. The watchdog reads synchronously once
// every ten minutes (or every second). A lost server is noticed at once: its
// items get "??" and a probe thread tries it again until it answers, one
// probe per server; a server that answers again restarts the whole client.
// Every line the client logs also goes to the history window.
#include "acquisition/opcconnection.h"
#include "acquisition/opctables.h"
#include "engine/services.h"
#include "model/settings.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace kordan {

class Engine;

// Tries a dead server until it answers or is told to stop.
class OpcProbe : public QThread {
    Q_OBJECT
public:
    OpcProbe(QString progId, QString computer, int intervalMs, int connectMs, int callMs, QObject* parent = nullptr);
    void requestStop() { stop_ = true; }
    const QString& progId() const { return progId_; }
    const QString& computer() const { return computer_; }

signals:
    void reachable();

protected:
    void run() override;

private:
    QString progId_, computer_;
    int intervalMs_, connectMs_, callMs_;
    std::atomic<bool> stop_{false};
};

class OpcClientService : public QObject, public OpcWriter {
    Q_OBJECT
public:
    static constexpr int kHistoryLines = 5000;

    explicit OpcClientService(Engine& ws);
    ~OpcClientService() override;

    void ConnectOPC();
    void ReadOPCSynchronously();
    void DisconnectOPC();
    void writeOPC(const QString& name, const QString& text) override;
    // One tick of ReadOPC_WD.
    void watchdogTick();

    const OpcTables& tables() const { return t_; }
    // load.ini's OPC keys; read from the program folder at each connection
    // unless set here.
    void setSettings(const LoadIniSettings& s) { override_ = s; }
    const LoadIniSettings& settings() const { return ini_; }
    void setProbeInterval(int ms) { probeMs_ = ms; }
    void setTimeouts(int connectMs, int callMs) {
        connectMs_ = connectMs;
        callMs_ = callMs;
    }
    int probeCount() const { return int(probes_.size()); }
    void stopProbes();

    // The server names a computer offers (empty: this machine's local
    // sockets), sorted; nullopt when the computer cannot be reached.
    static std::optional<QStringList> serverNames(const QString& computer, QString* error = nullptr);

    const std::deque<QString>& history() const { return history_; }

signals:
    void logged(const QString& line);

private:
    void log(const QString& line);
    void onData(int connection, const opc::DataMsg& d);
    void connectionLost(int connection, const QString& reason);
    void startProbe(const QString& progId, const QString& computer);
    void probeReached(uint64_t serial);
    QString timeOfDay() const;
    QString stamp() const; // "hh:nn:ss.zzz"

    Engine& ws_;
    OpcTables t_;
    std::vector<std::unique_ptr<opc::OpcConnection>> conns_; // parallel to t_.connections
    std::map<QString, OpcProbe*> probes_;
    std::map<OpcProbe*, uint64_t> probeSerials_; // a queued signal names its probe by serial
    uint64_t nextProbe_ = 1;
    std::optional<LoadIniSettings> override_;
    LoadIniSettings ini_;
    std::deque<QString> history_;
    int probeMs_ = 5000;
    int connectMs_ = opc::OpcConnection::kConnectTimeoutMs;
    int callMs_ = opc::OpcConnection::kCallTimeoutMs;
    qint64 lastPeriodicRead_ = -1;
    bool connected_ = false;
};

} // namespace kordan
