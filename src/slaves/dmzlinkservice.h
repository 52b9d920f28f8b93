#pragma once
// The DMZ link as a service of the workstation. On the master the DMZ timer
// turns the engine's change queue into one message per tick and hands it to
// the sender thread; on the slave a TCP server takes the messages of the
// allowed masters and delivers each record to its variable through the
// engine. Both ends start with run mode and stop with the return to edit
// mode; the change queue belongs to the engine and outlives both.
#include "common/acceptingserver.h"
#include "engine/allowedpeers.h"
#include "engine/services.h"
#include "slaves/dmzrecords.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

class QTcpSocket;

namespace kordan {

class TTh_for_DMZ;
class Engine;

class DmzLinkService : public QObject, public DmzLink {
    Q_OBJECT
public:
    // How long the return to edit mode waits for the sender thread to end;
    // every wait of the thread wakes on the stop, so it ends well within.
    static constexpr int kStopWaitMs = 2000;
    // Names logged once each, up to this many.
    static constexpr int kMaxLoggedNames = 1000;

    explicit DmzLinkService(Engine& ws);

    // Between connects of the master while the slave cannot be reached.
    int senderRetryMs = 5000;
    ~DmzLinkService() override;

    // --- DmzLink ---
    bool queuesChanges() const override; // link on and this station is the master
    void periodicStep() override;        // the full refresh, on the master

    // Start of run mode and return to edit mode (only when the link is on).
    void StartDMZ();
    void StopDMZ();

    // The full refresh: every variable not queued yet joins the queue.
    void QueueAllForDMZ();
    // The DMZ timer tick on the master: the message of everything queued, in
    // queue order, goes to the sender. Returns its size in bytes.
    qsizetype Timer_demil_zoneTimer();

    // The allowed masters of the slave: load.ini [DMZ] Masters, comma-
    // separated IP addresses; when missing or empty, this machine only.
    static QString mastersOf(const QString& loadIniPath);
    static inline const QString kDefaultMasters = QStringLiteral("127.0.0.1,::1");

    // "Переделать все переменные под ведомого": asks through the engine's
    // prompts; on Yes every variable becomes a DMZ receiver. True when done.
    static bool convertAllForSlave(Engine& ws);

    // --- state, for the status and the tests ---
    bool listening() const;
    quint16 serverPort() const;
    int clientCount() const { return int(clients_.size()); }
    TTh_for_DMZ* sender() const { return sender_; }
    int64_t recordsApplied() const { return applied_; }

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        QHostAddress address;
        quint16 port = 0;
        DmzRecordReader reader;
    };

    void startMaster();
    void startSlave();
    void stopSender();
    void onAccepted(QTcpSocket* s, const QHostAddress& from, quint16 fromPort);
    void onClientData(QTcpSocket* s);
    void onClientGone(QTcpSocket* s);
    void dropClient(QTcpSocket* s);
    Client* clientOf(QTcpSocket* s);
    void logOnce(const QString& name, const QString& line);
    void log(const QString& line) const;

    Engine& ws_;
    AllowedPeers allowed_;
    QString masters_;
    AcceptingServer* server_ = nullptr;
    std::vector<std::unique_ptr<Client>> clients_;
    TTh_for_DMZ* sender_ = nullptr;
    QByteArray message_; // kept for its allocation
    std::vector<std::pair<QString, QString>> records_;
    QSet<QString> logged_;
    int64_t applied_ = 0;
    std::shared_ptr<DmzLinkService*> self_;
};

} // namespace kordan
