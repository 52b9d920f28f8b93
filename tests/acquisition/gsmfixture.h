#pragma once
// The modem tests' pty pairs, and a clock whose waits pass a hundred times
// faster than they say.
#include "acquisition/gsmdialogue.h"
#include "acquisition/stopsignal.h"
#include "support/ptypair.h"

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace kordan::test {

// Waits take 1/100 of their length; elapsed time runs `scale` times faster
// than real time (0: only advance() moves it).
class FastGsmClock : public GsmClock {
public:
    static constexpr int kWaitScale = 100;
    explicit FastGsmClock(int scale = kWaitScale) : scale_(scale) { real_.start(); }
    qint64 elapsedMs() const override { return real_.elapsed() * scale_ + offset_.load(); }
    bool wait(int ms, const StopSignal& stop) override { return stop.sleep(ms / kWaitScale); }
    void advance(qint64 ms) { offset_ += ms; }

private:
    int scale_;
    QElapsedTimer real_;
    std::atomic<qint64> offset_{0};
};

} // namespace kordan::test
