/*
 * Gives tests both ends of a length-prefixed frame protocol carried over local sockets or TCP: a
 * 4-byte big-endian length, a type byte, a 4-byte request id, then a body. PeerBytes writes body
 * fields, PeerParse reads them back, and PV carries one tagged value between them. OpcPeerServer
 * runs on a Qt event loop, buffers each connection's bytes, cuts them into frames with cutFrames
 * and answers by request type, records what clients did in public fields, and sends unsolicited
 * 0x90 data frames. PeerHost moves such a server into its own QThread so that a blocking
 * OpcRawClient in the test thread still gets answers; the client queues the frames it cuts and
 * sets data frames aside while it waits for a reply by id.
 */
#pragma once
// An independent peer of the OPC layer, written from the frame layout of
// docs/opc.md with its own byte handling (nothing of src/acquisition/opcwire):
//   PeerBytes / PeerParse  - body fields
//   OpcPeerServer          - a small server that plays the OPC server in
//                            client tests; it sends data changes only when
//                            the test pushes them
//   OpcRawClient           - a blocking client for testing the product's server
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <array>
#include <memory>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

namespace opcpeer {

// Only the field that matches `tag` carries the value; the factories set the tag and that field
// and leave the others at their defaults.
struct PV { // a value: tag 0 empty, 1 bool, 2 int, 3 double, 4 string
    uint8_t tag = 0;
    bool b = false;
    int64_t i = 0;
    double d = 0;
    QString s;
    static PV I(int64_t v) { PV p; p.tag = 2; p.i = v; return p; }
    static PV D(double v) { PV p; p.tag = 3; p.d = v; return p; }
    static PV B(bool v) { PV p; p.tag = 1; p.b = v; return p; }
    static PV S(QString v) { PV p; p.tag = 4; p.s = std::move(v); return p; }
};

// Appends fields to `b` in big-endian order and returns itself so calls chain, as in
// PeerBytes().u32(code).str("x").b; u16(0x1234) appends 0x12 and then 0x34.
struct PeerBytes {
    QByteArray b;
    PeerBytes& u8(uint8_t v) { b.append(char(v)); return *this; }
    PeerBytes& u16(uint16_t v) { b.append(char(v >> 8)).append(char(v & 0xFF)); return *this; }
    PeerBytes& u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.append(char((v >> s) & 0xFF));
        return *this;
    }
    // Shifts the unsigned copy of the value, so a negative number goes out as its two's-complement
    // bytes: -1 becomes eight 0xFF bytes.
    PeerBytes& i64(int64_t v) {
        const uint64_t u = uint64_t(v);
        for (int s = 56; s >= 0; s -= 8) b.append(char((u >> s) & 0xFF));
        return *this;
    }
    // Sends the double's own 8 bytes as an integer, so the value crosses bit for bit, with no
    // conversion to text or to an integer value.
    PeerBytes& f64(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        return i64(int64_t(u));
    }
    // The length prefix counts UTF-8 bytes, not QString characters: "é" is one character but is
    // sent with length 2.
    PeerBytes& str(const QString& s) {
        const QByteArray u = s.toUtf8();
        u32(uint32_t(u.size()));
        b.append(u);
        return *this;
    }
    // A tag byte, then the payload that tag calls for; tag 0 and any unknown tag write the tag
    // byte alone.
    PeerBytes& value(const PV& v) {
        u8(v.tag);
        if (v.tag == 1) u8(v.b ? 1 : 0);
        else if (v.tag == 2) i64(v.i);
        else if (v.tag == 3) f64(v.d);
        else if (v.tag == 4) str(v.s);
        return *this;
    }
    // A whole frame: length, type, id, body.
    static QByteArray frame(uint8_t type, uint32_t id, const QByteArray& body) {
        // The length covers the type byte and the id (5 bytes) plus the body, not the length field
        // itself, so an empty body gives length 5 and a 9-byte frame.
        PeerBytes f;
        f.u32(uint32_t(5 + body.size())).u8(type).u32(id);
        f.b.append(body);
        return f.b;
    }
};

