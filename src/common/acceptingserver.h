#pragma once
// A TCP server that takes each connection with accept() itself, so the
// peer's address is the one the kernel reported at accept time. A peer that
// reset its connection while it waited in the queue still has its address
// known here (QTcpServer's sockets then report an empty one), so a server can
// tell an allowed peer that left from a peer it refuses.
#include <QHostAddress>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace kordan {

class AcceptingServer : public QObject {
    Q_OBJECT
public:
    explicit AcceptingServer(QObject* parent = nullptr);
    ~AcceptingServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const;
    void close();

signals:
    // A connection taken: the socket is a child of this server (its owner
    // takes it over or deletes it); `peer` and `peerPort` come from accept().
    // The socket may already be closed by the peer.
    void accepted(QTcpSocket* socket, const QHostAddress& peer, quint16 peerPort);

private:
    void acceptAll();

    QTcpServer* server_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kordan
