/*
 * Encodes and decodes the OPC message bodies and cuts length-prefixed frames out of a byte stream.
 * Each message's field order is written once as a fields() template. That template runs with
 * either the Out writer or the In reader, so both directions share one layout, and the macro turns
 * it into an encode and decode pair per message. In records failure in a sticky flag instead of
 * stopping, and a decode succeeds only when no read failed and every byte was used. FrameReader
 * buffers incoming bytes and hands out frames one at a time, checking length and type before a
 * frame is cut.
 */
#include "acquisition/opcwire.h"

#include "common/numbers.h"

#include <QtEndian>
#include <cstring>

namespace kordan::opc {

namespace {

// One description of each message's fields serves both directions: the
// writer appends them, the reader takes them back with every length checked.
class Out {
public:
    // Integers are written big-endian; a double goes out as its 8 raw bytes in big-endian order,
    // and a string as a u32 byte count of its UTF-8 followed by those bytes.
    QByteArray b;
    void operator()(const uint8_t& v) { b.append(char(v)); }
    void operator()(const bool& v) { b.append(char(v ? 1 : 0)); }
    void operator()(const uint16_t& v) {
        char x[2];
        qToBigEndian(v, x);
        b.append(x, 2);
    }
    void operator()(const uint32_t& v) {
        char x[4];
        qToBigEndian(v, x);
        b.append(x, 4);
    }
    void operator()(const int64_t& v) {
        char x[8];
        qToBigEndian(v, x);
        b.append(x, 8);
    }
    void operator()(const double& v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        char x[8];
        qToBigEndian(u, x);
        b.append(x, 8);
    }
    void operator()(const QString& s) {
        const QByteArray u = s.toUtf8();
        (*this)(uint32_t(u.size()));
        b.append(u);
    }
    void operator()(const SubKind& k) { (*this)(uint8_t(k)); }
    // A value is its type byte followed only by the field that type selects; Empty is the type
    // byte alone.
    void operator()(const Value& v) {
        (*this)(uint8_t(v.type));
        switch (v.type) {
        case Value::Empty: break;
        case Value::Bool: (*this)(v.b); break;
        case Value::Int: (*this)(v.i); break;
        case Value::Double: (*this)(v.d); break;
        case Value::String: (*this)(v.s); break;
        }
    }
    // The element callback takes a non-const reference because the same fields() lambdas serve In,
    // which fills the elements; Out only reads them.
    template <class T, class F> void list(const std::vector<T>& v, F each) {
        (*this)(uint32_t(v.size()));
        for (const T& e : v)
            each(const_cast<T&>(e));
    }
    void list(const QStringList& v) {
        (*this)(uint32_t(v.size()));
        for (const QString& s : v)
            (*this)(s);
    }
};

class In {
public:
    explicit In(QByteArrayView b) : b_(b) {}
    // Sticky failure flag: once it is false, need() refuses every later read, so fields() can run
    // to the end and be judged once.
    bool ok = true;
    // Trailing bytes count as failure: a body that decodes but leaves bytes unread is not done.
    bool done() const { return ok && pos_ == b_.size(); }

