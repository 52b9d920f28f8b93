#pragma once
// The wire form of our OPC layer: frames and the messages inside them, as
// pure functions from bytes to messages and back. No sockets, no timers.
// The layout is written down in docs/opc.md; peers in other languages are
// built from that page, so any change here changes it too.
//
// Frame: u32 length (big-endian) of what follows, u8 message type, u32
// request id, body. Every length is checked before it is read: a frame that
// is too short, too long, of an unknown type, or whose body does not decode
// to exactly its message is an error, and the connection that sent it closes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace kordan::opc {

constexpr uint32_t kMaxFrame = 4u << 20; // bytes after the length field
constexpr uint32_t kMinFrame = 5;        // type and request id
constexpr int kDefaultTcpPort = 4850;

enum class Msg : uint8_t {
    Hello = 0x01,
    ListServers = 0x02,
    Status = 0x03,
    AddGroup = 0x04,
    RemoveGroup = 0x05,
    AddItems = 0x06,
    Read = 0x07,
    Write = 0x08,
    Subscribe = 0x09,
    Browse = 0x0A,
    Ok = 0x80,
    HelloOk = 0x81,
    Servers = 0x82,
    StatusReply = 0x83,
    Group = 0x84,
    Items = 0x86,
    Values = 0x87,
    WriteResults = 0x88,
    BrowseReply = 0x8A,
    Data = 0x90,
    Error = 0xFF,
};
bool knownMessage(uint8_t type);

// Result codes of items and calls; 0 is success.
enum Err : uint32_t {
    kOk = 0,
    kUnknownServer = 1,
    kUnknownGroup = 2,
    kUnknownItem = 3,
    kBadType = 4,
    kNotWriteable = 5,
    kBadRequest = 6,
    kNoHello = 7,
    kUnknownBranch = 8,
};

// Subscription kinds: the stream with time stamps (advise) and the data callback.
enum class SubKind : uint8_t { Advise = 1, Callback = 2 };

// OPC quality: 192 good; bits 0xC0 set means good in the stream form.
constexpr uint16_t kQualityGood = 192;
constexpr uint16_t kQualityBad = 0;

struct Value {
    enum Type : uint8_t { Empty = 0, Bool = 1, Int = 2, Double = 3, String = 4 };
    Type type = Empty;
    bool b = false;
    int64_t i = 0;
    double d = 0;
    QString s;

    static Value ofBool(bool v) { Value x; x.type = Bool; x.b = v; return x; }
    static Value ofInt(int64_t v) { Value x; x.type = Int; x.i = v; return x; }
    static Value ofDouble(double v) { Value x; x.type = Double; x.d = v; return x; }
    static Value ofString(QString v) { Value x; x.type = String; x.s = std::move(v); return x; }
    // The text a value gives: numbers as the files write them, "True"/"False".
    QString toText() const;
    bool operator==(const Value& o) const;
};

// ---- messages (bodies) ----
struct HelloReq { QString progId; };
struct ErrorRep { uint32_t code = 0; QString text; };
struct ServersRep { QStringList names; };
struct StatusRep {
    uint8_t state = 1; // 1 running, 2 failed, 3 no configuration, 4 suspended, 5 test
    int64_t startTime = 0, currentTime = 0; // ms since the epoch
    uint16_t major = 0, minor = 0, build = 0;
    QString vendor;
};
struct AddGroupReq { QString name; bool active = true; uint32_t rate = 0; uint32_t clientHandle = 0; };
struct GroupRep { uint32_t serverHandle = 0; uint32_t revisedRate = 0; };
struct GroupReq { uint32_t group = 0; }; // RemoveGroup
struct ItemDef { uint32_t clientHandle = 0; QString accessPath; QString itemId; bool active = true; uint8_t requestedType = 0; };
struct AddItemsReq { uint32_t group = 0; std::vector<ItemDef> items; };
struct ItemResult { uint32_t error = 0; uint32_t serverHandle = 0; uint8_t canonicalType = 0; bool writeable = false; };
struct ItemsRep { std::vector<ItemResult> items; };
struct ReadReq { uint32_t group = 0; std::vector<uint32_t> handles; };
struct ItemState { uint32_t error = 0; uint16_t quality = 0; int64_t time = 0; Value value; };
struct ValuesRep { std::vector<ItemState> values; };
struct WriteEntry { uint32_t handle = 0; Value value; };
struct WriteReq { uint32_t group = 0; std::vector<WriteEntry> items; };
struct WriteRep { std::vector<uint32_t> errors; };
struct SubscribeReq { uint32_t group = 0; SubKind kind = SubKind::Callback; bool on = true; };
struct BrowseReq { QString branch; uint8_t what = 1; }; // 1 branches, 2 leaves
struct BrowseEntry { QString name; QString id; QString accessPath; };
struct BrowseRep { std::vector<BrowseEntry> entries; };
struct DataItem { uint32_t clientHandle = 0; uint16_t quality = 0; int64_t time = 0; Value value; };
struct DataMsg { uint32_t group = 0; SubKind kind = SubKind::Callback; std::vector<DataItem> items; };

// Every message kind, listed once: the body encoders and decoders below and
// their definitions in the codec are made from this list. A decoder returns
// nullopt unless the body holds exactly one message of its kind.
#define KORDAN_OPC_MESSAGES(X) \
    X(HelloReq) \
    X(ErrorRep) \
    X(ServersRep) \
    X(StatusRep) \
    X(AddGroupReq) \
    X(GroupRep) \
    X(GroupReq) \
    X(AddItemsReq) \
    X(ItemsRep) \
    X(ReadReq) \
    X(ValuesRep) \
    X(WriteReq) \
    X(WriteRep) \
    X(SubscribeReq) \
    X(BrowseReq) \
    X(BrowseRep) \
    X(DataMsg)
#define KORDAN_OPC_DECLARE(T)                                                                                \
    QByteArray encode(const T& m);                                                                           \
    std::optional<T> decode##T(QByteArrayView body);
KORDAN_OPC_MESSAGES(KORDAN_OPC_DECLARE)
#undef KORDAN_OPC_DECLARE

// ---- frames ----
struct Frame {
    Msg type = Msg::Ok;
    uint32_t id = 0;
    QByteArray body;
};
QByteArray frame(Msg type, uint32_t id, QByteArrayView body = {});

// Cuts frames out of a byte stream. After an error it stays broken: the
// stream can no longer be trusted to be in step.
class FrameReader {
public:
    void append(QByteArrayView bytes) { buf_.append(bytes.data(), bytes.size()); }
    // The next whole frame; nullopt when more bytes are needed or on error.
    std::optional<Frame> next();
    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }
    qsizetype buffered() const { return buf_.size() - pos_; }

private:
    QByteArray buf_;
    qsizetype pos_ = 0;
    QString error_;
};

} // namespace kordan::opc
