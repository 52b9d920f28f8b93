#pragma once
// The client end of one server connection: opens the local socket or TCP
// endpoint, greets the server with its name and makes calls that wait a
// bounded time for their reply (no hung server freezes the caller). Data
// changes the server pushes are handed on as they arrive; those that arrive
// while a call waits are handed on right after it, never inside it.
// Usable in any thread that owns it; the probe uses it in a worker.
#include "acquisition/opcwire.h"

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>

class QIODevice;

namespace kordan::opc {

class OpcConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kCallTimeoutMs = 2000;

    explicit OpcConnection(QObject* parent = nullptr);
    ~OpcConnection() override;

    // Opens the endpoint of `computer` (empty: the local socket of `progId`).
    // With a non-empty progId the server is greeted (Hello); false and
    // *error when it cannot be reached, does not answer in time or does not
    // serve that name.
    bool open(const QString& computer, const QString& progId, QString* error);
    void close();
    bool isOpen() const;

    void setTimeouts(int connectMs, int callMs) {
        connectMs_ = connectMs;
        callMs_ = callMs;
    }

    // The calls. Each returns nullopt and *error on failure (no reply in
    // time, an error reply, a broken connection).
    std::optional<QStringList> listServers(QString* error);
    std::optional<StatusRep> status(QString* error);
    std::optional<GroupRep> addGroup(const AddGroupReq& req, QString* error);
    bool removeGroup(uint32_t group, QString* error);
    std::optional<ItemsRep> addItems(const AddItemsReq& req, QString* error);
    std::optional<ValuesRep> read(const ReadReq& req, QString* error);
    std::optional<WriteRep> write(const WriteReq& req, QString* error);
    bool subscribe(const SubscribeReq& req, QString* error);
    std::optional<BrowseRep> browse(const BrowseReq& req, QString* error);

    // Called for every data change (in the owning thread).
    std::function<void(const DataMsg&)> onData;

signals:
    // The connection broke (closed by the server, a bad frame, a reset).
    void lost(const QString& reason);

private:
    std::optional<Frame> call(Msg type, const QByteArray& body, Msg expected, QString* error);
    void readAvailable();
    void dispatchPending();
    void fail(const QString& reason);
    bool waitForBytes(int ms);

    QIODevice* dev_ = nullptr;
    FrameReader reader_;
    uint32_t nextId_ = 1;
    bool inCall_ = false;
    bool failed_ = false;
    std::deque<DataMsg> pending_;
    int connectMs_ = kConnectTimeoutMs;
    int callMs_ = kCallTimeoutMs;
};

} // namespace kordan::opc
