/*
 * Serves IEC 60870-5-104 clients over TCP from the signal table. The engine's run sequence calls
 * StartStation and StopStation. StartStation builds the table, the per-signal bitmasks spont_ and
 * gi_ (one bit per slot) and the three pass orders before it listens. Each accepted socket gets a
 * slot with its own Iec104Link; received ASDUs go to the interrogation and command handlers, whose
 * confirmations wait in the slot's answers queue. Value changes set mask bits through
 * collectChanges, and serve packs the marked signals into ASDUs whenever a queued runPass or a
 * timer tick lets the link send.
 */
#include "slaves/iec104station.h"

#include "common/clock.h"
#include "engine/engine.h"
#include "engine/slaveimages.h"
#include "slaves/modbusslavemap.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <cmath>

namespace kordan {

using namespace iec104;

namespace {

// The peer address as AllowedPeers normalizes it, with its port, for log lines.
QString peerText(const QTcpSocket* s) {
    return QStringLiteral("%1:%2")
        .arg(AllowedPeers::normalized(s->peerAddress()).toString())
        .arg(s->peerPort());
}

} // namespace

// self_ holds a pointer to this station, and the run-sequence callbacks keep only a weak_ptr to
// it. The destructor sets it to null, after which those callbacks do nothing.
Iec104Station::Iec104Station(Engine& ws) : ws_(ws), self_(std::make_shared<Iec104Station*>(this)) {
    elapsed_.start();
    ws_.services().iec = this;
    ws_.services().slaves = this;
    messages_.onError = [this](const QString& line) { log(line); };
    std::weak_ptr<Iec104Station*> weak = self_;
    ws_.runSequence().attach(StartStep::StartServers, QStringLiteral("IEC 104 station"), [weak] {
        // The station starts only when the project switches it on.
        if (auto p = weak.lock(); p && *p && (*p)->ws_.project().Iec104.On) (*p)->StartStation();
    });
    ws_.runSequence().attach(StopStep::StopServers, QStringLiteral("IEC 104 station"), [weak] {
        if (auto p = weak.lock(); p && *p) (*p)->StopStation();
    });
    connect(&ws_.TimerCommand, &QTimer::timeout, this, &Iec104Station::commandTick);
    connect(&ws_.TimerShow, &QTimer::timeout, this, &Iec104Station::showTick);
}

Iec104Station::~Iec104Station() {
    *self_ = nullptr;
    // Engine services are cleared only while they still point at this station.
    if (ws_.services().iec == this) ws_.services().iec = nullptr;
    if (ws_.services().slaves == this) ws_.services().slaves = nullptr;
    messages_.onError = nullptr;
    // Stopping comes last, so sockets are closed and the table freed while every member still
    // exists.
    if (running_) StopStation();
}

void Iec104Station::log(const QString& line) const {
    ws_.log(QStringLiteral("iec104: ") + line);
}

uint16_t Iec104Station::commonAddress() const {
    // Only the low 16 bits of the slave address are used: 0x10005 gives 5.
    return uint16_t(ws_.project().Slave.Address & 0xFFFF);
}

bool Iec104Station::listening() const {
    return server_ && server_->isListening();
}

quint16 Iec104Station::port() const {
    return listening() ? server_->serverPort() : 0;
}

void Iec104Station::setTimeouts(int t1, int t2, int t3) {
    // These values reach links only through params_, which StartStation builds, so they apply from
    // the next start on.
    t1_ = t1;
    t2_ = t2;
    t3_ = t3;
}

int Iec104Station::connectedCount() const {
    int n = 0;
    for (const Slot& s : slots_)
        if (s.socket) ++n;
    return n;
}

bool Iec104Station::anySlaveOn() const {
    const Project& p = ws_.project();
    return p.Slave.RtuOn || p.Slave.TcpOn || p.Iec104.On;
}

// ------------------------------------------------------------------ start and stop

void Iec104Station::StartStation() {
    // A second start stops first, dropping every connection and mark.
    if (running_) StopStation();
    // The corrections apply to this run; the project keeps what was stored.
    const Iec104Settings& stored = ws_.project().Iec104;
    Iec104Settings cfg = stored;
    // Out-of-range settings get defaults for this run only: port 100 becomes 2404, K 1 becomes 12
    // and W 0 becomes 8.
    if (cfg.Port < 500) cfg.Port = 2404;
    if (cfg.K < 2) cfg.K = 12;
    if (cfg.W < 2) cfg.W = 8;
    params_ = {cfg.K, cfg.W, t1_, t2_, t3_};

    applySlaveMap(ws_.vars(), ws_.project().Slave);
    table_.BuildSignalTable(ws_.project().Slave, commonAddress(), [this](const QString& l) { record(0, l); });
    // Both mask vectors start at zero with one entry per signal, indexed by descriptor.
    spont_.assign(size_t(table_.size()), 0);
    gi_.assign(size_t(table_.size()), 0);
    for (auto& order : passOrder_)
        order.clear();
    for (int i = 0; i < table_.size(); ++i) {
        const IecSignal& s = table_.at(i);
        // Pass 0 takes single points, pass 1 double points (infoType 2 or 3) and pass 2 measured
        // values; serve walks them in that order.
        const int pass = s.category == IecSignal::Telemeasurement ? 2 : (s.infoType == 1 ? 0 : 1);
        passOrder_[pass].push_back(i);
    }
    commands_.clear();
    // Slot counters must match the freshly zeroed masks, or serve would wait for objects that are
    // never marked.
    for (Slot& s : slots_) {
        s.spontCount = s.giCount = 0;
        s.interrogated = false;
        s.answers.clear();
    }
    running_ = true;

    ws_.TimerShow.start(200);
    ws_.TimerCommand.start(70);
    record(0, QStringLiteral("нажато \"Включить прослушивание\""));
    // Ports below 500 were already replaced, so only ports that are too large are refused; the
    // station still runs, without listening.
    if (cfg.Port > 65535) {
        record(0, QStringLiteral("порт %1 вне 1..65535, прослушивание не включено").arg(cfg.Port));
    } else {
        allowed_.build(ws_.project().Slave, [this](const QString& l) { record(0, l); });
        server_ = new QTcpServer(this);
        // On a failed listen the server is deleted, so listening() reports false and port() gives
        // 0.
        if (!server_->listen(QHostAddress::Any, quint16(cfg.Port))) {
            record(0, QStringLiteral("нельзя слушать порт %1: %2").arg(cfg.Port).arg(server_->errorString()));
            delete server_;
            server_ = nullptr;
        } else {
            connect(server_, &QTcpServer::newConnection, this, &Iec104Station::onNewConnection);
            log(QStringLiteral("listening on TCP port %1").arg(cfg.Port));
        }
    }
    // The first start passes false, so variables are attached without their start values; every
    // later start applies them.
    attachVariables(startedBefore_);
    startedBefore_ = true;
    log(QStringLiteral("%1 signals, port %2, k %3, w %4")
            .arg(table_.size())
            .arg(cfg.Port)
            .arg(cfg.K)
            .arg(cfg.W));
}

void Iec104Station::StopStation() {
    // Nothing to do when neither run mode nor a server remains.
    if (!running_ && !server_) return;
    record(0, QStringLiteral("нажато \"Отключить прослушивание\""));
    ws_.TimerShow.stop();
    ws_.TimerCommand.stop();
    for (int i = 0; i < kSlots; ++i)
        if (slots_[i].socket) dropSlot(i, QStringLiteral("!!! T104Server.StopConnect()!"));
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    // Variable pointers into the table are cleared before table_.clear frees the signals they
    // point at.
    for (int i = 1; i <= ws_.vars().PeremCount(); ++i)
        ws_.vars().perem(i).Signal = nullptr;
    table_.clear();
    spont_.clear();
    gi_.clear();
    for (auto& order : passOrder_)
        order.clear();
    commands_.clear();
    running_ = false;
}

void Iec104Station::attachVariables(bool startValues) {
    const uint16_t ca = commonAddress();
    for (int i = 1; i <= ws_.vars().PeremCount(); ++i) {
        Tx2& v = ws_.vars().perem(i);
        v.Signal = nullptr;
        // Only slave types 1 and 4 are attached. Type 1 must find a telesignal at its address and
        // type 4 a telemeasurement, or the variable stays unattached.
        if (v.Slave_Type != 1 && v.Slave_Type != 4) continue;
        IecSignal* s = table_.FindSignal(ca, v.Slave_Addr);
        if (!s) continue;
        const bool matches = (v.Slave_Type == 1) == (s->category == IecSignal::Telesignal);
        if (!matches) continue;
        v.Signal = s;
        // A telesignal variable takes over the signal's point kind.
        if (v.Slave_Type == 1) v.IEC_Type = s->infoType;
        s->qualitySet = true;
    }
    if (!startValues) return;
    for (int i = 1; i <= ws_.vars().PeremCount(); ++i)
        if (ws_.vars().perem(i).Signal) applyStartValue(ws_.vars().perem(i), i);
}

// The value rule of a start: telesignals "1", "-1", "True" on, "0", "False"
// off, anything else off with IV; telemeasurements a number, else IV. The
// variable's blocks (set from the substitution window) apply on top.
void Iec104Station::applyStartValue(Tx2& v, int index) {
    IecSignal* s = v.Signal;
    if (!s) return;
    const QDateTime t = Clock::instance().now();
    // pointOf: texts that mean on give 1; "False" or a number equal to 0 give 0; any other text
    // gives 0 and sets q to 0x80.
    auto pointOf = [](const QString& text, int* q) {
        if (SlaveImages::isOnText(text)) return 1;
        bool ok = false;
        const double n = text.toDouble(&ok);
        if (text == u"False" || (ok && n == 0)) return 0;
        *q = 0x80;
        return 0;
    };
    if (s->category == IecSignal::Telemeasurement) {
        bool ok = false;
        double value = v.Value.toDouble(&ok);
        // A value that is not a number is sent as 0 with quality 0x80.
        int q = ok ? 0 : 0x80;
        if (!ok) value = 0;
        if (v.Block_Value == 1) value = v.Blocked_Value;
        if (v.Block_Quality == 1) q = v.Blocked_Quality;
        if (table_.SetMeasuredValue(s, q, t, value)) schedule();
        return;
    }
    if (v.Inverse != 0) return; // the main variable of its pair reports both
    int q = 0;
    int b = pointOf(v.Value, &q);
    // A blocked value is rounded and loses its sign: -1.4 gives 1.
    if (v.Block_Value == 1) b = int(std::fabs(std::round(v.Blocked_Value)));
    if (v.Block_Quality == 1) q = v.Blocked_Quality;
    int value = b;
    if (s->infoType == 2) {
        // infoType 2 maps on to 2 and off to 1.
        value = b == 1 ? 2 : 1;
    } else if (s->infoType == 3) {
        // infoType 3 uses this variable as the high bit and its pair as the low bit: this on and
        // pair off gives 2, this off and pair on gives 1. A pair index out of range or equal to
        // this variable leaves the low bit 0.
        int other = 0, q2 = 0;
        const int n = ws_.vars().PeremCount();
        if (v.Pair_Index > 0 && v.Pair_Index <= n && v.Pair_Index != index)
            other = pointOf(ws_.vars().perem(v.Pair_Index).Value, &q2);
        value = 2 * b + other;
    }
    // Only a real change schedules a send.
    if (table_.SetPointValue(s, value, q, s->infoType, t)) schedule();
}

void Iec104Station::applyVariable(int index) {
    // The index counts variables from 1, as perem does.
    if (!running_ || index < 1 || index > ws_.vars().PeremCount()) return;
    applyStartValue(ws_.vars().perem(index), index);
}

void Iec104Station::writeQuality(IecSignal* s, uint8_t quality) {
    if (!running_ || !s) return;
    table_.setQuality(s, quality);
    schedule();
}

// ------------------------------------------------------------------ values from the engine

IecSignal* Iec104Station::findSignal(int slaveAddr) {
    // While not running no signal is found, so engine updates have nothing to write to.
    return running_ ? table_.FindSignal(commonAddress(), slaveAddr) : nullptr;
}

// A variable left out of the table (a duplicate address) may find the signal
// of the other kind at its address: that one is not its to write.
void Iec104Station::pointUpdate(IecSignal* s, int value, int quality, int type, const QDateTime& t) {
    if (!running_ || !s || s->category != IecSignal::Telesignal) return;
    if (table_.SetPointValue(s, value, quality, type, t)) schedule();
}

void Iec104Station::measuredUpdate(IecSignal* s, int quality, const QDateTime& t, double value) {
    if (!running_ || !s || s->category != IecSignal::Telemeasurement) return;
    if (table_.SetMeasuredValue(s, quality, t, value)) schedule();
}

// ------------------------------------------------------------------ connections

void Iec104Station::onNewConnection() {
    // Every pending connection is handled in one call, since one newConnection signal may cover
    // several.
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* sock = server_->nextPendingConnection();
        const QHostAddress peer = AllowedPeers::normalized(sock->peerAddress());
        if (!allowed_.allows(peer)) {
            record(0, QStringLiteral("Соединение с %1 отклонено: адрес не разрешен").arg(peerText(sock)));
            sock->abort();
            sock->deleteLater();
            continue;
        }
        int slot = -1;
        // The first free slot is taken; log lines count slots from 1.
        for (int i = 0; i < kSlots && slot < 0; ++i)
            if (!slots_[i].socket) slot = i;
        if (slot < 0) {
            // Left open it would never be read: the peer would wait for nothing.
            record(0, QStringLiteral("Соединение с %1 закрыто: заняты все %2 соединений")
                          .arg(peerText(sock))
                          .arg(kSlots));
            sock->abort();
            sock->deleteLater();
            continue;
        }
        int client = -1;
        // A client is found by address, with the last matching entry winning. A new client is
        // added only while fewer than kSlots are known; beyond that the slot has no client and no
        // lamp.
        for (int i = 0; i < int(clients_.size()); ++i)
            if (clients_[size_t(i)].address == peer) client = i;
        if (client < 0 && int(clients_.size()) < kSlots) {
            Iec104Client c;
            c.name = QStringLiteral("Name%1").arg(RandomSource::instance().next(500));
            c.address = peer;
            clients_.push_back(c);
            client = int(clients_.size()) - 1;
        }
        Slot& s = slots_[size_t(slot)];
        s.socket = sock;
        // Each connection gets a new serial, so a command termination can tell it apart from a
        // later connection on the same slot.
        s.serial = ++serials_;
        s.client = client;
        s.answers.clear();
        s.interrogated = false;
        s.link = std::make_unique<Iec104Link>(params_);
        s.link->trace = [this](int level, const QString& line) { record(level, line); };
        // A write counts as sent only when the socket is connected and takes every byte.
        s.link->write = [sock](const QByteArray& b) {
            return sock->state() == QAbstractSocket::ConnectedState && sock->write(b) == b.size();
        };
        s.link->onAsdu = [this, slot](const QByteArray& asdu) { handleAsdu(slot, asdu); };
        // When the link gains room to send, a pass is scheduled for the marks still waiting.
        s.link->onRoom = [this] { schedule(); };
        s.link->Connect(now());
        sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(sock, &QTcpSocket::readyRead, this, [this, slot] { onData(slot); });
        // By the time this fires the slot may hold a newer socket, so only the matching socket
        // drops it.
        connect(sock, &QTcpSocket::disconnected, this, [this, slot, sock] {
            if (slots_[size_t(slot)].socket == sock)
                dropSlot(slot, QStringLiteral("соединение закрыто клиентом"));
        });
        log(QStringLiteral("client %1 connected on slot %2").arg(peerText(sock)).arg(slot + 1));
    }
}

