#include "slaves/modbusslaveservice.h"

#include "common/clock.h"
#include "common/serialportname.h"
#include "engine/engine.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <exception>
#include <sys/socket.h>

namespace kordan {

namespace {

QSerialPort::Parity parityOf(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"odd") return QSerialPort::OddParity;
    if (t == u"even") return QSerialPort::EvenParity;
    if (t == u"mark") return QSerialPort::MarkParity;
    if (t == u"space") return QSerialPort::SpaceParity;
    return QSerialPort::NoParity;
}

QString peerText(const QHostAddress& a, quint16 port) {
    return QStringLiteral("%1:%2").arg(AllowedPeers::normalized(a).toString()).arg(port);
}

} // namespace

ModbusSlaveService::ModbusSlaveService(Engine& ws)
    : ws_(ws), processor_(ws.slaveImages(), ws.vars(), index_),
      self_(std::make_shared<ModbusSlaveService*>(this)) {
    ws_.services().modbusSlave = this;
    // The run sequence may outlive this service: its parts check it is still there.
    std::weak_ptr<ModbusSlaveService*> weak = self_;
    ws_.runSequence().attach(StartStep::StartModbusSlave, QStringLiteral("Modbus slave"), [weak] {
        if (auto p = weak.lock(); p && *p) (*p)->start();
    });
    ws_.runSequence().attach(StopStep::StopServers, QStringLiteral("Modbus TCP slave"), [weak] {
        if (auto p = weak.lock(); p && *p) (*p)->stopTcp();
    });
    connect(&ws_.Timer_ModBus_TCP, &QTimer::timeout, this, &ModbusSlaveService::tick);
}

ModbusSlaveService::~ModbusSlaveService() {
    *self_ = nullptr;
    onStatus = nullptr; // whoever showed the counts may be gone already
    if (ws_.services().modbusSlave == this) ws_.services().modbusSlave = nullptr;
    stopTcp();
    closeSerial();
}

void ModbusSlaveService::log(const QString& line) const {
    ws_.log(QStringLiteral("modbus slave: ") + line);
}

uint8_t ModbusSlaveService::slaveAddress() const {
    return uint8_t(ws_.project().Slave.Address & 0xFF);
}

bool ModbusSlaveService::listening() const {
    return server_ && server_->isListening();
}

quint16 ModbusSlaveService::tcpPort() const {
    return listening() ? server_->serverPort() : 0;
}

bool ModbusSlaveService::serialOpen() const {
    return serial_ && serial_->isOpen();
}

// ------------------------------------------------------------------ start and stop

void ModbusSlaveService::start() {
    ModbusSlaveConfig& cfg = ws_.project().Slave;
    applySlaveMap(ws_.vars(), cfg);
    index_.build(ws_.vars());
    rtu_.setAddress(slaveAddress());
    // A failure of one part leaves the others running.
    try {
        if (cfg.RtuOn)
            startSerial(false, nullptr);
        else
            closeSerial();
    } catch (const std::exception& e) {
        log(QStringLiteral("serial port: %1").arg(QString::fromUtf8(e.what())));
    }
    stopTcp();
    if (cfg.TcpOn) startTcp();
}

void ModbusSlaveService::startTcp() {
    const ModbusSlaveConfig& cfg = ws_.project().Slave;
    // A port beyond the 16-bit range would otherwise be wrapped to another one.
    if (cfg.TcpPort < 1 || cfg.TcpPort > 65535) {
        log(QStringLiteral("TCP port %1 is outside 1..65535, the TCP server stays off").arg(cfg.TcpPort));
        return;
    }
    allowed_.build(cfg, [this](const QString& l) { log(l); });
    server_ = new QTcpServer(this);
    if (!server_->listen(QHostAddress::Any, quint16(cfg.TcpPort))) {
        log(QStringLiteral("cannot listen on TCP port %1: %2").arg(cfg.TcpPort).arg(server_->errorString()));
        delete server_;
        server_ = nullptr;
        return;
    }
    connect(server_, &QTcpServer::newConnection, this, &ModbusSlaveService::onNewConnection);
    tickTime_ = Clock::instance().now();
    log(QStringLiteral("listening on TCP port %1").arg(cfg.TcpPort));
    ws_.Timer_ModBus_TCP.start(50);
}

