#include "common/acceptingserver.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kordan {

AcceptingServer::AcceptingServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {}

AcceptingServer::~AcceptingServer() {
    close();
}

bool AcceptingServer::listen(const QHostAddress& address, quint16 port) {
    close();
    if (!server_->listen(address, port)) return false;
    // Qt only binds and listens; the queue is read here, where accept()
    // tells the peer's address.
    server_->pauseAccepting();
    notifier_ = new QSocketNotifier(server_->socketDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &AcceptingServer::acceptAll);
    return true;
}

bool AcceptingServer::isListening() const {
    return server_->isListening();
}

quint16 AcceptingServer::serverPort() const {
    return server_->serverPort();
}

QString AcceptingServer::errorString() const {
    return server_->errorString();
}

void AcceptingServer::close() {
    delete notifier_;
    notifier_ = nullptr;
    server_->close();
}

void AcceptingServer::acceptAll() {
    // At most a bounded batch per wake-up, so a flood of connections cannot
    // keep the main thread in this loop.
    for (int n = 0; n < 64 && notifier_; ++n) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        const int fd = ::accept4(int(server_->socketDescriptor()), reinterpret_cast<sockaddr*>(&from), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return; // EAGAIN: the queue is empty; anything else: try at the next wake-up
        }
        QHostAddress peer;
        quint16 peerPort = 0;
        if (from.ss_family == AF_INET || from.ss_family == AF_INET6) {
            peer.setAddress(reinterpret_cast<const sockaddr*>(&from));
            peerPort = from.ss_family == AF_INET
                           ? ntohs(reinterpret_cast<const sockaddr_in*>(&from)->sin_port)
                           : ntohs(reinterpret_cast<const sockaddr_in6*>(&from)->sin6_port);
        }
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        emit accepted(socket, peer, peerPort);
    }
}

} // namespace kordan