void Iec104Station::dropSlot(int slot, const QString& why) {
    Slot& s = slots_[size_t(slot)];
    QTcpSocket* sock = s.socket;
    // Clearing socket first makes the slot free and keeps serve and the tick from using it.
    s.socket = nullptr;
    if (s.link) s.link->reset();
    s.answers.clear();
    s.interrogated = false;
    // An interrogation dies with its connection; the next client of this
    // slot did not ask for one. Spontaneous marks stay for it.
    const uint16_t bit = uint16_t(1u << slot);
    // Clearing this slot's bit in every gi_ entry while zeroing giCount keeps the counter equal to
    // the bits set.
    for (uint16_t& m : gi_)
        m = uint16_t(m & ~bit);
    s.giCount = 0;
    if (s.client >= 0 && s.client < int(clients_.size())) clients_[size_t(s.client)].active = false;
    if (sock) {
        log(QStringLiteral("slot %1 (%2) closed: %3").arg(slot + 1).arg(peerText(sock), why));
        // Disconnecting before abort keeps the disconnected handler from calling dropSlot a second
        // time.
        sock->disconnect(this);
        sock->abort();
        sock->deleteLater();
    }
}

void Iec104Station::onData(int slot) {
    Slot& s = slots_[size_t(slot)];
    if (!s.socket || !s.link) return;
    const QByteArray bytes = s.socket->readAll();
    // Any received data lights the client's lamp.
    if (s.client >= 0 && s.client < int(clients_.size())) clients_[size_t(s.client)].active = true;
    s.link->received(bytes, now());
    // When the link finds it must close, the slot is dropped before anything more is sent.
    if (s.link->mustClose()) {
        dropSlot(slot, s.link->closeReason());
        return;
    }
    // Serving at once sends the confirmations and acknowledgements the new data produced.
    serve(slot);
}

