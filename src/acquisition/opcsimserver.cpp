/*
 * Runs the simulation server over Qt sockets. It listens on one local socket per served name and
 * optionally one TCP port, and wraps each accepted connection in a SimSession. It writes back
 * whatever frames the session returns and closes the client when the session asks. A single-shot
 * timer is rearmed after every read and every send for the earliest period end across all
 * sessions. A second timer, once started by setChangeInterval, steps every space. All clients
 * share one SimModel, so a change made through setValue reaches every subscribed session of that
 * name.
 */
#include "acquisition/opcsimserver.h"

#include "acquisition/opcendpoint.h"
#include "engine/allowedpeers.h"

#include <QDateTime>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace kordan::opc {

namespace {
int64_t nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

OpcSimServer::OpcSimServer(QObject* parent) : QObject(parent) {
    // Children, so the timers move with the server to another thread.
    dueTimer_.setParent(this);
    changeTimer_.setParent(this);
    // Single-shot and precise, so each arming lands on the period end that schedule computed.
    dueTimer_.setSingleShot(true);
    dueTimer_.setTimerType(Qt::PreciseTimer);
    connect(&dueTimer_, &QTimer::timeout, this, &OpcSimServer::sendDue);
    connect(&changeTimer_, &QTimer::timeout, this, &OpcSimServer::step);
}

OpcSimServer::~OpcSimServer() {
    close();
}

SimSpace& OpcSimServer::addServer(const QString& name, bool defaultTree) {
    SimSpace& s = model_.addSpace(name);
    if (defaultTree && s.itemCount() == 0) SimModel::fillDefault(s);
    return s;
}

bool OpcSimServer::listenLocal(QString* error) {
    for (const QString& name : model_.names()) {
        if (!validServerName(name)) {
            if (error) *error = QStringLiteral("\"%1\" cannot name a local socket").arg(name);
            return false;
        }
        const QString path = localSocketPath(name);
        auto* server = new QLocalServer(this);
        // UserAccessOption restricts the socket file to the user running the server.
        server->setSocketOptions(QLocalServer::UserAccessOption);
        // A socket file left by a server that died is in the way, not in use:
        // one that answers belongs to a running server and is kept.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            if (error) *error = QStringLiteral("%1 is served already").arg(path);
            delete server;
            return false;
        }
        // A leftover file at the path would make listen fail, so it is removed first.
        QLocalServer::removeServer(path);
        if (!server->listen(path)) {
            if (error) *error = QStringLiteral("%1: %2").arg(path, server->errorString());
            delete server;
            return false;
        }
        // A local socket serves only its own name, so its sessions accept a Hello for that name
        // alone.
        connect(server, &QLocalServer::newConnection, this, [this, server, name] {
            while (QLocalSocket* s = server->nextPendingConnection())
                adopt(s, {name}, QStringLiteral("local"));
        });
        locals_.push_back(server);
        say(QStringLiteral("listening on %1").arg(path));
    }
    return true;
}

bool OpcSimServer::listenTcp(const QHostAddress& address, quint16 port, QString* error) {
    tcp_ = new QTcpServer(this);
    if (!tcp_->listen(address, port)) {
        if (error) *error = QStringLiteral("%1:%2: %3").arg(address.toString()).arg(port).arg(tcp_->errorString());
        delete tcp_;
        tcp_ = nullptr;
        return false;
    }
    // When bound to a loopback address, only local peers can connect, so the check below lets
    // every peer through. Otherwise a peer must be loopback or match an allowed address, both
    // sides normalized before comparing.
    loopbackOnly_ = address.isLoopback();
    connect(tcp_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = tcp_->nextPendingConnection()) {
            const QHostAddress peer = AllowedPeers::normalized(s->peerAddress());
            bool ok = peer.isLoopback();
            for (const QHostAddress& a : allowed_)
                if (AllowedPeers::normalized(a) == peer) ok = true;
            if (!loopbackOnly_ && !ok) {
                say(QStringLiteral("connection from %1 refused: not an allowed address").arg(peer.toString()));
                s->abort();
                s->deleteLater();
                continue;
            }
            // LowDelayOption turns off Nagle batching, so small reply frames go out at once.
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // A TCP client may greet any name in the model.
            adopt(s, model_.names(), peer.toString());
        }
    });
    say(QStringLiteral("listening on %1:%2").arg(address.toString()).arg(tcp_->serverPort()));
    return true;
}

quint16 OpcSimServer::tcpPort() const {
    return tcp_ ? tcp_->serverPort() : 0;
}

void OpcSimServer::setChangeInterval(int ms) {
    if (ms > 0) changeTimer_.start(ms);
    else changeTimer_.stop();
}

void OpcSimServer::close() {
    dueTimer_.stop();
    changeTimer_.stop();
    // Clients are aborted without flushing; then each local server is closed and deleted before
    // its socket file is removed.
    while (!clients_.empty())
        drop(clients_.back().dev, false);
    for (QLocalServer* s : locals_) {
        const QString path = s->fullServerName();
        s->close();
        delete s;
        QLocalServer::removeServer(path);
    }
    locals_.clear();
    delete tcp_;
    tcp_ = nullptr;
}