// Reads big-endian fields from `b`. The first read that runs past the end clears `ok`, and every
// later read then returns 0 or an empty string, so a caller can read a whole body and check `ok`
// or atEnd() once at the end.
struct PeerParse {
    QByteArray b;
    int pos = 0;
    bool ok = true;
    explicit PeerParse(QByteArray body) : b(std::move(body)) {}
    // Stays false once any read has failed, even for n = 0; `pos` does not move on a failed read.
    bool has(int n) {
        if (pos + n > b.size()) ok = false;
        return ok;
    }
    uint8_t u8() { return has(1) ? uint8_t(b[pos++]) : 0; }
    uint16_t u16() {
        if (!has(2)) return 0;
        const uint16_t v = uint16_t((uint8_t(b[pos]) << 8) | uint8_t(b[pos + 1]));
        pos += 2;
        return v;
    }
    uint32_t u32() {
        if (!has(4)) return 0;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | uint8_t(b[pos + k]);
        pos += 4;
        return v;
    }
    int64_t i64() {
        if (!has(8)) return 0;
        uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v = (v << 8) | uint8_t(b[pos + k]);
        pos += 8;
        return int64_t(v);
    }
    double f64() {
        const uint64_t u = uint64_t(i64());
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    // A 4-byte byte count, then that many UTF-8 bytes; if the count exceeds what is left, the
    // result is empty and `ok` is cleared.
    QString str() {
        const uint32_t n = u32();
        if (!has(int(n))) return QString();
        const QString s = QString::fromUtf8(b.constData() + pos, int(n));
        pos += int(n);
        return s;
    }
    // An unknown tag clears `ok` and returns a PV with that tag and no payload read, because the
    // reader cannot know how long the payload is.
    PV value() {
        PV v;
        v.tag = u8();
        if (v.tag == 1) v.b = u8() != 0;
        else if (v.tag == 2) v.i = i64();
        else if (v.tag == 3) v.d = f64();
        else if (v.tag == 4) v.s = str();
        else if (v.tag != 0) ok = false;
        return v;
    }
    // False both after a failed read and when bytes are left over, so a body with trailing bytes
    // does not count as fully parsed.
    bool atEnd() const { return ok && pos == b.size(); }
};

// One cut frame; `body` holds everything after the 9-byte header.
struct PeerFrame {
    uint8_t type = 0;
    uint32_t id = 0;
    QByteArray body;
};

// Cuts frames from bytes; false on a bad length.
inline bool cutFrames(QByteArray& buf, std::vector<PeerFrame>& out) {
    while (buf.size() >= 4) {
        const uint32_t len = qFromBigEndian<uint32_t>(buf.constData());
        if (len < 5 || len > (4u << 20)) return false;
        if (buf.size() < 4 + int(len)) break;
        PeerFrame f;
        f.type = uint8_t(buf[4]);
        f.id = qFromBigEndian<uint32_t>(buf.constData() + 5);
        f.body = buf.mid(9, int(len) - 5);
        buf.remove(0, 4 + int(len));
        out.push_back(f);
    }
    return true;
}

// The server and the client both build their socket path here, so one name leads them to the same
// path; the temp directory is used when no runtime directory is reported.
inline QString localPath(const QString& name) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + QStringLiteral("/kordan-opc.") + name;
}

// ---------------------------------------------------------------- server

class OpcPeerServer : public QObject {
public:
    // `quality` is sent unchanged in reads and data frames, `writeable` decides a write's result
    // (0 or 5), and `accessPath` appears only in leaf browse entries.
    struct Item {
        PV value;
        uint16_t quality = 192;
        bool writeable = false;
        QString accessPath;
    };
    // Kept in a std::map, so browsing visits the ids in sorted order.
    std::map<QString, Item> items;   // by item id
    QStringList names;               // served names
    QStringList branchLoops;         // "A" : branch A lists itself as a child
    // While set, incoming frames are still cut but then dropped, so requests sent during that time
    // are never answered, even after `hold` is cleared again.
    bool hold = false;               // answer nothing
    bool endless = false;            // branch "Deep" holds "Deep.x", which holds "Deep.x.x", ...
    std::vector<std::pair<QString, PV>> writes; // what clients wrote
    std::vector<uint32_t> rates;     // requested group rates
    QStringList subscriptions;        // "on 1", "off 2", ...

