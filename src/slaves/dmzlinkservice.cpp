#include "slaves/dmzlinkservice.h"

#include "engine/engine.h"
#include "model/settings.h"
#include "slaves/dmzsender.h"

#include <QDir>
#include <QTcpSocket>

namespace kordan {

namespace {

QString peerText(const QHostAddress& a, quint16 port) {
    const QHostAddress n = AllowedPeers::normalized(a);
    return n.protocol() == QAbstractSocket::IPv6Protocol
               ? QStringLiteral("[%1]:%2").arg(n.toString()).arg(port)
               : QStringLiteral("%1:%2").arg(n.toString()).arg(port);
}

} // namespace

DmzLinkService::DmzLinkService(Engine& ws) : ws_(ws), self_(std::make_shared<DmzLinkService*>(this)) {
    ws_.services().dmz = this;
    // The run sequence may outlive this service: its parts check it is still there.
    std::weak_ptr<DmzLinkService*> weak = self_;
    ws_.runSequence().attach(StartStep::StartServers, QStringLiteral("DMZ link"), [weak] {
        if (auto p = weak.lock(); p && *p) (*p)->StartDMZ();
    });
    ws_.runSequence().attach(StopStep::StopServers, QStringLiteral("DMZ link"), [weak] {
        if (auto p = weak.lock(); p && *p) (*p)->StopDMZ();
    });
    connect(&ws_.Timer_demil_zone, &QTimer::timeout, this, [this] { Timer_demil_zoneTimer(); });
}

DmzLinkService::~DmzLinkService() {
    *self_ = nullptr;
    if (ws_.services().dmz == this) ws_.services().dmz = nullptr;
    ws_.Timer_demil_zone.stop();
    stopSender();
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    for (auto& c : clients_)
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
    clients_.clear();
}

void DmzLinkService::log(const QString& line) const {
    ws_.log(QStringLiteral("dmz: ") + line);
}

void DmzLinkService::logOnce(const QString& name, const QString& line) {
    if (logged_.contains(name)) return;
    if (logged_.size() >= kMaxLoggedNames) return;
    logged_.insert(name);
    log(line);
    if (logged_.size() == kMaxLoggedNames) log(QStringLiteral("further names are not logged"));
}

bool DmzLinkService::queuesChanges() const {
    const DmzSettings& s = ws_.project().Dmz;
    return s.On && s.Role == 0;
}

void DmzLinkService::periodicStep() {
    if (queuesChanges()) QueueAllForDMZ();
}

void DmzLinkService::QueueAllForDMZ() {
    // Every variable, however many: a refresh that stops part way leaves the
    // rest unrepaired for good. One that already waits is sent anyway with
    // its value at the time of sending, so it is not queued twice.
    DmzChangeQueue& q = ws_.dmzQueue();
    const int n = ws_.vars().PeremCount();
    for (int i = 1; i <= n; ++i)
        if (!q.contains(i)) q.appendAlways(i);
}

qsizetype DmzLinkService::Timer_demil_zoneTimer() {
    DmzChangeQueue& q = ws_.dmzQueue();
    // Without a sender (edit mode, a slave, a port that cannot be) the queue
    // waits for one.
    if (q.size() == 0 || !sender_) return 0;
    VariableTable& vars = ws_.vars();
    message_.resize(0);
    for (int i = q.takeFirst(); i != 0; i = q.takeFirst()) {
        if (i > vars.PeremCount()) continue;
        const Tx2& v = vars.perem(i);
        if (v.Perem.isEmpty()) continue;
        if (!appendDmzRecord(message_, v.Perem, v.Value))
            logOnce(v.Perem,
                    QStringLiteral("%1 is not sent: its name holds \"=\" or \">\" or its value \">\"")
                        .arg(v.Perem));
    }
    if (message_.isEmpty()) return 0;
    if (sender_) sender_->handOver(message_);
    return message_.size();
}

// ------------------------------------------------------------------ start and stop

void DmzLinkService::StartDMZ() {
    const DmzSettings& s = ws_.project().Dmz;
    if (!s.On) return;
    StopDMZ();
    // A port beyond the 16-bit range would otherwise be wrapped to another one.
    if (s.Port < 1 || s.Port > 65535) {
        log(QStringLiteral("TCP port %1 is outside 1..65535, the link stays off").arg(s.Port));
        return;
    }
    if (s.Role == 0)
        startMaster();
    else
        startSlave();
}

void DmzLinkService::startMaster() {
    const DmzSettings& s = ws_.project().Dmz;
    const QString host = s.SlaveIp.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : s.SlaveIp.trimmed();
    sender_ = new TTh_for_DMZ(host, s.Port);
    sender_->setRetryMs(senderRetryMs);
    connect(sender_, &TTh_for_DMZ::logLine, this, [this](const QString& line) { log(line); });
    sender_->start(QThread::LowPriority);
    ws_.Timer_demil_zone.start(1000);
    log(QStringLiteral("master: sending to %1:%2").arg(host).arg(s.Port));
}

void DmzLinkService::stopSender() {
    if (!sender_) return;
    TTh_for_DMZ* t = sender_;
    sender_ = nullptr;
    t->requestStop();
    if (t->wait(kStopWaitMs)) {
        delete t;
        return;
    }
    // Only a name lookup can hold it this long; it ends on its own and goes then.
    log(QStringLiteral("sender still busy, it ends on its own"));
    t->disconnect(this);
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    if (t->isFinished()) delete t;
}

QString DmzLinkService::mastersOf(const QString& loadIniPath) {
    if (loadIniPath.isEmpty()) return kDefaultMasters;
    const QString m = LoadIniSettings::read(loadIniPath).DmzMasters;
    return m.isEmpty() ? kDefaultMasters : m;
}

void DmzLinkService::startSlave() {
    const DmzSettings& s = ws_.project().Dmz;
    for (int i = 1; i <= ws_.vars().PeremCount(); ++i) {
        Tx2& v = ws_.vars().perem(i);
        if (v.slot == Slot_DMZ) v.Value = QStringLiteral("??");
    }
    const QString folder = ws_.settings().programFolder;
    masters_ = mastersOf(folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("load.ini")));
    std::vector<QHostAddress> addresses;
    for (const QString& part : masters_.split(u',')) {
        const QString text = part.trimmed();
        if (text.isEmpty()) continue;
        QHostAddress a;
        if (a.setAddress(text))
            addresses.push_back(a);
        else
            log(QStringLiteral(
                    "master address \"%1\" in load.ini [DMZ] Masters is not an IP address, ignored")
                    .arg(text));
    }
    if (addresses.empty()) log(QStringLiteral("no master address is allowed: every connection is refused"));
    allowed_.restrictTo(addresses);

