/*
 * Speaks a framed request/reply protocol to one server, over a local socket or TCP as
 * parseComputer decides. Each typed request goes through call, which writes one frame with a fresh
 * id and then blocks on the socket until the reply with that id arrives, the deadline passes or
 * the stream breaks. Data frames that arrive during a call are queued in pending_. Those that
 * arrive between calls come in through readAvailable and are handed to onData by dispatchPending
 * from the event loop. fail marks a broken stream once, closes it and reports lost later. Only one
 * call may wait at a time.
 */
#include "acquisition/opcconnection.h"

#include "acquisition/opcendpoint.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTcpSocket>

namespace kordan::opc {

OpcConnection::OpcConnection(QObject* parent) : QObject(parent) {}

OpcConnection::~OpcConnection() {
    close();
}

bool OpcConnection::isOpen() const {
    return dev_ && !failed_;
}

void OpcConnection::close() {
    // dev_ is nulled first so readAvailable, if reached during teardown, returns early;
    // disconnect(this) keeps the disconnected signal from calling fail.
    if (!dev_) return;
    QIODevice* d = dev_;
    dev_ = nullptr;
    d->disconnect(this);
    d->close();
    delete d;
}

bool OpcConnection::open(const QString& computer, const QString& progId, QString* error) {
    close();
    // A reopen starts with a clear failure flag, an empty frame buffer and no queued data.
    failed_ = false;
    reader_ = FrameReader();
    pending_.clear();
    const Endpoint e = parseComputer(computer);
    if (!e.error.isEmpty()) {
        if (error) *error = e.error;
        return false;
    }
    if (e.local) {
        if (!validServerName(progId)) {
            if (error) *error = QStringLiteral("bad server name \"%1\"").arg(progId);
            return false;
        }
        auto* s = new QLocalSocket(this);
        s->connectToServer(localSocketPath(progId));
        // Blocks for up to connectMs_; on failure the socket is deleted and dev_ stays null.
        if (!s->waitForConnected(connectMs_)) {
            if (error) *error = s->errorString();
            delete s;
            return false;
        }
        connect(s, &QLocalSocket::disconnected, this, [this] { fail(QStringLiteral("connection closed")); });
        dev_ = s;
    } else {
        auto* s = new QTcpSocket(this);
        // Sends small frames at once instead of holding them back to join them with later ones.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        s->connectToHost(e.host, e.port);
        if (!s->waitForConnected(connectMs_)) {
            if (error) *error = s->errorString();
            delete s;
            return false;
        }
        connect(s, &QTcpSocket::disconnected, this, [this] { fail(QStringLiteral("connection closed")); });
        dev_ = s;
    }
    connect(dev_, &QIODevice::readyRead, this, &OpcConnection::readAvailable);
    // An empty progId gives a bare connection, which serverNames uses to ask for ListServers.
    if (progId.isEmpty()) return true;
    // Hello must get HelloOk back, or the socket is closed again.
    if (!call(Msg::Hello, encode(HelloReq{progId}), Msg::HelloOk, error)) {
        close();
        return false;
    }
    return true;
}

void OpcConnection::fail(const QString& reason) {
    // Only the first failure closes the stream and sends lost.
    if (failed_) return;
    failed_ = true;
    // The stream cannot be trusted any more: the peer learns it at once.
    if (dev_ && dev_->isOpen()) dev_->close();
    // Told later, from the event loop: whoever listens may drop this object.
    QMetaObject::invokeMethod(this, [this, reason] { emit lost(reason); }, Qt::QueuedConnection);
}

bool OpcConnection::waitForBytes(int ms) {
    // Returns false at once when the socket is no longer connected, so call does not wait on a
    // dead socket.
    if (auto* l = qobject_cast<QLocalSocket*>(dev_)) {
        if (l->state() != QLocalSocket::ConnectedState) return false;
        return l->waitForReadyRead(ms);
    }
    auto* t = static_cast<QTcpSocket*>(dev_);
    if (t->state() != QAbstractSocket::ConnectedState) return false;
    return t->waitForReadyRead(ms);
}

void OpcConnection::readAvailable() {
    if (!dev_) return;
    reader_.append(dev_->readAll());
    // Bytes stay in reader_, and call takes them on its next pass.
    if (inCall_) return; // the waiting call takes the frames
    while (auto f = reader_.next()) {
        // Frames other than Data, such as replies to calls that gave up, are dropped here.
        if (f->type != Msg::Data) continue; // a late reply to a call that gave up
        if (auto d = decodeDataMsg(f->body)) pending_.push_back(std::move(*d));
        else {
            fail(QStringLiteral("bad data frame"));
            return;
        }
    }
    if (reader_.failed()) {
        fail(reader_.error());
        return;
    }
    dispatchPending();
}

void OpcConnection::dispatchPending() {
    if (inCall_) return;
    // The loop stops if a handler destroys this object, and it leaves the rest queued while a
    // handler's own call is waiting.
    QPointer<OpcConnection> self(this);
    while (self && !pending_.empty() && !inCall_) {
        DataMsg d = std::move(pending_.front());
        pending_.pop_front();
        if (onData) onData(d);
    }
}

std::optional<Frame> OpcConnection::call(Msg type, const QByteArray& body, Msg expected, QString* error) {
    auto failWith = [&](const QString& e) -> std::optional<Frame> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (!dev_ || failed_) return failWith(QStringLiteral("not connected"));
    if (inCall_) return failWith(QStringLiteral("a call is already waiting"));
    // Ids wrap around and skip 0: after 0xFFFFFFFF the next id is 1.
    const uint32_t id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    dev_->write(frame(type, id, body));
    inCall_ = true;
    const QDeadlineTimer deadline(callMs_);
    std::optional<Frame> reply;
    QString problem;
    for (;;) {
        // Bytes already in the buffer are parsed before any wait.
        reader_.append(dev_->readAll());
        while (auto f = reader_.next()) {
            if (f->type == Msg::Data) {
                if (auto d = decodeDataMsg(f->body)) pending_.push_back(std::move(*d));
                else problem = QStringLiteral("bad data frame");
            } else if (f->id == id) {
                reply = std::move(f);
                break;
            }
        }
        if (reader_.failed()) problem = reader_.error();
        if (reply || !problem.isEmpty()) break;
        if (deadline.hasExpired()) {
            problem = QStringLiteral("no reply in %1 ms").arg(callMs_);
            break;
        }
        // Waits for the rest of the time, at least 1 ms. When nothing came, a closed or failed
        // socket ends the call; otherwise the loop checks the deadline again.
        if (!waitForBytes(int(qMax<qint64>(1, deadline.remainingTime()))) && !dev_->bytesAvailable()) {
            if (failed_ || !dev_->isOpen() ||
                (qobject_cast<QLocalSocket*>(dev_)
                     ? static_cast<QLocalSocket*>(dev_)->state() != QLocalSocket::ConnectedState
                     : static_cast<QTcpSocket*>(dev_)->state() != QAbstractSocket::ConnectedState)) {
                problem = QStringLiteral("connection closed");
                break;
            }
        }
    }
    inCall_ = false;
    // Frames that came behind the reply in the same read are data changes.
    while (auto f = reader_.next())
        if (f->type == Msg::Data)
            if (auto d = decodeDataMsg(f->body)) pending_.push_back(std::move(*d));
    // Queued data is handed out later from the event loop, not inside the caller of this call.
    if (!pending_.empty()) QMetaObject::invokeMethod(this, &OpcConnection::dispatchPending, Qt::QueuedConnection);
    if (!problem.isEmpty()) {
        // A timeout alone keeps the connection, and a reply that comes later is dropped by its id;
        // every other problem fails the connection.
        if (problem != QStringLiteral("no reply in %1 ms").arg(callMs_)) fail(problem);
        return failWith(problem);
    }
    // An Error reply is returned as the error text, and the connection stays usable.
    if (reply->type == Msg::Error) {
        const auto e = decodeErrorRep(reply->body);
        return failWith(e ? e->text : QStringLiteral("bad error reply"));
    }
    if (reply->type != expected) {
        fail(QStringLiteral("unexpected reply"));
        return failWith(QStringLiteral("unexpected reply"));
    }
    return reply;
}

namespace {
template <class T> std::optional<T> decoded(std::optional<Frame> f, std::optional<T> (*dec)(QByteArrayView),
                                            QString* error) {
    // When the call failed, it has already set the error text.
    if (!f) return std::nullopt;
    auto m = dec(f->body);
    // A reply that cannot be decoded sets "bad reply" but does not fail the connection.
    if (!m && error) *error = QStringLiteral("bad reply");
    return m;
}
} // namespace

std::optional<QStringList> OpcConnection::listServers(QString* error) {
    auto r = decoded(call(Msg::ListServers, {}, Msg::Servers, error), &decodeServersRep, error);
    if (!r) return std::nullopt;
    return r->names;
}

std::optional<StatusRep> OpcConnection::status(QString* error) {
    return decoded(call(Msg::Status, {}, Msg::StatusReply, error), &decodeStatusRep, error);
}

std::optional<GroupRep> OpcConnection::addGroup(const AddGroupReq& req, QString* error) {
    return decoded(call(Msg::AddGroup, encode(req), Msg::Group, error), &decodeGroupRep, error);
}

bool OpcConnection::removeGroup(uint32_t group, QString* error) {
    return call(Msg::RemoveGroup, encode(GroupReq{group}), Msg::Ok, error).has_value();
}

std::optional<ItemsRep> OpcConnection::addItems(const AddItemsReq& req, QString* error) {
    return decoded(call(Msg::AddItems, encode(req), Msg::Items, error), &decodeItemsRep, error);
}

std::optional<ValuesRep> OpcConnection::read(const ReadReq& req, QString* error) {
    return decoded(call(Msg::Read, encode(req), Msg::Values, error), &decodeValuesRep, error);
}

std::optional<WriteRep> OpcConnection::write(const WriteReq& req, QString* error) {
    return decoded(call(Msg::Write, encode(req), Msg::WriteResults, error), &decodeWriteRep, error);
}

bool OpcConnection::subscribe(const SubscribeReq& req, QString* error) {
    return call(Msg::Subscribe, encode(req), Msg::Ok, error).has_value();
}

std::optional<BrowseRep> OpcConnection::browse(const BrowseReq& req, QString* error) {
    return decoded(call(Msg::Browse, encode(req), Msg::BrowseReply, error), &decodeBrowseRep, error);
}

} // namespace kordan::opc