    explicit OpcPeerServer(QStringList served) : names(std::move(served)) {}
    ~OpcPeerServer() override { stop(); }

    // One QLocalServer per served name. removeServer first removes a socket file left at that
    // path, which would otherwise make listen fail. The first failure returns false, and the
    // servers opened before it keep listening.
    bool listenLocal() {
        for (const QString& n : names) {
            auto* s = new QLocalServer(this);
            QLocalServer::removeServer(localPath(n));
            if (!s->listen(localPath(n))) return false;
            connect(s, &QLocalServer::newConnection, this, [this, s] {
                while (QLocalSocket* c = s->nextPendingConnection()) adopt(c);
            });
            locals_.push_back(s);
        }
        return true;
    }
    quint16 listenTcp() { return listenTcpOn(0); }
    // Port 0 lets the system choose one; the port in use is returned, or 0 if listen failed.
    quint16 listenTcpOn(quint16 port) {
        tcp_ = new QTcpServer(this);
        if (!tcp_->listen(QHostAddress::LocalHost, port)) return 0;
        connect(tcp_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* c = tcp_->nextPendingConnection()) adopt(c);
        });
        return tcp_->serverPort();
    }
    // Clients are dropped before the servers go. The path is read before delete because the server
    // object no longer exists afterwards. Clearing `locals_` and nulling `tcp_` keep the
    // destructor's call after an explicit stop() from deleting anything twice.
    void stop() {
        dropClients();
        for (QLocalServer* s : locals_) {
            const QString p = s->fullServerName();
            delete s;
            QLocalServer::removeServer(p);
        }
        locals_.clear();
        delete tcp_;
        tcp_ = nullptr;
    }
    // disconnect(this) removes this object's slots from the socket first, so the disconnected
    // signal that abort() can emit does not run adopt's `gone` lambda, which would erase from
    // `conns_` during this loop.
    void dropClients() {
        for (auto& c : conns_) {
            c.dev->disconnect(this);
            if (auto* l = qobject_cast<QLocalSocket*>(c.dev)) l->abort();
            else if (auto* t = qobject_cast<QTcpSocket*>(c.dev)) t->abort();
            c.dev->deleteLater();
        }
        conns_.clear();
    }
    int clientCount() const { return int(conns_.size()); }
    // Sends the items' current values to every subscribed group holding them.
    void push(const QStringList& ids) {
        // Kind 1 and kind 2 map to sub[0] and sub[1]; a group subscribed to both gets two frames,
        // and an empty `ids` selects every item of the group.
        for (auto& c : conns_)
            for (auto& g : c.groups)
                for (int kind = 1; kind <= 2; ++kind)
                    if (g.sub[kind - 1]) sendData(c, g, kind, ids);
    }
    // Raw bytes to every client (garbage for the client's checks).
    void sendRaw(const QByteArray& bytes) {
        for (auto& c : conns_) c.dev->write(bytes);
    }
    // Creates the item if it is missing; `writeable` and `accessPath` keep whatever they had.
    void set(const QString& id, PV v, uint16_t q = 192) {
        items[id].value = std::move(v);
        items[id].quality = q;
    }