void ModbusSlaveService::stopTcp() {
    // Clients first: they are the server's children, and deleting it with
    // our handlers still on them would run those on half-destroyed sockets.
    auto clients = std::move(clients_);
    clients_.clear();
    for (auto& c : clients)
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
        log(QStringLiteral("TCP server closed"));
    }
    tick();
}

void ModbusSlaveService::closeSerial() {
    if (serial_) {
        serial_->close();
        delete serial_;
        serial_ = nullptr;
    }
    rtu_.clear();
}

void ModbusSlaveService::startSerial(bool reportFailure, QString* error) {
    closeSerial();
    const ModbusSlaveConfig& cfg = ws_.project().Slave;
    const QString device = serialDevicePath(cfg.Port, ws_.settings().programFolder);
    serial_ = new QSerialPort(this);
    serial_->setPortName(device);
    bool baudOk = false;
    const int baud = cfg.Baud.trimmed().toInt(&baudOk);
    serial_->setBaudRate(baudOk && baud > 0 ? baud : 9600);
    serial_->setDataBits(QSerialPort::Data8);
    serial_->setParity(parityOf(cfg.Parity));
    serial_->setStopBits(QSerialPort::OneStop);
    serial_->setFlowControl(QSerialPort::NoFlowControl);
    rtu_.setAddress(slaveAddress());
    if (!serial_->open(QIODevice::ReadWrite)) {
        const QString why = serial_->errorString();
        log(QStringLiteral("cannot open serial port %1 (%2): %3").arg(cfg.Port, device, why));
        if (error) *error = why;
        delete serial_;
        serial_ = nullptr;
        Q_UNUSED(reportFailure);
        return;
    }
    connect(serial_, &QSerialPort::readyRead, this, &ModbusSlaveService::onSerialData);
    log(QStringLiteral("serial port %1 (%2) open at %3 baud").arg(cfg.Port, device).arg(serial_->baudRate()));
}

bool ModbusSlaveService::reopenSerial(QString* error) {
    closeSerial();
    if (!ws_.project().Slave.RtuOn) return true;
    QString why;
    startSerial(true, &why);
    if (serialOpen()) return true;
    if (error) *error = why;
    return false;
}

// ------------------------------------------------------------------ requests

QByteArray ModbusSlaveService::answer(const QByteArray& pdu) {
    QByteArray reply;
    answer(pdu.constData(), pdu.size(), &reply);
    return reply;
}

void ModbusSlaveService::answer(const char* pdu, qsizetype size, QByteArray* out) {
    std::vector<SlaveWrite> writes;
    processor_.process(pdu, size, &writes, out);
    for (const SlaveWrite& w : writes) {
        if (w.path == SlaveWrite::Deliver)
            ws_.DeliverSourceValue(w.index, w.name, w.text);
        else
            ws_.WriteValue(w.name, w.text);
    }
}