    server_ = new AcceptingServer(this);
    if (!server_->listen(QHostAddress::Any, quint16(s.Port))) {
        log(QStringLiteral("cannot listen on TCP port %1: %2").arg(s.Port).arg(server_->errorString()));
        delete server_;
        server_ = nullptr;
        return;
    }
    connect(server_, &AcceptingServer::accepted, this, &DmzLinkService::onAccepted);
    log(QStringLiteral("slave: listening on TCP port %1, masters %2").arg(s.Port).arg(masters_));
}

void DmzLinkService::StopDMZ() {
    ws_.Timer_demil_zone.stop();
    stopSender();
    // Closing them here is no client's disconnect: the values stay. They go
    // before the server, whose children they are: deleting it first would
    // destroy them with our handlers still attached, and each would report
    // its master gone.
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
        log(QStringLiteral("slave: server closed"));
    }
}

bool DmzLinkService::listening() const {
    return server_ && server_->isListening();
}

quint16 DmzLinkService::serverPort() const {
    return listening() ? server_->serverPort() : 0;
}

// ------------------------------------------------------------------ slave clients

DmzLinkService::Client* DmzLinkService::clientOf(QTcpSocket* s) {
    for (auto& c : clients_)
        if (c->socket == s) return c.get();
    return nullptr;
}