private:
    // `handle` is the group count plus one when the group was added; an item's server handle is
    // its index plus one, so 0 never names an item.
    struct Group {
        uint32_t handle, clientHandle;
        std::vector<std::pair<QString, uint32_t>> items; // id, client handle; server handle = pos + 1
        bool sub[2] = {false, false};
    };
    struct Conn {
        QIODevice* dev;
        QByteArray buf;
        QString name;
        std::vector<Group> groups;
    };
    // `gone` finds the Conn by its device pointer, erases it and deletes the socket later, because
    // the signal is still being delivered by that socket.
    void adopt(QIODevice* d) {
        conns_.push_back(Conn{d, {}, {}, {}});
        connect(d, &QIODevice::readyRead, this, [this, d] { onRead(d); });
        auto gone = [this, d] {
            for (size_t i = 0; i < conns_.size(); ++i)
                if (conns_[i].dev == d) {
                    conns_.erase(conns_.begin() + long(i));
                    d->deleteLater();
                    return;
                }
        };
        if (auto* l = qobject_cast<QLocalSocket*>(d)) connect(l, &QLocalSocket::disconnected, this, gone);
        else if (auto* t = qobject_cast<QTcpSocket*>(d)) connect(t, &QTcpSocket::disconnected, this, gone);
    }
    Conn* conn(QIODevice* d) {
        for (auto& c : conns_)
            if (c.dev == d) return &c;
        return nullptr;
    }
    // One 0x90 frame with id 0: the group's client handle, the kind, a count, then per item its
    // client handle, quality, a fixed 8-byte value and the value itself. Example: a group holding
    // A and B with ids {"B"} sends a count of 1 and B's client handle; an empty selection sends
    // nothing.
    void sendData(Conn& c, Group& g, int kind, const QStringList& ids) {
        PeerBytes b;
        std::vector<std::pair<QString, uint32_t>> sel;
        for (auto& it : g.items)
            if (ids.isEmpty() || ids.contains(it.first)) sel.push_back(it);
        if (sel.empty()) return;
        b.u32(g.clientHandle).u8(uint8_t(kind)).u32(uint32_t(sel.size()));
        for (auto& [id, ch] : sel) {
            const Item& it = items[id];
            b.u32(ch).u16(it.quality).i64(1700000000000).value(it.value);
        }
        c.dev->write(PeerBytes::frame(0x90, 0, b.b));
    }
    // On a bad length nothing is answered, and because those bytes stay in `buf`, later frames on
    // that connection are not answered either.
    void onRead(QIODevice* d) {
        Conn* c = conn(d);
        if (!c) return;
        c->buf.append(d->readAll());
        std::vector<PeerFrame> frames;
        if (!cutFrames(c->buf, frames)) return;
        for (const PeerFrame& f : frames) {
            if (hold) continue;
            // The Conn is looked up again for each frame, because answering the previous one may
            // have changed `conns_`, leaving the old pointer stale.
            c = conn(d);
            if (!c) return;
            answer(*c, f);
        }
    }
    Group* group(Conn& c, uint32_t h) {
        for (auto& g : c.groups)
            if (g.handle == h) return &g;
        return nullptr;
    }
    // The reply carries the request's id, which is how OpcRawClient::reply matches it.
    void reply(Conn& c, uint8_t type, uint32_t id, const QByteArray& body = {}) {
        c.dev->write(PeerBytes::frame(type, id, body));
    }
    // An error frame has type 0xFF and a body of the code followed by a fixed text.
    void error(Conn& c, uint32_t id, uint32_t code) { reply(c, 0xFF, id, PeerBytes().u32(code).str("peer error").b); }
    // Each case reads only the fields it needs. Parse failures are not checked, so missing fields
    // read as 0 or empty. Most replies use the request type plus 0x80; group removal and
    // subscription answer with a plain 0x80.
    void answer(Conn& c, const PeerFrame& f) {
        PeerParse p(f.body);
        switch (f.type) {
        // Only a served name is accepted (error 1 otherwise), and it is remembered on the
        // connection.
        case 0x01: {
            const QString n = p.str();
            if (!names.contains(n)) return error(c, f.id, 1);
            c.name = n;
            return reply(c, 0x81, f.id);
        }
        case 0x02: {
            PeerBytes b;
            b.u32(uint32_t(names.size()));
            for (const QString& n : names) b.str(n);
            return reply(c, 0x82, f.id, b.b);
        }
        // The body is the same on every call, so a test can compare it byte for byte.
        case 0x03:
            return reply(c, 0x83, f.id,
                         PeerBytes().u8(1).i64(1700000000000).i64(1700000000000).u16(2).u16(5).u16(7).str("Peer Vendor").b);
        // A string and a byte are skipped, then come the rate and the client handle. The requested
        // rate is recorded, and the reply gives the new handle and the rate raised to at least
        // 100: 50 becomes 100, 250 stays 250.
        case 0x04: {
            p.str();
            p.u8();
            const uint32_t rate = p.u32();
            const uint32_t ch = p.u32();
            rates.push_back(rate);
            c.groups.push_back(Group{uint32_t(c.groups.size() + 1), ch, {}, {false, false}});
            return reply(c, 0x84, f.id, PeerBytes().u32(c.groups.back().handle).u32(rate < 100 ? 100 : rate).b);
        }
        // Error 2 for an unknown handle. Removing a group shifts the later ones in the vector, but
        // their handles stay as assigned.
        case 0x05: {
            const uint32_t h = p.u32();
            for (size_t i = 0; i < c.groups.size(); ++i)
                if (c.groups[i].handle == h) {
                    c.groups.erase(c.groups.begin() + long(i));
                    return reply(c, 0x80, f.id);
                }
            return error(c, f.id, 2);
        }
        // Each entry is a client handle, a skipped string, the item id and two skipped bytes. An
        // unknown id gets result 3 and handle 0; a known one gets the next server handle, its
        // value tag and its writeable flag. Example: adding A, a missing id and B gives handles 1,
        // 0, 2, and adding the same id twice gives it two handles.
        case 0x06: {
            Group* g = group(c, p.u32());
            if (!g) return error(c, f.id, 2);
            const uint32_t n = p.u32();
            PeerBytes b;
            b.u32(n);
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t ch = p.u32();
                p.str();
                const QString id = p.str();
                p.u8();
                p.u8();
                if (!items.count(id)) {
                    b.u32(3).u32(0).u8(0).u8(0);
                    continue;
                }
                g->items.push_back({id, ch});
                b.u32(0).u32(uint32_t(g->items.size())).u8(items[id].value.tag).u8(items[id].writeable);
            }
            return reply(c, 0x86, f.id, b.b);
        }
        // A handle of 0 or beyond the group's items gets result 3 and zeroed fields, ending in tag
        // 0, an empty value.
        case 0x07: {
            Group* g = group(c, p.u32());
            if (!g) return error(c, f.id, 2);
            const uint32_t n = p.u32();
            PeerBytes b;
            b.u32(n);
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t h = p.u32();
                if (h == 0 || h > g->items.size()) {
                    b.u32(3).u16(0).i64(0).u8(0);
                    continue;
                }
                const Item& it = items[g->items[h - 1].first];
                b.u32(0).u16(it.quality).i64(1700000000000).value(it.value);
            }
            return reply(c, 0x87, f.id, b.b);
        }
        // The value is parsed before the handle is checked, so the reader stays aligned on the
        // next entry. Every in-range write is recorded in `writes`, even one refused with result 5
        // because the item is not writeable.
        case 0x08: {
            Group* g = group(c, p.u32());
            if (!g) return error(c, f.id, 2);
            const uint32_t n = p.u32();
            PeerBytes b;
            b.u32(n);
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t h = p.u32();
                const PV v = p.value();
                if (h == 0 || h > g->items.size()) {
                    b.u32(3);
                    continue;
                }
                const QString id = g->items[h - 1].first;
                writes.push_back({id, v});
                b.u32(items[id].writeable ? 0 : 5);
            }
            return reply(c, 0x88, f.id, b.b);
        }
        // Both bytes are read before the check. The acknowledgement is written before the first
        // data frame, which carries all the group's items, so the client sees the reply first.
        case 0x09: {
            Group* g = group(c, p.u32());
            const uint8_t kind = p.u8();
            const bool on = p.u8() != 0;
            if (!g || kind < 1 || kind > 2) return error(c, f.id, 2);
            g->sub[kind - 1] = on;
            subscriptions.push_back(QStringLiteral("%1 %2").arg(on ? "on" : "off").arg(kind));
            reply(c, 0x80, f.id);
            if (on) sendData(c, *g, kind, {});
            return;
        }
        // `what` 1 lists child branches and 2 lists leaves, each as a name, a full path and an
        // access path. Example: with items "A.b.c" and "A.d", browsing "A" gives ("b", "A.b", "")
        // for 1 and ("d", "A.d", accessPath) for 2. The empty branch is the root and always known.
        case 0x0A: {
            const QString branch = p.str();
            const uint8_t what = p.u8();
            // Branches are the dotted prefixes of the item ids.
            QStringList seen;
            std::vector<std::array<QString, 3>> entries;
            bool known = branch.isEmpty();
            for (const auto& [id, it] : items) {
                if (!branch.isEmpty() && !id.startsWith(branch + '.')) continue;
                known = true;
                const QString rest = branch.isEmpty() ? id : id.mid(branch.size() + 1);
                const int dot = int(rest.indexOf('.'));
                if (what == 1 && dot > 0) {
                    const QString name = rest.left(dot);
                    if (seen.contains(name)) continue;
                    seen << name;
                    entries.push_back({name, branch.isEmpty() ? name : branch + '.' + name, QString()});
                } else if (what == 2 && dot < 0) {
                    entries.push_back({rest, id, it.accessPath});
                }
            }
            // The "Loop" child's path is the branch itself, so a browser that follows children
            // comes back to the same branch.
            if (what == 1 && branchLoops.contains(branch)) entries.push_back({QStringLiteral("Loop"), branch, QString()});
            if (endless && what == 1 && branch.isEmpty()) entries.push_back({QStringLiteral("Deep"), QStringLiteral("Deep"), QString()});
            // Any branch that starts with "Deep" is known and yields one more ".x" child, at every
            // depth.
            if (endless && branch.startsWith(QStringLiteral("Deep"))) {
                known = true;
                if (what == 1) entries.push_back({QStringLiteral("x"), branch + QStringLiteral(".x"), QString()});
            }
            // Error 8 when no item lies under the branch and no rule above made it known.
            if (!known) return error(c, f.id, 8);
            PeerBytes b;
            b.u32(uint32_t(entries.size()));
            for (auto& e : entries) b.str(e[0]).str(e[1]).str(e[2]);
            return reply(c, 0x8A, f.id, b.b);
        }
        default: return error(c, f.id, 6);
        }
    }

    std::vector<QLocalServer*> locals_;
    QTcpServer* tcp_ = nullptr;
    std::vector<Conn> conns_;
};

