#pragma once
// The IEC 60870-5-104 controlled station as a service of the workstation. It
// listens when run mode starts with the station switched on, serves up to 14
// controlling stations (one link object each), answers the station
// interrogation, sends changed values spontaneously and executes single and
// double commands by writing the mapped variables.
//
// Values reach it through the engine's change handling (IecSignals); a change
// is marked for every connection and sent at the end of the same event-loop
// turn, as is whatever an acknowledgement lets through the send window; the
// 70 ms tick (TimerCommand) runs the link timers and the 200 ms tick
// (TimerShow) applies the received commands.
#include "engine/allowedpeers.h"
#include "engine/services.h"
#include "slaves/iec104asdu.h"
#include "slaves/iec104link.h"
#include "slaves/iec104messages.h"
#include "slaves/iec104signals.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <array>
#include <deque>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace kordan {

class Engine;
struct Tx2;

// A controlling station seen at least once (`TArmClient`).
struct Iec104Client {
    QString name = QStringLiteral("User");
    QHostAddress address;
    bool active = false; // the lamp: data came from it lately
};

class Iec104Station : public QObject, public IecSignals, public SlaveRefresh {
    Q_OBJECT
public:
    static constexpr int kSlots = 14;
    static constexpr int kCommandBuffer = 3;
    static constexpr int kTelesignalsPerAsdu = 15;
    static constexpr int kMeasuredPerAsdu = 7;

    explicit Iec104Station(Engine& ws);
    ~Iec104Station() override;

    void StartStation();
    void StopStation();

    bool listening() const;
    quint16 port() const;
    // Link timers for every connection made from now on (tests use short ones).
    void setTimeouts(int t1, int t2, int t3);
    int connectedCount() const;
    Iec104SignalTable& signalTable() { return table_; }
    Iec104MessageStore& messages() { return messages_; }
    const std::vector<Iec104Client>& clients() const { return clients_; }
    uint16_t commonAddress() const;

    // The substitution window: a quality written at once, and a variable's
    // value applied again after its blocks changed.
    void writeQuality(IecSignal* s, uint8_t quality);
    void applyVariable(int index);

    // IecSignals
    bool serverOn() const override { return running_; }
    IecSignal* findSignal(int slaveAddr) override;
    void pointUpdate(IecSignal* s, int value, int quality, int type, const QDateTime& t) override;
    void measuredUpdate(IecSignal* s, int quality, const QDateTime& t, double value) override;
    // SlaveRefresh
    bool anySlaveOn() const override;
    void refresh() override { emit refreshRequested(); }

signals:
    // Each tick of the main timer while a slave protocol runs.
    void refreshRequested();

private:
    struct Slot {
        QPointer<QTcpSocket> socket;
        std::unique_ptr<Iec104Link> link;
        quint64 serial = 0; // which connection, so late answers do not reach a successor
        int client = -1;
        std::deque<QByteArray> answers; // confirmations waiting for room, before any data
        bool interrogated = false;      // ACTTERM due once its objects are out
        uint16_t interrogationCa = 0;
        int spontCount = 0; // signals marked for this slot
        int giCount = 0;
    };
    struct Command {
        int signal = 0;
        int state = 0;
        int slot = 0;
        quint64 serial = 0;
        QByteArray asdu; // for the termination
    };

    qint64 now() const { return elapsed_.elapsed(); }
    void onNewConnection();
    void onData(int slot);
    void dropSlot(int slot, const QString& why);
    void handleAsdu(int slot, const QByteArray& asdu);
    void handleCommand(int slot, const QByteArray& asdu, const iec104::AsduView& v);
    void handleInterrogation(int slot, const QByteArray& asdu, const iec104::AsduView& v);
    bool answeredNonActivation(int slot, const QByteArray& asdu, const iec104::AsduView& v);
    void answer(int slot, const QByteArray& asdu);
    void schedule();
    void runPass();
    void collectChanges();
    void serve(int slot);
    void commandTick();
    void showTick();
    void executeCommands();
    void attachVariables(bool startValues);
    void applyStartValue(Tx2& v, int index);
    void clearMarks();
    void log(const QString& line) const;
    void record(int level, const QString& line) { messages_.add(level, line); }

    Engine& ws_;
    Iec104SignalTable table_;
    Iec104MessageStore messages_;
    AllowedPeers allowed_;
    QTcpServer* server_ = nullptr;
    std::array<Slot, kSlots> slots_;
    std::vector<Iec104Client> clients_;
    std::vector<uint16_t> spont_, gi_; // per signal, a bit per slot
    std::vector<int> passOrder_[3];    // single points, double points, measured values
    std::vector<Command> commands_;
    Iec104LinkParams params_;
    int t1_ = 15000, t2_ = 10000, t3_ = 20000;
    quint64 serials_ = 0;
    bool running_ = false;
    bool startedBefore_ = false;
    bool passQueued_ = false;
    QElapsedTimer elapsed_;
    std::shared_ptr<Iec104Station*> self_;
};

} // namespace kordan