void DmzLinkService::onAccepted(QTcpSocket* s, const QHostAddress& from, quint16 fromPort) {
    // The address accept() reported: a peer that already reset its
    // connection has none of its own any more.
    const QHostAddress peer = AllowedPeers::normalized(from);
    if (!allowed_.allows(peer)) {
        // Refused before anything is read; its closing changes no value.
        log(QStringLiteral("connection from %1 refused: not an allowed master (load.ini [DMZ] Masters=%2)")
                .arg(peerText(peer, fromPort), masters_));
        s->abort();
        s->deleteLater();
        return;
    }
    if (s->state() != QAbstractSocket::ConnectedState || s->peerAddress().isNull()) {
        // An allowed master that left while it waited to be taken: nothing
        // was refused and nothing connected.
        log(QStringLiteral("master %1 closed its connection before it was taken").arg(peerText(peer, fromPort)));
        s->abort();
        s->deleteLater();
        return;
    }
    auto c = std::make_unique<Client>();
    c->socket = s;
    c->address = peer;
    c->port = fromPort;
    clients_.push_back(std::move(c));
    connect(s, &QTcpSocket::readyRead, this, [this, s] { onClientData(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] { onClientGone(s); });
    log(QStringLiteral("master %1 connected").arg(peerText(peer, fromPort)));
    if (s->bytesAvailable() > 0) onClientData(s);
}

void DmzLinkService::onClientData(QTcpSocket* s) {
    Client* c = clientOf(s);
    if (!c) return;
    const QByteArray data = s->readAll();
    records_.clear();
    const QString from = peerText(c->address, c->port);
    DmzRecordReader::Sink sink;
    sink.record = [this](const QString& name, const QString& value) { records_.emplace_back(name, value); };
    sink.skipped = [this, &from](DmzRecordReader::Skip what, qsizetype bytes) {
        if (what == DmzRecordReader::Skip::EmptyRecord)
            logOnce(QString(), QStringLiteral("record without a name from %1 skipped").arg(from));
        else
            log(QStringLiteral("%1 bytes from %2 without \">\" dropped").arg(bytes).arg(from));
    };
    c->reader.feed(data, sink);
    // The records are applied after reading: a script run by a change may
    // end the link, and then the rest of them go nowhere.
    const auto records = std::move(records_);
    records_.clear();
    VariableTable& vars = ws_.vars();
    for (const auto& [name, value] : records) {
        if (!server_) break;
        const int i = vars.FindPerem(name);
        if (i <= 0) {
            logOnce(name, QStringLiteral("record for unknown variable \"%1\" skipped").arg(name));
            continue;
        }
        ws_.DeliverSourceValue(i, vars.perem(i).Perem, value);
        ++applied_;
    }
}

void DmzLinkService::onClientGone(QTcpSocket* s) {
    Client* c = clientOf(s);
    if (!c) return;
    log(QStringLiteral("master %1 disconnected, every value is \"???\" until new values come")
            .arg(peerText(c->address, c->port)));
    dropClient(s);
    VariableTable& vars = ws_.vars();
    for (int i = 1; i <= vars.PeremCount(); ++i)
        vars.perem(i).Value = QStringLiteral("???");
}

void DmzLinkService::dropClient(QTcpSocket* s) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it)
        if ((*it)->socket == s) {
            clients_.erase(it);
            break;
        }
    if (s) {
        s->disconnect(this);
        s->deleteLater();
    }
}

// ------------------------------------------------------------------ settings

bool DmzLinkService::convertAllForSlave(Engine& ws) {
    const Answer a = ws.prompts().ask(
        QStringLiteral("Продолжить? После этой процедуры все переменные станут DMZ, обратно не вернёшь."),
        Buttons::YesNo);
    if (a != Answer::Yes) return false;
    VariableTable& vars = ws.vars();
    for (int i = 1; i <= vars.PeremCount(); ++i)
        vars.perem(i).slot = Slot_DMZ;
    ws.log(QStringLiteral("dmz: every variable (%1) is now a DMZ receiver").arg(vars.PeremCount()));
    return true;
}

} // namespace kordan