// The peer in a thread of its own, so a client that waits in this thread is
// still answered. `setup` runs before the peer moves there; later changes go
// through run(), which waits for them.
class PeerHost {
public:
    // `setup` runs in the caller's thread before the move, so it may touch the peer directly;
    // later access goes through run().
    explicit PeerHost(QStringList names, const std::function<void(OpcPeerServer&)>& setup = {}) {
        peer_ = new OpcPeerServer(std::move(names));
        if (setup) setup(*peer_);
        peer_->moveToThread(&thread_);
        thread_.start();
    }
    // The peer is deleted inside its own thread, where its sockets live, and the call blocks until
    // that is done. A blocking queued call made from the peer's own thread would deadlock, so the
    // destructor must run elsewhere.
    ~PeerHost() {
        QMetaObject::invokeMethod(peer_, [this] { delete peer_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    // Blocks until `f` has run in the peer's thread, which is why capturing by reference works; a
    // non-void result must be default-constructible.
    template <class F> auto run(F f) {
        using R = decltype(f(*peer_));
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(peer_, [&] { f(*peer_); }, Qt::BlockingQueuedConnection);
        } else {
            R r{};
            QMetaObject::invokeMethod(peer_, [&] { r = f(*peer_); }, Qt::BlockingQueuedConnection);
            return r;
        }
    }
    bool listenLocal() { return run([](OpcPeerServer& p) { return p.listenLocal(); }); }
    quint16 listenTcp(quint16 port = 0) { return run([port](OpcPeerServer& p) { return p.listenTcpOn(port); }); }
    void stop() { run([](OpcPeerServer& p) { p.stop(); }); }
    // Read what the peer recorded (after a run() or a call it answered).
    OpcPeerServer& peer() { return *peer_; }

private:
    QThread thread_;
    OpcPeerServer* peer_;
};

// ---------------------------------------------------------------- client

class OpcRawClient {
public:
    // Replaces any earlier socket and waits up to 3 s for the connection.
    bool openLocal(const QString& name) {
        auto* s = new QLocalSocket;
        dev_.reset(s);
        s->connectToServer(localPath(name));
        return s->waitForConnected(3000);
    }
    bool openTcp(quint16 port) {
        auto* s = new QTcpSocket;
        dev_.reset(s);
        s->connectToHost(QHostAddress::LocalHost, port);
        return s->waitForConnected(3000);
    }
    // The client runs no event loop, so the write is flushed right away rather than left in the
    // socket's buffer.
    void sendRaw(const QByteArray& bytes) {
        dev_->write(bytes);
        flush();
    }
    void send(uint8_t type, uint32_t id, const QByteArray& body = {}) { sendRaw(PeerBytes::frame(type, id, body)); }
    // The next frame within `ms`.
    std::optional<PeerFrame> next(int ms = 3000) {
        // Queued frames come first. Otherwise it reads whatever is available and cuts it; a bad
        // length returns nullopt. If the deadline passes or no data arrives in time, one last read
        // is tried before giving up.
        QDeadlineTimer dl(ms);
        for (;;) {
            if (!queue_.empty()) {
                PeerFrame f = queue_.front();
                queue_.erase(queue_.begin());
                return f;
            }
            buf_.append(dev_->readAll());
            if (!cutFrames(buf_, queue_)) return std::nullopt;
            if (!queue_.empty()) continue;
            if (dl.hasExpired() || !waitRead(int(qMax<qint64>(1, dl.remainingTime())))) {
                buf_.append(dev_->readAll());
                cutFrames(buf_, queue_);
                if (queue_.empty()) return std::nullopt;
            }
        }
    }
    // The reply to request `id`, skipping data frames (kept in `data`).
    std::optional<PeerFrame> reply(uint32_t id, int ms = 3000) {
        // The deadline is shared across the calls to next(). Data frames are kept in `data`, and
        // other frames with a different id are dropped.
        QDeadlineTimer dl(ms);
        while (auto f = next(int(qMax<qint64>(1, dl.remainingTime())))) {
            if (f->type == 0x90) data.push_back(*f);
            else if (f->id == id) return f;
        }
        return std::nullopt;
    }
    // True when the server closed the connection within `ms`.
    bool closedWithin(int ms) {
        // Incoming bytes are read and thrown away, not queued, so frames that arrive during this
        // wait never reach next().
        QDeadlineTimer dl(ms);
        while (!dl.hasExpired()) {
            if (!connected()) return true;
            waitRead(int(qMax<qint64>(1, dl.remainingTime())));
            dev_->readAll();
        }
        return !connected();
    }
    std::vector<PeerFrame> data;

private:
    // Any device that is not a QLocalSocket is treated as a QTcpSocket.
    bool connected() const {
        if (auto* l = qobject_cast<QLocalSocket*>(dev_.get())) return l->state() == QLocalSocket::ConnectedState;
        return static_cast<QTcpSocket*>(dev_.get())->state() == QAbstractSocket::ConnectedState;
    }
    bool waitRead(int ms) {
        if (auto* l = qobject_cast<QLocalSocket*>(dev_.get())) return l->waitForReadyRead(ms);
        return static_cast<QTcpSocket*>(dev_.get())->waitForReadyRead(ms);
    }
    void flush() {
        if (auto* l = qobject_cast<QLocalSocket*>(dev_.get())) l->flush();
        else static_cast<QTcpSocket*>(dev_.get())->flush();
    }
    std::unique_ptr<QIODevice> dev_;
    QByteArray buf_;
    std::vector<PeerFrame> queue_;
};

} // namespace opcpeer
