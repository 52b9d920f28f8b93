#pragma once
// One IEC 60870-5-104 connection seen from the controlled station: framing,
// the send and receive sequence numbers, the send window of k APDUs,
// acknowledgement after w I-frames or t2, and the supervision timers t1 and
// t3 with STARTDT / STOPDT / TESTFR. Driven by events (bytes arrived, time
// passed, an ASDU to send) with the time given by the caller in milliseconds
// of a monotonic clock, so it runs in tests without a network.
//
// The connection is given up (mustClose) rather than repaired when the peer
// breaks the sequence, acknowledges what was never sent, leaves an I-frame or
// TESTFR unanswered for t1, or sends bytes that are not an APDU stream.
#include "slaves/iec104apci.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>

namespace kordan {

struct Iec104LinkParams {
    int k = 12;
    int w = 8;
    int t1 = 15000; // ms
    int t2 = 10000;
    int t3 = 20000;
};

class Iec104Link {
public:
    explicit Iec104Link(Iec104LinkParams p = {}) : p_(p) {}

    // The transport: true when it took all the bytes.
    std::function<bool(const QByteArray&)> write;
    // Each I-format ASDU accepted in sequence.
    std::function<void(const QByteArray& asdu)> onAsdu;
    // Trace (level ≥ 1) and error records (level 0).
    std::function<void(int level, const QString&)> trace;
    // An acknowledgement made room in the send window.
    std::function<void()> onRoom;

    const Iec104LinkParams& params() const { return p_; }
    void setParams(const Iec104LinkParams& p) { p_ = p; }

    // A new connection: counters, flags and buffers start afresh.
    void Connect(qint64 now);
    // The connection is gone: flags cleared, buffers emptied.
    void reset();
    // Bytes from the socket: framed and handled at once.
    void received(const char* data, qsizetype size, qint64 now);
    void received(const QByteArray& b, qint64 now) { received(b.constData(), b.size(), now); }
    // Timers, acknowledgement, sending.
    void Tick(qint64 now);
    // Appends an ASDU to the send buffer; false (nothing queued) when it
    // already holds k APDUs.
    bool QueueASDU(const QByteArray& asdu);
    // Sends what the window allows.
    void sendPending(qint64 now);

    bool DataTransferStarted() const { return started_; }
    bool mustClose() const { return close_; }
    const QString& closeReason() const { return closeReason_; }
    int room() const { return p_.k - int(buffer_.size()); }
    int unacknowledgedSent() const { return sentCount_; }
    int vs() const { return vs_; }
    int vr() const { return vr_; }

private:
    struct Entry {
        QByteArray asdu;
        qint64 sentAt = 0;
    };
    void handle(const QByteArray& frame, qint64 now);
    bool acknowledge(int nr, qint64 now); // false: N(R) outside the window
    void sendS();
    bool sendU(uint8_t function);
    void fail(const QString& line);
    void log(int level, const QString& line) {
        if (trace) trace(level, line);
    }

    Iec104LinkParams p_;
    iec104::ApduFramer framer_;
    std::deque<Entry> buffer_; // the first sentCount_ entries are sent, unacknowledged
    int sentCount_ = 0;
    int vs_ = 0, vr_ = 0, ackedVr_ = 0, peerNr_ = 0;
    bool started_ = false;
    bool close_ = false;
    QString closeReason_;
    qint64 lastReceived_ = 0;  // t3
    qint64 firstUnacked_ = -1; // t2: the oldest received I-frame not yet acknowledged
    qint64 testSent_ = -1;     // t1 of our TESTFR act
};

} // namespace kordan