// ------------------------------------------------------------------ received ASDUs

void Iec104Station::answer(int slot, const QByteArray& asdu) {
    // Queued rather than written, so a full send window only delays an answer; schedule queues a
    // pass to send it.
    slots_[size_t(slot)].answers.push_back(asdu);
    schedule();
}

void Iec104Station::handleAsdu(int slot, const QByteArray& asdu) {
    AsduView v;
    QString why;
    switch (parseAsdu(asdu, &v, &why)) {
    case ParseResult::TooShort:
        record(0, why);
        return;
    case ParseResult::UnknownType:
        record(0, why);
        // An ASDU of more than two bytes is echoed back with the negative unknown-type cause.
        if (asdu.size() > 2) answer(slot, withCause(asdu, uint8_t(kNegative | CauseUnknownType)));
        return;
    case ParseResult::Ok:
        break;
    }
    // Single commands, double commands and the interrogation are served; every other type is
    // refused with a negative unknown-type answer.
    switch (v.type) {
    case C_SC_NA_1:
    case C_DC_NA_1:
        handleCommand(slot, asdu, v);
        return;
    case C_IC_NA_1:
        handleInterrogation(slot, asdu, v);
        return;
    default:
        record(0, QStringLiteral("нет обработки кадра ") + typeText(v.type));
        answer(slot, withCause(asdu, uint8_t(kNegative | CauseUnknownType)));
        return;
    }
}

