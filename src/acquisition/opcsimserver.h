#pragma once
// The simulation server on real sockets: a local socket per served name in
// the user's runtime folder (this user only) and, when asked, one TCP
// endpoint for all names. Beyond loopback it accepts only the addresses it
// was given. Simulated items change on their own every change interval; each
// group's changes go out once per update period.
#include "acquisition/opcsim.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <memory>
#include <random>
#include <vector>

class QIODevice;
class QLocalServer;
class QTcpServer;

namespace kordan::opc {

class OpcSimServer : public QObject {
    Q_OBJECT
public:
    explicit OpcSimServer(QObject* parent = nullptr);
    ~OpcSimServer() override;

    SimModel& model() { return model_; }
    // A served name; with `defaultTree` it gets the built-in items.
    SimSpace& addServer(const QString& name, bool defaultTree = true);

    bool listenLocal(QString* error);
    // Port 0 takes any free port (see tcpPort()).
    bool listenTcp(const QHostAddress& address, quint16 port, QString* error);
    quint16 tcpPort() const;
    // Addresses accepted when bound beyond loopback (none: nobody but loopback).
    void setAllowed(std::vector<QHostAddress> addresses) { allowed_ = std::move(addresses); }
    void setChangeInterval(int ms);
    void close();

    // For tests and the benchmark: values, qualities, a hanging server, drops.
    bool setValue(const QString& name, const QString& itemId, const Value& v, uint16_t quality = kQualityGood);
    bool setQuality(const QString& name, const QString& itemId, uint16_t quality);
    void setHoldReplies(bool on) { model_.holdReplies = on; }
    void dropClients();
    int clientCount() const { return int(clients_.size()); }
    // Wakes the period timer after values were changed directly in the model.
    void changed() { schedule(); }

    std::function<void(const QString&)> log;
    // Called right before the due changes go out (the benchmark stamps values
    // with the moment of sending).
    std::function<void(SimModel&)> beforeSend;

private:
    struct Client {
        QIODevice* dev = nullptr;
        std::unique_ptr<SimSession> session;
        QString peer;
    };
    void adopt(QIODevice* dev, QStringList served, const QString& peer);
    void onReadable(QIODevice* dev);
    void drop(QIODevice* dev, bool flush);
    void sendDue();
    void schedule();
    void step();
    void say(const QString& line) const {
        if (log) log(line);
    }

    SimModel model_;
    std::vector<QLocalServer*> locals_;
    QTcpServer* tcp_ = nullptr;
    bool loopbackOnly_ = true;
    std::vector<QHostAddress> allowed_;
    std::vector<Client> clients_;
    QTimer dueTimer_;
    QTimer changeTimer_;
    std::mt19937 random_{12345};
};

} // namespace kordan::opc