void OpcSimServer::adopt(QIODevice* dev, QStringList served, const QString& peer) {
    Client c;
    c.dev = dev;
    c.peer = peer;
    // Session log lines are prefixed with the peer: "local" or the TCP address.
    c.session = std::make_unique<SimSession>(model_, std::move(served), [this, peer](const QString& line) {
        say(QStringLiteral("client %1: %2").arg(peer, line));
    });
    clients_.push_back(std::move(c));
    connect(dev, &QIODevice::readyRead, this, [this, dev] { onReadable(dev); });
    if (auto* l = qobject_cast<QLocalSocket*>(dev))
        connect(l, &QLocalSocket::disconnected, this, [this, dev] { drop(dev, false); });
    else if (auto* t = qobject_cast<QTcpSocket*>(dev))
        connect(t, &QTcpSocket::disconnected, this, [this, dev] { drop(dev, false); });
}

void OpcSimServer::onReadable(QIODevice* dev) {
    for (Client& c : clients_) {
        if (c.dev != dev) continue;
        // All available bytes go to the session at once; its reader keeps a partial frame until
        // the rest arrives.
        const SimSession::Out out = c.session->onBytes(dev->readAll(), nowMs());
        for (const QByteArray& f : out.frames)
            dev->write(f);
        // A close requested by the session flushes the replies just written. Otherwise the timer
        // is rearmed, since a group or subscription may have changed.
        if (out.close) drop(dev, true);
        else schedule();
        return;
    }
}

void OpcSimServer::drop(QIODevice* dev, bool flush) {
    for (size_t i = 0; i < clients_.size(); ++i) {
        if (clients_[i].dev != dev) continue;
        // The client is taken out of the list and its signals to this server are cut before the
        // socket is touched, so nothing reaches a session that is gone.
        clients_.erase(clients_.begin() + qsizetype(i));
        dev->disconnect(this);
        // A last answer (the reason for closing) goes out before the close;
        // the socket goes once it is closed.
        if (auto* l = qobject_cast<QLocalSocket*>(dev)) {
            // With flush, a connected socket is shut gracefully and deletes itself once
            // disconnected. Otherwise, or when it is not connected, it is aborted and deleted
            // later.
            if (flush && l->state() == QLocalSocket::ConnectedState) {
                connect(l, &QLocalSocket::disconnected, l, &QObject::deleteLater);
                l->disconnectFromServer();
                return;
            }
            l->abort();
        } else if (auto* t = qobject_cast<QTcpSocket*>(dev)) {
            if (flush && t->state() == QAbstractSocket::ConnectedState) {
                connect(t, &QTcpSocket::disconnected, t, &QObject::deleteLater);
                t->disconnectFromHost();
                return;
            }
            t->abort();
        }
        dev->deleteLater();
        return;
    }
}

void OpcSimServer::dropClients() {
    while (!clients_.empty())
        drop(clients_.back().dev, false);
}

void OpcSimServer::sendDue() {
    // beforeSend, when set, sees the model just before the due frames are built, so a test can
    // change values or hold replies for that pass.
    if (beforeSend) beforeSend(model_);
    const int64_t now = nowMs();
    for (Client& c : clients_)
        for (const QByteArray& f : c.session->due(now))
            c.dev->write(f);
    schedule();
}

void OpcSimServer::schedule() {
    int64_t next = -1;
    for (const Client& c : clients_) {
        const int64_t d = c.session->nextDue();
        if (d >= 0 && (next < 0 || d < next)) next = d;
    }
    if (next < 0) {
        dueTimer_.stop();
        return;
    }
    // The wait is clamped to 0..600000 ms. A period end already passed fires at once; one ten
    // minutes or more ahead waits ten minutes, after which sendDue schedules again.
    dueTimer_.start(int(std::clamp<int64_t>(next - nowMs(), 0, 600000)));
}

// Every space is stepped with the same generator and time; the new versions go out on each group's
// next due pass.
void OpcSimServer::step() {
    const int64_t now = nowMs();
    for (const QString& name : model_.names())
        model_.space(name)->step(now, random_);
}

bool OpcSimServer::setValue(const QString& name, const QString& itemId, const Value& v, uint16_t quality) {
    SimSpace* s = model_.space(name);
    if (!s) return false;
    // An unknown item id gives -1, which set refuses.
    return s->set(s->findItem(itemId), v, quality, nowMs());
}

bool OpcSimServer::setQuality(const QString& name, const QString& itemId, uint16_t quality) {
    SimSpace* s = model_.space(name);
    if (!s) return false;
    const int i = s->findItem(itemId);
    if (i < 0) return false;
    // The current value is set again with the new quality, so the time and version change and
    // subscribers receive the item again.
    return s->set(i, s->item(i).value, quality, nowMs());
}

} // namespace kordan::opc