// Interrogations and commands act only on activation: a deactivation is
// confirmed and any other cause refused, both without acting.
bool Iec104Station::answeredNonActivation(int slot, const QByteArray& asdu, const AsduView& v) {
    if (v.cause == CauseDeactivation) {
        answer(slot, withCause(asdu, CauseDeactivationCon));
        return true;
    }
    if (v.cause != CauseActivation) {
        answer(slot, withCause(asdu, uint8_t(kNegative | CauseUnknownCause)));
        return true;
    }
    return false;
}

void Iec104Station::handleInterrogation(int slot, const QByteArray& asdu, const AsduView& v) {
    if (answeredNonActivation(slot, asdu, v)) return;
    const uint16_t ca = commonAddress();
    // Only this station's common address or 0xFFFF is accepted.
    if (v.commonAddress != ca && v.commonAddress != 0xFFFF) {
        answer(slot, withCause(asdu, uint8_t(kNegative | CauseUnknownCommonAddress)));
        return;
    }
    // Only qualifier 20 is served; any other gets a negative confirmation.
    if (uint8_t(v.element[0]) != 20) {
        answer(slot, withCause(asdu, uint8_t(kNegative | CauseActivationCon)));
        return;
    }
    record(5, QStringLiteral("(iec5) ServerSocket1ClientRead: Опрос Станции..."));
    Slot& s = slots_[size_t(slot)];
    answer(slot, withCause(asdu, CauseActivationCon));
    const uint16_t bit = uint16_t(1u << slot);
    // Only bits not yet set are counted. A repeat interrogation with 10 signals, 4 still pending,
    // sets the other 6 and raises giCount from 4 to 10.
    for (size_t i = 0; i < gi_.size(); ++i)
        if (!(gi_[i] & bit)) {
            gi_[i] |= bit;
            ++s.giCount;
        }
    s.interrogated = true;
    // The requested address, which may be 0xFFFF, is echoed in the termination.
    s.interrogationCa = v.commonAddress;
}

