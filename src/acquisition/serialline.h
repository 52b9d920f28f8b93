#pragma once
// A serial line as the pollers use it: opened once by a worker thread, its
// line settings applied only when they change, requests written in one piece
// and replies read until whole, within the line's time-outs. Blocking reads
// wake at once when the worker is stopped.
#include <QByteArray>
#include <QString>
#include <functional>

namespace kordan {

class StopSignal;

struct SerialLineSettings {
    int baud = 9600;
    int dataBits = 8;    // 7 or 8
    int stopBits = 1;    // 1 or 2
    QChar parity = u'N'; // E, O, N, M (mark), S (space)
    bool operator==(const SerialLineSettings&) const = default;
};

// Time-outs of one exchange, in ms. gapMs 0: no limit between bytes.
struct SerialTimeouts {
    int gapMs = 0;
    int readTotalMs = 0;
    int writeConstMs = 0;
    int writePerByteMs = 0;
    bool operator==(const SerialTimeouts&) const = default;
};

// The time-outs for response time-out t at a baud rate. Below 600 ms they
// follow the character time: gap = round(182400 / (baud + 10)) + t + 6, read =
// round(2880000 / (baud + 10)) + t + 100, write = round(88000 / (baud + 10))
// + t + 10; from 600 ms on there is no gap limit, read = t and write = 1000
// per byte + 1000. A modem's time-out (negative: none) replaces the read
// time-out when it is longer, with no gap limit and the long write form.
// Rounding is to the nearest, halves to even.
SerialTimeouts serialTimeouts(int t, int baud, int modemTimeout = -1);

class SerialLine {
public:
    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens a character device for reading and writing. Anything else (a
    // regular file named by mistake) is refused: no frame is written into it.
    bool open(const QString& path, QString* error);
    bool isOpen() const { return fd_ >= 0; }
    void close();
    // Applies the settings unless they are those applied last. False and
    // *error when the device refuses them (then they are tried again next time).
    bool apply(const SerialLineSettings& s, QString* error);
    int appliedCount() const { return applied_; } // how often settings reached the driver

    // Drops whatever arrived unasked (a late reply to an earlier request).
    void discardInput();
    bool write(const QByteArray& bytes, const SerialTimeouts& t, const StopSignal& stop);
    // Reads until `complete` says the bytes are whole, the total time-out
    // passes, the gap between two bytes passes, 2048 bytes arrived or stop.
    QByteArray read(const std::function<bool(const QByteArray&)>& complete, const SerialTimeouts& t,
                    const StopSignal& stop);

private:
    int fd_ = -1;
    bool haveSettings_ = false;
    SerialLineSettings current_;
    int applied_ = 0;
};

} // namespace kordan
