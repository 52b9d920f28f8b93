/*
 * Runs the workstation's OPC client through each run: the constructor hooks ConnectOPC,
 * ReadOPCSynchronously, stopProbes and DisconnectOPC into the engine's start and stop steps, and
 * watchdogTick into the ReadOPC_WD timer. ConnectOPC rebuilds the tables and makes one
 * OpcConnection per table entry, keeping conns_ index-parallel to t_.connections. Items name their
 * server by a 1-based connection number, and the client handle of an item is its index in t_.items
 * plus one. Values come back through onData or the synchronous read and go to the engine by
 * DeliverSourceValue. A server that is down gets an OpcProbe thread, keyed by ProgID and computer;
 * when that server answers again, probeReached tears the whole client down and connects it again.
 */
#include "acquisition/opcclientservice.h"

#include "acquisition/opcendpoint.h"
#include "common/clock.h"
#include "common/datetime.h"
#include "common/numbers.h"
#include "engine/engine.h"

#include <QDir>

namespace kordan {

namespace {
// The name under which every run-sequence hook is attached; the destructor detaches all of them by
// this same name.
const QString kService = QStringLiteral("OPC client");

// The newline keeps the pairs apart, so "Srv" on this machine and "Srv" on "host" get different
// keys and each can have its own probe.
QString probeKey(const QString& progId, const QString& computer) {
    return progId + u'\n' + computer;
}

// A number in exponent form below 1e-4 ("1.5E-7") is taken as 0.
QString zeroTiny(QString text) {
    // The search starts at index 1, and any text with "E-" after its first character becomes "0":
    // "1.5E-7" has it at index 3. A lowercase "e-" is left as it is.
    if (text.indexOf(u"E-", 1) >= 1) return QStringLiteral("0");
    return text;
}
} // namespace

// ---------------------------------------------------------------- probe

OpcProbe::OpcProbe(QString progId, QString computer, int intervalMs, int connectMs, int callMs, QObject* parent)
    : QThread(parent), progId_(std::move(progId)), computer_(std::move(computer)), intervalMs_(intervalMs),
      connectMs_(connectMs), callMs_(callMs) {}

// Each attempt opens a fresh connection and destroys it again before the pause. The first success
// emits reachable once and ends the thread, and it never tries again after that; the service joins
// and deletes it in probeReached.
void OpcProbe::run() {
    // Retries run below normal priority so they do not compete with the thread that owns the
    // service.
    setPriority(QThread::LowPriority);
    while (!stop_) {
        {
            // The connection lives only in this block, so its socket is closed before the thread
            // sleeps.
            opc::OpcConnection c;
            c.setTimeouts(connectMs_, callMs_);
            QString error;
            // A non-empty progId makes open also send Hello and wait for HelloOk, so reachable
            // means that this server answered, not only that the socket accepted.
            if (c.open(computer_, progId_, &error)) {
                emit reachable();
                return;
            }
        }
        // Sleep in slices so a stop is seen quickly.
        for (int waited = 0; waited < intervalMs_ && !stop_; waited += 20)
            QThread::msleep(20);
    }
}

// ---------------------------------------------------------------- service

OpcClientService::OpcClientService(Engine& ws) : ws_(ws) {
    // The destructor gives this pointer back only if it still points here.
    ws_.services().opc = this;
    // ConnectOPC runs at the ConnectOpc start step and the one read at ReadOpcOnce, so the read
    // finds the groups and items that were added before it.
    ws_.runSequence().attach(StartStep::ConnectOpc, kService, [this] { ConnectOPC(); });
    ws_.runSequence().attach(StartStep::ReadOpcOnce, kService, [this] { ReadOPCSynchronously(); });
    // Probes are joined at StopThreads, and the groups are removed later at SchemesToEdit.
    ws_.runSequence().attach(StopStep::StopThreads, kService, [this] { stopProbes(); });
    ws_.runSequence().attach(StopStep::SchemesToEdit, kService, [this] { DisconnectOPC(); });
    // Each timeout of the engine's ReadOPC_WD timer is one watchdog tick.
    connect(&ws_.ReadOPC_WD, &QTimer::timeout, this, &OpcClientService::watchdogTick);
}

OpcClientService::~OpcClientService() {
    // Every probe thread is stopped and joined before the connections go.
    stopProbes();
    conns_.clear();
    ws_.runSequence().detach(kService);
    if (ws_.services().opc == this) ws_.services().opc = nullptr;
}

// The history holds at most kHistoryLines (5000) lines: the 5001st line pushes out the oldest.
// Each line also goes to the engine's log and to the logged signal.
void OpcClientService::log(const QString& line) {
    history_.push_back(line);
    while (history_.size() > size_t(kHistoryLines))
        history_.pop_front();
    ws_.log(line);
    emit logged(line);
}

QString OpcClientService::timeOfDay() const {
    return formatDateTime(u"tt", Clock::instance().now());
}

QString OpcClientService::stamp() const {
    return formatDateTime(u"hh:nn:ss.zzz", Clock::instance().now());
}

void OpcClientService::ConnectOPC() {
    // The load.ini settings are read again at every connect unless setSettings gave an override.
    ini_ = override_ ? *override_
                     : LoadIniSettings::read(QDir(ws_.settings().programFolder).filePath(QStringLiteral("load.ini")));
    // Destroys whatever connections are left, so that the push_backs below rebuild conns_ parallel
    // to the new t_.connections.
    conns_.clear();
    t_ = buildOpcTables(ws_.vars(), ws_.project().OpcServers, ini_.OPCUpdateRate);
    // Set before any server answers, so onData and startProbe accept work from here on even
    // outside run mode.
    connected_ = true;

    // Pass 1 opens every server. The connection object is kept even when open fails, so conns_[c]
    // always belongs to t_.connections[c].
    for (size_t c = 0; c < t_.connections.size(); ++c) {
        OpcConnectionEntry& e = t_.connections[c];
        auto conn = std::make_unique<opc::OpcConnection>();
        conn->setTimeouts(connectMs_, callMs_);
        QString error;
        // An empty ComputerName means a server on this machine.
        const bool remote = !e.ComputerName.isEmpty();
        e.connected = conn->open(e.ComputerName, e.ProgID, &error);
        if (e.connected) {
            log(remote ? QStringLiteral("Connected to remote OPC server   ") + e.ProgID + QStringLiteral(". CompName: ") +
                             e.ComputerName + QStringLiteral("  ") + timeOfDay()
                       : QStringLiteral("Connected to OPC server   ") + e.ProgID + QStringLiteral("  ") + timeOfDay());
            // The 1-based number that items carry in their connection field; onData and
            // connectionLost use it to find this server.
            const int index = int(c) + 1;
            conn->onData = [this, index](const opc::DataMsg& d) { onData(index, d); };
            connect(conn.get(), &opc::OpcConnection::lost, this,
                    [this, index](const QString& reason) { connectionLost(index, reason); });
        } else {
            log(remote ? QStringLiteral("Unable to connect to remote OPC server  ") + e.ProgID +
                             QStringLiteral(". CompName: ") + e.ComputerName
                       : QStringLiteral("Unable to connect to OPC server") + e.ProgID + QStringLiteral("  ") + timeOfDay());
            log(QStringLiteral("   ") + error);
        }
        // Pushed on failure too, to keep the indexes parallel.
        conns_.push_back(std::move(conn));
    }

    // Pass 2 runs only after every open was tried, and only for the servers that connected.
    for (size_t c = 0; c < t_.connections.size(); ++c) {
        OpcConnectionEntry& e = t_.connections[c];
        if (!e.connected) continue;
        QString error;
        opc::AddGroupReq req;
        req.name = QStringLiteral("MyGroup");
        req.active = true;
        // A negative UpdateRate is sent as 0 instead of wrapping to a huge unsigned rate.
        req.rate = uint32_t(qMax(0, e.UpdateRate));
        req.clientHandle = 0;
        if (const auto g = conns_[c]->addGroup(req, &error)) {
            e.groupAdded = true;
            // The server's handle for the group; later reads, writes, subscriptions and the
            // removal all name the group by it.
            e.group = g->serverHandle;
            log(QStringLiteral("Added group to server    ") + e.ProgID + u' ' + timeOfDay());
        } else {
            log(QStringLiteral("Unable to add group to server ") + timeOfDay());
        }
    }

    // Pass 3 adds, in one request per server, every item whose connection number matches this
    // server.
    for (size_t c = 0; c < t_.connections.size(); ++c) {
        const OpcConnectionEntry& e = t_.connections[c];
        if (!e.groupAdded) continue;
        opc::AddItemsReq req;
        req.group = e.group;
        std::vector<int> which;
        for (size_t i = 0; i < t_.items.size(); ++i) {
            if (t_.items[i].connection != int(c) + 1) continue;
            // The client handle is i + 1, so the handle 0 is never given out and onData maps a
            // handle h back to t_.items[h - 1].
            req.items.push_back(opc::ItemDef{uint32_t(i + 1), QString(), t_.items[i].itemId, true, 0});
            which.push_back(int(i));
        }
        // A server with no items gets no AddItems call.
        if (which.empty()) continue;
        QString error;
        const auto r = conns_[c]->addItems(req, &error);
        // Results are matched by position: the k-th result is for which[k]. When the reply is
        // missing or shorter, the remaining items are logged as failed and stay unadded.
        for (size_t k = 0; k < which.size(); ++k) {
            OpcItemEntry& it = t_.items[size_t(which[k])];
            if (r && k < r->items.size() && r->items[k].error == opc::kOk) {
                it.added = true;
                it.serverHandle = r->items[k].serverHandle;
                it.canonicalType = r->items[k].canonicalType;
                log(QStringLiteral("Added item to group: ") + it.itemId + u' ' + timeOfDay());
            } else {
                log(QStringLiteral("Unable to add item  to group ") + it.itemId + u' ' + timeOfDay());
            }
        }
    }

    // Each subscription kind is set up per group only when its load.ini flag is on, and both kinds
    // may be active at once.
    if (ini_.AdviceCallback) {
        for (size_t c = 0; c < t_.connections.size(); ++c) {
            const OpcConnectionEntry& e = t_.connections[c];
            if (!e.groupAdded) continue;
            QString error;
            if (conns_[c]->subscribe(opc::SubscribeReq{e.group, opc::SubKind::Advise, true}, &error))
                log(QStringLiteral("IDataObject advise callback established (OK) ") + e.ProgID + u' ' + timeOfDay());
            else
                log(QStringLiteral("Failed to set up IDataObject advise callback ") + e.ProgID + u' ' + timeOfDay());
        }
    }
    if (ini_.DataCallback) {
        for (size_t c = 0; c < t_.connections.size(); ++c) {
            const OpcConnectionEntry& e = t_.connections[c];
            if (!e.groupAdded) continue;
            QString error;
            if (conns_[c]->subscribe(opc::SubscribeReq{e.group, opc::SubKind::Callback, true}, &error))
                log(QStringLiteral("IConnectionPointContainer data callback established ") + timeOfDay());
            else
                log(QStringLiteral("Failed to set up IConnectionPointContainer advise callback ") + timeOfDay());
        }
    }

    // A server that cannot be reached now is tried again in the background.
    for (const OpcConnectionEntry& e : t_.connections)
        if (!e.connected) startProbe(e.ProgID, e.ComputerName);
}

void OpcClientService::onData(int connection, const opc::DataMsg& d) {
    // Messages are dropped when the engine is not in run mode and the client has disconnected.
    if (!ws_.isRunMode() && !connected_) return;
    const bool advise = d.kind == opc::SubKind::Advise;
    const bool extended = ini_.RashirenLog;
    for (const opc::DataItem& di : d.items) {
        // Handles outside 1..items.size() name no item and are skipped.
        if (di.clientHandle == 0 || di.clientHandle > t_.items.size()) continue;
        const OpcItemEntry& it = t_.items[di.clientHandle - 1];
        if (it.connection != connection) continue; // not this server's item
        const QString handle = QString::number(di.clientHandle);
        if (advise) {
            if ((di.quality & 0xC0) != 0xC0) {
                if (extended)
                    log(stamp() + QStringLiteral(" Advise received for item ") + it.name + handle +
                        QStringLiteral(" , but quality not good"));
                ws_.DeliverSourceValue(it.varIndex, it.name, QStringLiteral("??"));
                continue;
            }
            const QString text = zeroTiny(di.value.toText());
            ws_.DeliverSourceValue(it.varIndex, it.name, text);
            if (extended)
                log(stamp() + QStringLiteral(" New value for item ") + it.name + handle + QStringLiteral(" advised:  ") +
                    text + QStringLiteral(" (with timestamp)"));
        } else {
            const QString text = zeroTiny(di.value.toText());
            // The callback path needs the quality to be exactly kQualityGood, which is stricter
            // than the mask used for advise.
            if (di.quality == opc::kQualityGood) {
                ws_.DeliverSourceValue(it.varIndex, it.name, text);
                if (extended)
                    log(stamp() + QStringLiteral(" New callback for item ") + it.name + QStringLiteral("   N ") +
                        QString::number(it.varIndex) + QStringLiteral(" received, value:  ") + text);
            } else {
                if (extended)
                    log(stamp() + QStringLiteral(" Callback received for item ") + handle + QStringLiteral("N ") +
                        QString::number(it.varIndex) + QStringLiteral(" , but quality not good.") +
                        QStringLiteral(" NewValue: ") + text);
                ws_.DeliverSourceValue(it.varIndex, it.name, QStringLiteral("??"));
            }
        }
    }
}

// Per server, the items are gathered in table order, one read is sent, and the k-th value of the
// reply is matched to which[k].
void OpcClientService::ReadOPCSynchronously() {
    log(QStringLiteral("Start Read Synch ") + timeOfDay());
    const bool extended = ini_.RashirenLog;
    // Marks which servers answered the read at all; it decides the probes at the end.
    std::vector<bool> reached(t_.connections.size(), false);
    for (size_t c = 0; c < t_.connections.size(); ++c) {
        OpcConnectionEntry& e = t_.connections[c];
        std::vector<size_t> which;
        opc::ReadReq req;
        req.group = e.group;
        for (size_t i = 0; i < t_.items.size(); ++i) {
            if (t_.items[i].connection != int(c) + 1) continue;
            which.push_back(i);
            req.handles.push_back(t_.items[i].serverHandle);
        }
        if (which.empty()) continue;
        std::optional<opc::ValuesRep> r;
        // No read is sent for a server without a group or an open connection. Its r stays empty,
        // so every one of its items fails below.
        if (e.groupAdded && c < conns_.size() && conns_[c]->isOpen()) {
            QString error;
            r = conns_[c]->read(req, &error);
        }
        // A reply with errors for single items still counts as an answer.
        reached[c] = r.has_value();
        for (size_t k = 0; k < which.size(); ++k) {
            OpcItemEntry& it = t_.items[which[k]];
            // An item without a valid variable (outside 1..PeremCount) is skipped entirely, and
            // its readOk keeps its old value.
            if (it.varIndex < 1 || it.varIndex > ws_.vars().PeremCount()) continue;
            Tx2& v = ws_.vars().perem(it.varIndex);
            const bool ok = r && it.added && k < r->values.size() && r->values[k].error == opc::kOk;
            if (!ok) {
                log(QStringLiteral("Failed to read value ") + it.name + QStringLiteral(" synchronously"));
                it.readOk = false;
                v.OPC_Good = 0;
                v.Value = QStringLiteral("???");
                continue;
            }
            it.readOk = true;
            const opc::ItemState& s = r->values[k];
            // Unlike onData, the text is stored as the server sent it, without zeroTiny.
            const QString text = s.value.toText();
            if ((s.quality & 0xC0) == 0xC0) {
                v.OPC_Good = 1;
                v.Value = text;
                if (extended) log(QStringLiteral("value ") + it.name + QStringLiteral(" read synchronously as ") + text);
            } else {
                v.OPC_Good = 0;
                v.Value = QStringLiteral("??");
                if (extended)
                    log(QStringLiteral("value ") + it.name + QStringLiteral("  was read synchronously, but quality was not good: ") +
                        text);
            }
        }
    }
    // Every server that did not answer is tried again, each by its own probe.
    for (size_t c = 0; c < t_.connections.size(); ++c) {
        // Servers that have no items are never probed from here; startProbe also ignores a server
        // that already has a probe.
        bool hasItems = false;
        for (const OpcItemEntry& it : t_.items)
            if (it.connection == int(c) + 1) hasItems = true;
        if (hasItems && !reached[c]) startProbe(t_.connections[c].ProgID, t_.connections[c].ComputerName);
    }
}

void OpcClientService::DisconnectOPC() {
    // Both bounds are checked because a failed ConnectOPC may leave fewer connections than table
    // entries.
    for (size_t c = 0; c < t_.connections.size() && c < conns_.size(); ++c) {
        OpcConnectionEntry& e = t_.connections[c];
        if (!e.groupAdded) continue;
        QString error;
        bool unadvised = true;
        if (ini_.DataCallback)
            unadvised = conns_[c]->subscribe(opc::SubscribeReq{e.group, opc::SubKind::Callback, false}, &error);
        if (ini_.AdviceCallback) conns_[c]->subscribe(opc::SubscribeReq{e.group, opc::SubKind::Advise, false}, &error);
        // The callbacks are unsubscribed before the group they name is removed.
        const bool removed = conns_[c]->removeGroup(e.group, &error);
        log(removed ? QStringLiteral("Removed group") : QStringLiteral("Unable to remove group"));
        if (ini_.DataCallback)
            log(unadvised ? QStringLiteral("Removed group ReadOPCOnCallback") : QStringLiteral("Unable to remove group"));
        // Cleared even when the removal failed, so later reads and writes skip this group.
        e.groupAdded = false;
    }
    // Connections go after the event loop had its turn: one may be the
    // sender of the call that got us here.
    for (auto& c : conns_) {
        // Clearing the callback and the Qt connections means no data or queued lost signal reaches
        // the service while the object waits to be deleted.
        c->onData = nullptr;
        c->disconnect(this);
        c.release()->deleteLater();
    }
    conns_.clear();
    for (OpcConnectionEntry& e : t_.connections)
        e.connected = false;
    // With this flag cleared and the engine out of run mode, onData and startProbe ignore
    // everything.
    connected_ = false;
}

void OpcClientService::writeOPC(const QString& name, const QString& text) {
    opc::Value value;
    // A text counts as a number when strToFloatDef gives anything other than its default of
    // -12345; it is still sent as a string value.
    if (strToFloatDef(text, -12345) != -12345) value = opc::Value::ofString(text);
    else if (text == u"True") value = opc::Value::ofBool(true);
    else if (text == u"False") value = opc::Value::ofBool(false);
    else return; // neither a number nor a truth value: nothing is sent
    // Every item with this name is written, so a name present on two servers gives two writes and
    // two log lines, and an unknown name logs nothing.
    for (const OpcItemEntry& it : t_.items) {
        if (it.name != name) continue;
        const size_t c = size_t(it.connection - 1);
        bool ok = false;
        if (it.added && c < conns_.size() && t_.connections[c].groupAdded) {
            QString error;
            const auto r = conns_[c]->write(opc::WriteReq{t_.connections[c].group, {{it.serverHandle, value}}}, &error);
            // Success needs exactly one result, and that result must be kOk.
            ok = r && r->errors.size() == 1 && r->errors[0] == opc::kOk;
        }
        const QString date = formatDateTime(u"ddddd", Clock::instance().now());
        log(date + (ok ? QStringLiteral(" Item value written synchronously(OK)")
                       : QStringLiteral(" Failed to write item value synchronously")));
    }
}

void OpcClientService::watchdogTick() {
    // ReadSynchronously makes every tick a full read; otherwise a read happens only at second 30
    // of minutes divisible by ten, e.g. 12:40:30 but not 12:41:30.
    if (!ws_.isRunMode()) return;
    if (ini_.ReadSynchronously) {
        ReadOPCSynchronously();
        return;
    }
    const QDateTime now = Clock::instance().now();
    const QTime t = now.time();
    if (t.second() != 30 || t.minute() % 10 != 0) return;
    // The timer may tick twice within that second; one read is enough.
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    if (minute == lastPeriodicRead_) return;
    lastPeriodicRead_ = minute;
    ReadOPCSynchronously();
}

void OpcClientService::connectionLost(int connection, const QString& reason) {
    const size_t c = size_t(connection - 1);
    // The number comes from the lambda set in ConnectOPC; a number outside the table is ignored.
    if (c >= t_.connections.size()) return;
    OpcConnectionEntry& e = t_.connections[c];
    // Only the first loss counts; a second one for the same server changes nothing.
    if (!e.connected) return;
    e.connected = false;
    // With the group gone, reads, writes and DisconnectOPC skip this server until the next
    // ConnectOPC.
    e.groupAdded = false;
    log(QStringLiteral("Lost connection to OPC server ") + e.ProgID +
        (e.ComputerName.isEmpty() ? QString() : QStringLiteral(". CompName: ") + e.ComputerName) +
        QStringLiteral(" (") + reason + QStringLiteral(")  ") + timeOfDay());
    // Its values are no longer known: they say so at once instead of
    // looking good until the next periodic read.
    for (const OpcItemEntry& it : t_.items)
        if (it.connection == connection) ws_.DeliverSourceValue(it.varIndex, it.name, QStringLiteral("??"));
    // The probe will restart the whole client once this server answers again.
    startProbe(e.ProgID, e.ComputerName);
}

void OpcClientService::startProbe(const QString& progId, const QString& computer) {
    // Uses the same guard as onData, so no probes start after a disconnect outside run mode.
    if (!ws_.isRunMode() && !connected_) return;
    const QString key = probeKey(progId, computer);
    if (probes_.count(key)) return; // one probe per server at a time
    // The probe has no parent: it is owned through probes_ and is deleted only in probeReached or
    // stopProbes.
    auto* p = new OpcProbe(progId, computer, probeMs_, connectMs_, callMs_);
    probes_[key] = p;
    // Serials count up from 1 and are not reused within this object, so a late signal from a probe
    // that was already stopped finds no match.
    const uint64_t serial = nextProbe_++;
    probeSerials_[p] = serial;
    // The queued connection runs probeReached in this object's thread, not in the probe's.
    connect(p, &OpcProbe::reachable, this, [this, serial] { probeReached(serial); }, Qt::QueuedConnection);
    p->start();
}

void OpcClientService::probeReached(uint64_t serial) {
    // A probe stopped meanwhile is gone: it is looked up, never touched.
    auto found = probes_.begin();
    // A linear search by serial. Every probe in probes_ has an entry in probeSerials_, so the
    // lookup inserts nothing.
    while (found != probes_.end() && probeSerials_[found->second] != serial)
        ++found;
    if (found == probes_.end()) return;
    OpcProbe* probe = found->second;
    probes_.erase(found);
    probeSerials_.erase(probe);
    // The thread ends right after it emits, so the join is short. The names are copied before the
    // probe is deleted.
    probe->wait();
    const QString progId = probe->progId(), computer = probe->computer();
    delete probe;
    // Checked after the probe is freed, so a probe that arrives late outside run mode is still
    // deleted.
    if (!ws_.isRunMode() && !connected_) return;
    log(QStringLiteral("Message from Thread: Must_RestartOPC  ") + timeOfDay());
    log(QStringLiteral("Server: ") + progId);
    log(QStringLiteral("CompName: ") + computer);
    // DisconnectOPC followed by ConnectOPC rebuilds every server, not only this one. Probes of
    // servers that are still down stay in probes_, so ConnectOPC starts no second probe for them.
    DisconnectOPC();
    ConnectOPC();
}

void OpcClientService::stopProbes() {
    // All stop flags are set first, so the threads wind down side by side before each one is
    // joined.
    for (auto& [key, p] : probes_)
        p->requestStop();
    for (auto& [key, p] : probes_) {
        p->wait();
        delete p;
    }
    probes_.clear();
    // A reachable signal already queued later finds no serial and does nothing.
    probeSerials_.clear();
}

std::optional<QStringList> OpcClientService::serverNames(const QString& computer, QString* error) {
    // A computer name that is blank or only spaces lists the local servers.
    if (computer.trimmed().isEmpty()) return opc::localServerNames();
    opc::OpcConnection c;
    // An empty progId opens only the socket, without Hello; the connection is closed when c goes
    // out of scope.
    if (!c.open(computer, QString(), error)) return std::nullopt;
    auto names = c.listServers(error);
    if (!names) return std::nullopt;
    names->sort();
    names->removeDuplicates();
    return names;
}

} // namespace kordan