void Iec104Station::handleCommand(int slot, const QByteArray& asdu, const AsduView& v) {
    if (answeredNonActivation(slot, asdu, v)) return;
    const uint8_t command = uint8_t(v.element[0]);
    // Commands are looked up by their command address with the received common address, which is
    // not compared with commonAddress().
    IecSignal* sig = table_.findCommand(v.commonAddress, int(v.objectAddress));
    if (!sig) {
        answer(slot, withCause(asdu, uint8_t(kNegative | CauseUnknownObjectAddress)));
        return;
    }
    // For a single command bit 0 is the state; for a double command 2 means on, 1 means off, and 0
    // or 3 is refused.
    int state = command & 0x01;
    if (v.type == C_DC_NA_1) {
        const int dcs = command & 0x03;
        if (dcs == 0 || dcs == 3) {
            answer(slot, withCause(asdu, uint8_t(kNegative | CauseUnknownCause)));
            return;
        }
        state = dcs == 2 ? 1 : 0;
    }
    // With bit 0x80 set the command is a select: it is confirmed but not buffered, so nothing is
    // written.
    if (command & 0x80) {
        record(3, QStringLiteral("(iec3) Получена команда TU(select) ") + sig->name);
        answer(slot, withCause(asdu, CauseActivationCon));
        return;
    }
    record(3, QStringLiteral("(iec3) Получена команда TU(execute)! Добавляем в буфер ТУ Сервера!"));
    // At most kCommandBuffer (3) executes wait for the 200 ms tick; any more are refused
    // negatively.
    if (int(commands_.size()) >= kCommandBuffer) {
        answer(slot, withCause(asdu, uint8_t(kNegative | CauseActivationCon)));
        return;
    }
    // The ASDU is kept so the termination can echo it; slot and serial later tell whether that
    // connection still exists.
    commands_.push_back({sig->descriptor, state, slot, slots_[size_t(slot)].serial, asdu});
    answer(slot, withCause(asdu, CauseActivationCon));
}

