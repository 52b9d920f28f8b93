#pragma once
// Time and randomness come through these so tests can fix them.
#include <QDateTime>
#include <cstdint>
#include <memory>
#include <random>

namespace kordan {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // local time
    // The same instant as milliseconds since the epoch (UTC); the system
    // clock answers it without the time-zone work of now().
    virtual qint64 nowMSecs() const { return now().toMSecsSinceEpoch(); }

    // The process-wide clock; tests replace it with a FixedClock.
    static Clock& instance();
    static void setInstance(std::shared_ptr<Clock> clock); // nullptr restores the system clock
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 nowMSecs() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime t) : t_(std::move(t)) {}
    QDateTime now() const override { return t_; }
    void set(QDateTime t) { t_ = std::move(t); }
    void advanceMs(qint64 ms) { t_ = t_.addMSecs(ms); }

private:
    QDateTime t_;
};

class RandomSource {
public:
    // Uniform integer in 0..range-1 (0 when range <= 0), like the platform's Random(range).
    int next(int range);
    // Uniform real in [0, 1).
    double nextReal();
    void seed(uint64_t s) { engine_.seed(s); }

    static RandomSource& instance();

private:
    std::mt19937_64 engine_{std::random_device{}()};
};

} // namespace kordan