void ModbusSlaveService::onSerialData() {
    if (!serial_) return;
    rtu_.append(serial_->readAll());
    while (serial_) {
        const std::optional<QByteArray> frame = rtu_.next();
        if (!frame) break;
        try {
            const QByteArray reply = answer(frame->mid(1, frame->size() - 3));
            if (serial_ && !reply.isEmpty()) {
                serial_->write(rtuFrame(slaveAddress(), reply));
                serial_->flush();
            }
        } catch (const std::exception& e) {
            log(QStringLiteral("RTU request dropped: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

// ------------------------------------------------------------------ TCP clients

ModbusSlaveService::Client* ModbusSlaveService::clientOf(QTcpSocket* s) {
    for (auto& c : clients_)
        if (c->socket == s) return c.get();
    return nullptr;
}

void ModbusSlaveService::onNewConnection() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* s = server_->nextPendingConnection();
        const QHostAddress peer = AllowedPeers::normalized(s->peerAddress());
        if (!allowed_.allows(peer)) {
            log(QStringLiteral("connection from %1 refused: address not allowed")
                    .arg(peerText(peer, s->peerPort())));
            s->abort();
            s->deleteLater();
            continue;
        }
        closeIdleClients();
        // Replies are small and each answers a request: no waiting to fill a segment.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto c = std::make_unique<Client>();
        c->socket = s;
        c->address = peer;
        c->port = s->peerPort();
        c->lastRequest = Clock::instance().now();
        clients_.push_back(std::move(c));
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onClientData(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { onClientGone(s); });
        log(QStringLiteral("client %1 connected").arg(peerText(peer, s->peerPort())));
    }
}

void ModbusSlaveService::closeIdleClients() {
    const QDateTime now = Clock::instance().now();
    std::vector<QTcpSocket*> idle;
    for (auto& c : clients_)
        if (c->socket && c->lastRequest.msecsTo(now) > kIdleMs) idle.push_back(c->socket);
    for (QTcpSocket* s : idle) {
        if (Client* c = clientOf(s))
            log(QStringLiteral("client %1 idle, closed").arg(peerText(c->address, c->port)));
        onClientGone(s);
    }
}

void ModbusSlaveService::onClientGone(QTcpSocket* s) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if ((*it)->socket != s) continue;
        log(QStringLiteral("client %1 disconnected").arg(peerText((*it)->address, (*it)->port)));
        clients_.erase(it);
        break;
    }
    if (s) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void ModbusSlaveService::onClientData(QTcpSocket* s) {
    Client* c = clientOf(s);
    if (!c) return;
    // Everything that has arrived, straight into the framer's buffer.
    if (const qint64 n = s->bytesAvailable(); n > 0) {
        char* at = c->framer.appendSpace(n);
        c->framer.commit(n, s->read(at, n));
    }
    const uint8_t address = slaveAddress();
    // The replies to all complete requests go out together in one write.
    QByteArray out = std::move(c->out);
    out.resize(0);
    for (;;) {
        c = clientOf(s); // a write to a variable may have run a script meanwhile
        if (!c) return;
        MbapView req;
        QString why;
        const MbapFramer::Result r = c->framer.next(&req, &why);
        if (r == MbapFramer::Result::NeedMore) break;
        if (r == MbapFramer::Result::Bad) {
            send(s, out);
            log(QStringLiteral("client %1: %2, connection closed").arg(peerText(c->address, c->port), why));
            onClientGone(s);
            return;
        }
        // The time of the last tick is close enough for a 3-minute idle limit
        // and spares a clock reading per request.
        c->lastRequest = tickTime_;
        // A request for another unit is not answered; the stream stays in step.
        if (req.unit != address) continue;
        const qsizetype header = out.size();
        beginMbapFrame(out, req.transaction, address);
        try {
            answer(req.pdu, req.size, &out);
        } catch (const std::exception& e) {
            out.resize(header);
            log(QStringLiteral("TCP request dropped: %1").arg(QString::fromUtf8(e.what())));
            continue;
        }
        if (out.size() == header + 7)
            out.resize(header); // no answer
        else
            finishMbapFrame(out, header);
    }
    send(s, out);
    c->out = std::move(out); // its allocation serves the next pass
}

void ModbusSlaveService::send(QTcpSocket* s, const QByteArray& bytes) {
    if (bytes.isEmpty() || !clientOf(s)) return;
    qsizetype sent = 0;
    // With nothing queued in the socket the reply goes straight to the
    // descriptor: the socket's write buffer would arm and disarm its write
    // notifier for each reply, and each of those wakes the event loop by a
    // system call of its own. What the kernel does not take at once (a full
    // send buffer, an error) goes the socket's way, which then reports it.
    if (s->bytesToWrite() == 0 && s->state() == QAbstractSocket::ConnectedState) {
        const ssize_t n = ::send(int(s->socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent = qsizetype(n);
    }
    if (sent == bytes.size()) return;
    s->write(bytes.constData() + sent, bytes.size() - sent);
    // Out now rather than on the next pass of the event loop.
    s->flush();
}

void ModbusSlaveService::tick() {
    tickTime_ = Clock::instance().now();
    int open = 0;
    for (auto& c : clients_)
        if (c->socket && c->socket->state() == QAbstractSocket::ConnectedState) ++open;
    const QString clients = QStringLiteral("Kol_S_DEV=%1").arg(clients_.size());
    const QString connections = QStringLiteral("Connect=%1").arg(open);
    if (clients == shownClients_ && connections == shownConnections_) return;
    shownClients_ = clients;
    shownConnections_ = connections;
    if (onStatus) onStatus(clients, connections);
}

} // namespace kordan