// ------------------------------------------------------------------ commands

void Iec104Station::executeCommands() {
    // Oldest first: "off" then "on" must leave the breaker on.
    const std::vector<Command> pending = std::move(commands_);
    // Commands that arrive during the writes go into the emptied commands_ and wait for the next
    // tick.
    commands_.clear();
    for (const Command& c : pending) {
        // An index outside the table is skipped.
        if (c.signal < 0 || c.signal >= table_.size()) continue;
        const QString name = table_.at(c.signal).name;
        ws_.WriteValue(name, c.state ? QStringLiteral("1") : QStringLiteral("0"));
        if (HistoryService* h = ws_.services().history)
            h->writeJournal(ws_.vars().FindPerem(name),
                            c.state ? QStringLiteral("Команда Включить") : QStringLiteral("Команда Отключить"),
                            false, QString());
        if (!running_) return; // the write stopped run mode
        const Slot& s = slots_[size_t(c.slot)];
        // No termination goes out when the connection was closed or replaced after the command
        // arrived.
        if (s.socket && s.serial == c.serial) answer(c.slot, withCause(c.asdu, CauseActivationTerm));
    }
}

// ------------------------------------------------------------------ sending

void Iec104Station::schedule() {
    // Several changes in one event-loop turn queue a single runPass; the flag is cleared as
    // runPass begins.
    if (passQueued_ || !running_) return;
    passQueued_ = true;
    QMetaObject::invokeMethod(this, &Iec104Station::runPass, Qt::QueuedConnection);
}

