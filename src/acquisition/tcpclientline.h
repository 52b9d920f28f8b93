#pragma once
// A TCP client for a worker thread: blocking calls bounded by time-outs that
// wake at once when the worker is stopped.
#include <QByteArray>
#include <QString>
#include <functional>

namespace kordan {

class StopSignal;

class TcpClientLine {
public:
    TcpClientLine() = default;
    ~TcpClientLine();
    TcpClientLine(const TcpClientLine&) = delete;
    TcpClientLine& operator=(const TcpClientLine&) = delete;

    bool connectTo(const QString& host, int port, int timeoutMs, const StopSignal& stop,
                   QString* error = nullptr);
    bool connected() const { return fd_ >= 0; }
    void close();
    bool send(const QByteArray& bytes, int timeoutMs, const StopSignal& stop);
    // Drops bytes that arrived unasked; a closed connection is noticed here.
    void discardInput();
    // Appends what arrives to *buf until `complete(*buf)`, the deadline (ms
    // from now) or stop. A closed or failed connection closes the line; false then.
    template <class F> bool readUntil(QByteArray* buf, int ms, const StopSignal& stop, F complete) {
        return readLoop(buf, ms, stop, [&](const QByteArray& b) { return complete(b); });
    }

private:
    bool readLoop(QByteArray* buf, int ms, const StopSignal& stop,
                  const std::function<bool(const QByteArray&)>& complete);
    int fd_ = -1;
};

} // namespace kordan
