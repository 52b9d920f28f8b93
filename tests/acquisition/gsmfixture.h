#pragma once
// Pty pairs made by socat for the modem tests, and a clock whose waits pass
// a hundred times faster than they say.
#include "acquisition/gsmdialogue.h"
#include "acquisition/stopsignal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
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

// One socat pty pair with links `a` and `b`.
class PtyPair {
public:
    QString a, b;
    PtyPair(const QString& folder, const QString& name) {
        a = folder + "/" + name + "a";
        b = folder + "/" + name + "b";
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        p_.waitForStarted(3000);
        QByteArray out;
        while (!out.contains("starting data transfer loop") && p_.waitForReadyRead(3000))
            out += p_.readAll();
        ok_ = out.contains("starting data transfer loop");
    }
    ~PtyPair() {
        p_.kill();
        p_.waitForFinished(3000);
    }
    bool ok() const { return ok_; }

private:
    QProcess p_;
    bool ok_ = false;
};

} // namespace kordan::test