    void operator()(uint8_t& v) {
        if (need(1)) v = uint8_t(b_[pos_++]);
    }
    void operator()(bool& v) {
        uint8_t x = 0;
        (*this)(x);
        // Only 0 and 1 are accepted as booleans; any other byte marks the body bad.
        if (x > 1) ok = false;
        v = x == 1;
    }
    void operator()(uint16_t& v) {
        if (need(2)) v = qFromBigEndian<uint16_t>(b_.data() + pos_), pos_ += 2;
    }
    void operator()(uint32_t& v) {
        if (need(4)) v = qFromBigEndian<uint32_t>(b_.data() + pos_), pos_ += 4;
    }
    void operator()(int64_t& v) {
        if (need(8)) v = qFromBigEndian<int64_t>(b_.data() + pos_), pos_ += 8;
    }
    void operator()(double& v) {
        uint64_t u = 0;
        if (need(8)) u = qFromBigEndian<uint64_t>(b_.data() + pos_), pos_ += 8;
        std::memcpy(&v, &u, 8);
    }
    void operator()(QString& s) {
        uint32_t n = 0;
        (*this)(n);
        // A string longer than the bytes left fails here, before anything is allocated for it.
        if (!need(n)) return;
        s = QString::fromUtf8(b_.data() + pos_, qsizetype(n));
        pos_ += n;
    }
    void operator()(SubKind& k) {
        uint8_t x = 0;
        (*this)(x);
        if (x != 1 && x != 2) ok = false;
        k = SubKind(x);
    }
    void operator()(Value& v) {
        uint8_t t = 0;
        (*this)(t);
        // Type bytes above String (4) are rejected, and the value's payload is then not read.
        if (t > Value::String) {
            ok = false;
            return;
        }
        v.type = Value::Type(t);
        switch (v.type) {
        case Value::Empty: break;
        case Value::Bool: (*this)(v.b); break;
        case Value::Int: (*this)(v.i); break;
        case Value::Double: (*this)(v.d); break;
        case Value::String: (*this)(v.s); break;
        }
    }
    // A count is believed only as far as the bytes left could hold it.
    template <class T, class F> void list(std::vector<T>& v, F each, size_t minSize = 1) {
        uint32_t n = 0;
        (*this)(n);
        // Each element takes at least minSize bytes, so a count of 1000 with 10 bytes left fails
        // before resize() allocates 1000 elements.
        if (!ok || size_t(n) * minSize > size_t(b_.size() - pos_)) {
            ok = false;
            return;
        }
        v.resize(n);
        for (T& e : v) {
            each(e);
            if (!ok) return;
        }
    }
    void list(QStringList& v) {
        uint32_t n = 0;
        (*this)(n);
        // Each string costs at least its 4-byte length, so n strings need 4n bytes left.
        if (!ok || size_t(n) * 4 > size_t(b_.size() - pos_)) {
            ok = false;
            return;
        }
        for (uint32_t i = 0; i < n && ok; ++i) {
            QString s;
            (*this)(s);
            v << s;
        }
    }

private:
    bool need(size_t n) {
        // pos_ only advances after this check passes, so it never passes the view's size and the
        // subtraction cannot go negative.
        if (!ok || n > size_t(b_.size() - pos_)) ok = false;
        return ok;
    }
    QByteArrayView b_;
    qsizetype pos_ = 0;
};

template <class A> void fields(A& a, HelloReq& m) { a(m.progId); }
template <class A> void fields(A& a, ErrorRep& m) { a(m.code), a(m.text); }
template <class A> void fields(A& a, ServersRep& m) { a.list(m.names); }
template <class A> void fields(A& a, StatusRep& m) {
    a(m.state), a(m.startTime), a(m.currentTime), a(m.major), a(m.minor), a(m.build), a(m.vendor);
}
template <class A> void fields(A& a, AddGroupReq& m) { a(m.name), a(m.active), a(m.rate), a(m.clientHandle); }
template <class A> void fields(A& a, GroupRep& m) { a(m.serverHandle), a(m.revisedRate); }
template <class A> void fields(A& a, GroupReq& m) { a(m.group); }
template <class A> void fields(A& a, AddItemsReq& m) {
    a(m.group);
    a.list(m.items, [&](ItemDef& e) { a(e.clientHandle), a(e.accessPath), a(e.itemId), a(e.active), a(e.requestedType); });
}
template <class A> void fields(A& a, ItemsRep& m) {
    a.list(m.items, [&](ItemResult& e) { a(e.error), a(e.serverHandle), a(e.canonicalType), a(e.writeable); });
}
template <class A> void fields(A& a, ReadReq& m) {
    a(m.group);
    a.list(m.handles, [&](uint32_t& h) { a(h); });
}
template <class A> void fields(A& a, ValuesRep& m) {
    a.list(m.values, [&](ItemState& e) { a(e.error), a(e.quality), a(e.time), a(e.value); });
}
template <class A> void fields(A& a, WriteReq& m) {
    a(m.group);
    a.list(m.items, [&](WriteEntry& e) { a(e.handle), a(e.value); });
}
template <class A> void fields(A& a, WriteRep& m) {
    a.list(m.errors, [&](uint32_t& e) { a(e); });
}
template <class A> void fields(A& a, SubscribeReq& m) { a(m.group), a(m.kind), a(m.on); }
template <class A> void fields(A& a, BrowseReq& m) { a(m.branch), a(m.what); }
template <class A> void fields(A& a, BrowseRep& m) {
    a.list(m.entries, [&](BrowseEntry& e) { a(e.name), a(e.id), a(e.accessPath); });
}
template <class A> void fields(A& a, DataMsg& m) {
    a(m.group), a(m.kind);
    a.list(m.items, [&](DataItem& e) { a(e.clientHandle), a(e.quality), a(e.time), a(e.value); });
}

template <class T> QByteArray encodeOne(const T& m) {
    Out o;
    fields(o, const_cast<T&>(m));
    return o.b;
}
template <class T> std::optional<T> decodeOne(QByteArrayView body) {
    In in(body);
    T m;
    fields(in, m);
    if (!in.done()) return std::nullopt;
    return m;
}

} // namespace

// For every message in KORDAN_OPC_MESSAGES this defines encode(const T&) and decodeT(body) as thin
// calls into the templates above, matching the header's declarations.
#define KORDAN_OPC_DEFINE(T)                                                                                 \
    QByteArray encode(const T& m) { return encodeOne(m); }                                                  \
    std::optional<T> decode##T(QByteArrayView body) { return decodeOne<T>(body); }
KORDAN_OPC_MESSAGES(KORDAN_OPC_DEFINE)
#undef KORDAN_OPC_DEFINE

QString Value::toText() const {
    switch (type) {
    case Empty: return QString();
    case Bool: return boolToText(b);
    case Int: return QString::number(i);
    case Double: return floatToStr(d);
    case String: return s;
    }
    return QString();
}

// Only the field the type selects is compared: two Int values with different leftover strings are
// equal, and values of different types never are.
bool Value::operator==(const Value& o) const {
    if (type != o.type) return false;
    switch (type) {
    case Empty: return true;
    case Bool: return b == o.b;
    case Int: return i == o.i;
    case Double: return d == o.d;
    case String: return s == o.s;
    }
    return false;
}

bool knownMessage(uint8_t t) {
    // Any byte not named here, such as 0x85 between Group and Items, is unknown and makes
    // FrameReader fail.
    switch (Msg(t)) {
    case Msg::Hello:
    case Msg::ListServers:
    case Msg::Status:
    case Msg::AddGroup:
    case Msg::RemoveGroup:
    case Msg::AddItems:
    case Msg::Read:
    case Msg::Write:
    case Msg::Subscribe:
    case Msg::Browse:
    case Msg::Ok:
    case Msg::HelloOk:
    case Msg::Servers:
    case Msg::StatusReply:
    case Msg::Group:
    case Msg::Items:
    case Msg::Values:
    case Msg::WriteResults:
    case Msg::BrowseReply:
    case Msg::Data:
    case Msg::Error: return true;
    }
    return false;
}

QByteArray frame(Msg type, uint32_t id, QByteArrayView body) {
    QByteArray f;
    f.reserve(9 + body.size());
    char x[4];
    // The length field counts type, id and body but not itself: an empty body gives 5, and the
    // whole frame is 9 bytes.
    qToBigEndian(uint32_t(kMinFrame + body.size()), x);
    f.append(x, 4);
    f.append(char(type));
    qToBigEndian(id, x);
    f.append(x, 4);
    f.append(body.data(), body.size());
    return f;
}

std::optional<Frame> FrameReader::next() {
    if (failed()) return std::nullopt;
    // Fewer than 4 bytes is just an incomplete frame, not an error.
    if (buf_.size() - pos_ < 4) return std::nullopt;
    const uint32_t len = qFromBigEndian<uint32_t>(buf_.constData() + pos_);
    // A bad length sets error_, which keeps failed() true from then on, so later calls return at
    // once.
    if (len < kMinFrame || len > kMaxFrame) {
        error_ = QStringLiteral("bad frame length %1").arg(len);
        return std::nullopt;
    }
    // The type is checked only once the whole frame has arrived.
    if (buf_.size() - pos_ < 4 + qsizetype(len)) return std::nullopt;
    const uint8_t type = uint8_t(buf_[pos_ + 4]);
    if (!knownMessage(type)) {
        error_ = QStringLiteral("unknown message type 0x%1").arg(type, 2, 16, QLatin1Char('0'));
        return std::nullopt;
    }
    Frame f;
    f.type = Msg(type);
    f.id = qFromBigEndian<uint32_t>(buf_.constData() + pos_ + 5);
    // The body is what follows the 9 header bytes: len minus the 5 bytes of type and id.
    f.body = buf_.mid(pos_ + 9, qsizetype(len) - kMinFrame);
    pos_ += 4 + qsizetype(len);
    // Keep the buffer from growing without end on a long stream of frames.
    if (pos_ > 65536 && pos_ * 2 > buf_.size()) {
        buf_.remove(0, pos_);
        pos_ = 0;
    }
    return f;
}

} // namespace kordan::opc