void Iec104Station::runPass() {
    passQueued_ = false;
    if (!running_) return;
    // Marks are set before any slot is served, so every connection sees the same changes.
    collectChanges();
    for (int i = 0; i < kSlots; ++i)
        if (slots_[size_t(i)].socket) serve(i);
}

void Iec104Station::collectChanges() {
    // kAll is 0x3FFF, one bit for each of the 14 slots. Bits are set for empty slots too and wait
    // there for the next client.
    constexpr uint16_t kAll = (1u << kSlots) - 1;
    while (IecSignal* sig = table_.NextChangedSignal()) {
        uint16_t& m = spont_[size_t(sig->descriptor)];
        // Only newly set bits raise a slot's spontCount, so a signal that changes twice before it
        // is sent counts once.
        const uint16_t added = uint16_t(kAll & ~m);
        if (!added) continue;
        m |= added;
        for (int i = 0; i < kSlots; ++i)
            if (added & (1u << i)) ++slots_[size_t(i)].spontCount;
    }
}

void Iec104Station::serve(int slot) {
    Slot& s = slots_[size_t(slot)];
    // An empty slot or a closing link is not served.
    if (!s.socket || !s.link || s.link->mustClose()) return;
    Iec104Link& link = *s.link;
    const qint64 t = now();
    // Confirmations first, in the order they were given.
    while (!s.answers.empty() && link.QueueASDU(s.answers.front()))
        s.answers.pop_front();
    // Data waits until every answer is queued and the link reports that data transfer has started.
    if (s.answers.empty() && link.DataTransferStarted() && (s.spontCount > 0 || s.giCount > 0)) {
        const uint16_t bit = uint16_t(1u << slot);
        const uint16_t ca = commonAddress();
        const bool withoutTime = ws_.project().Iec104.SinglePointsWithoutTime;
        AsduBuilder asdu;
        std::vector<int> members;
        bool full = false;
        // One ASDU holds one type and one cause; its marks go only once it is queued.
        auto flush = [&]() {
            if (asdu.count() == 0) return true;
            if (!link.QueueASDU(asdu.bytes())) return false;
            // The cause decides which mask the members leave: an interrogated ASDU clears only
            // gi_, a spontaneous one only spont_.
            const bool interrogation = asdu.cause() == CauseInterrogated;
            for (int i : members) {
                uint16_t& m = interrogation ? gi_[size_t(i)] : spont_[size_t(i)];
                if (!(m & bit)) continue;
                m = uint16_t(m & ~bit);
                --(interrogation ? s.giCount : s.spontCount);
            }
            members.clear();
            asdu.begin(0, 0, ca);
            return true;
        };
        asdu.begin(0, 0, ca);
        for (int pass = 0; pass < 3 && !full; ++pass) {
            const int limit = pass == 2 ? kMeasuredPerAsdu : kTelesignalsPerAsdu;
            for (int i : passOrder_[pass]) {
                // A signal due for both goes out as interrogated first; its spontaneous bit stays,
                // so a later serve sends it again as spontaneous.
                const bool g = gi_[size_t(i)] & bit;
                if (!g && !(spont_[size_t(i)] & bit)) continue;
                const IecSignal& sig = table_.at(i);
                uint8_t type;
                // Interrogated points, and spontaneous points too when SinglePointsWithoutTime is
                // set, go without a time tag; measured values lose the tag only when interrogated.
                if (pass == 2)
                    type = g ? M_ME_NC_1 : M_ME_TF_1;
                else if (pass == 0)
                    type = g || withoutTime ? M_SP_NA_1 : M_SP_TB_1;
                else
                    type = g || withoutTime ? M_DP_NA_1 : M_DP_TB_1;
                const uint8_t cause = g ? CauseInterrogated : CauseSpontaneous;
                // A new ASDU starts when the type or cause changes or the limit is reached: 15
                // telesignals or 7 measured values.
                if (asdu.count() > 0 &&
                    (asdu.type() != type || asdu.cause() != cause || asdu.count() >= limit)) {
                    // A refused flush ends this serve; its members keep their bits and go out in a
                    // later one.
                    if (!flush()) {
                        full = true;
                        break;
                    }
                }
                if (asdu.count() == 0) asdu.begin(type, cause, ca);
                // 12 bytes hold the largest element, a 5-byte measured value plus a 7-byte time
                // tag.
                char element[12];
                int size = 1;
                if (pass == 2) {
                    measuredValue(sig.measured, sig.quality, element);
                    size = 5;
                } else {
                    element[0] = char(pass == 0 ? singlePoint(sig.point, sig.quality)
                                                : doublePoint(sig.point, sig.quality));
                }
                if (type == M_SP_TB_1 || type == M_DP_TB_1 || type == M_ME_TF_1) {
                    // A signal that never got a time is tagged with the current clock.
                    timeTag(sig.time.isValid() ? sig.time : Clock::instance().now(), element + size);
                    size += 7;
                }
                asdu.addObject(sig.objectAddress, element, size);
                members.push_back(i);
            }
            // A flush at the end of each pass sends the partial ASDU before the next type begins.
            if (!full && !flush()) full = true;
        }
    }
    // The termination goes only when every interrogated object has left and no answer is waiting.
    // If the link refuses it, interrogated stays set and the next serve tries again.
    if (s.interrogated && s.giCount == 0 && s.answers.empty() && link.DataTransferStarted()) {
        if (link.QueueASDU(interrogation(CauseActivationTerm, s.interrogationCa))) s.interrogated = false;
    }
    link.sendPending(t);
    // The QPointer is null if the socket was deleted in the meantime.
    if (s.socket) s.socket->flush();
}

void Iec104Station::commandTick() {
    if (!running_) return;
    collectChanges();
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[size_t(i)];
        if (!s.socket || !s.link) continue;
        // Tick runs the link's timers; if a timeout makes the link close, the slot is dropped
        // before it is served.
        s.link->Tick(now());
        if (s.link->mustClose()) {
            dropSlot(i, s.link->closeReason());
            continue;
        }
        serve(i);
    }
}

void Iec104Station::showTick() {
    if (!running_) return;
    // Commands run on this 200 ms tick. A write may stop run mode, so schedule follows only while
    // still running.
    executeCommands();
    if (running_) schedule();
}

} // namespace kordan
