#pragma once
// The sending end of the DMZ link: a worker thread that keeps one TCP
// connection to the slave workstation and writes whatever the main thread
// hands over. The hand-over and the thread share only the pending text,
// under a lock; a hand-over appends to it, so nothing handed over while the
// thread connects or writes is lost (joined messages are one valid message).
// Every wait of the thread (connect, write, pauses) also wakes on a stop
// request, so stopping never waits for the network.
#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace kordan {

class TTh_for_DMZ : public QThread {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kRetryMs = 5000;       // between connects while disconnected
    static constexpr int kWriteStallMs = 10000; // a write that moves nothing this long fails
    static constexpr int kPauseAfterSendMs = 10;
    static constexpr int kIdleWaitMs = 100;
    static constexpr qsizetype kMaxPending = 4 * 1024 * 1024;
    static constexpr int kLogEveryFailures = 60; // of a series of failed connects, one in this many is logged

    enum class State { Idle, Connecting, Connected, Disconnected };

    TTh_for_DMZ(QString host, int port, QObject* parent = nullptr);
    ~TTh_for_DMZ() override;

    // Before start: the pause between connects while disconnected.
    void setRetryMs(int ms) { retryMs_ = ms; }

    // Main thread: appends a message to the pending text and wakes the thread.
    void handOver(const QByteArray& message);
    // Asks the thread to end; it does at its next wait, at once.
    void requestStop();

    State state() const { return state_.load(); }
    int64_t messagesSent() const { return sent_.load(); }
    int64_t bytesSent() const { return bytesSent_.load(); }
    qsizetype pendingBytes() const;

signals:
    // From the worker thread; delivered to the main thread's receivers.
    void logLine(const QString& line);

protected:
    void run() override;

private:
    enum class Wait { Timeout, Woken, Stopped };
    // Waits up to ms for the wake signal (a hand-over or a stop).
    Wait pause(int ms);
    bool connectOnce();
    void connectFailed(const QString& why);
    // Writes all of bytes; false when the connection failed or a stop came.
    bool writeAll(const QByteArray& bytes);
    // The slave never sends: a readable socket means it closed the connection.
    bool peerClosed();
    void closeSocket(const QString& why);
    QString peer() const;

    const QString host_;
    const int port_;
    int retryMs_ = kRetryMs;
    int failures_ = 0; // connects failed in a row, worker thread only
    int wake_ = -1;    // eventfd
    int fd_ = -1;      // the connection, worker thread only
    std::atomic<bool> stop_{false};
    std::atomic<State> state_{State::Idle};
    std::atomic<int64_t> sent_{0};
    std::atomic<int64_t> bytesSent_{0};
    mutable std::mutex mutex_;
    QByteArray pending_; // under mutex_
};

} // namespace kordan
