/*
 * Keeps the process-wide clock in one function-local shared pointer, a SystemClock until
 * setInstance() swaps it, and keeps one static Mersenne engine behind RandomSource.
 */
#include "common/clock.h"

namespace kordan {
namespace {
std::shared_ptr<Clock>& current() {
    static std::shared_ptr<Clock> c = std::make_shared<SystemClock>();
    return c;
}
} // namespace

Clock& Clock::instance() { return *current(); }

void Clock::setInstance(std::shared_ptr<Clock> clock) {
    // A null argument becomes a fresh SystemClock, so instance() always has an object to
    // dereference.
    current() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

int RandomSource::next(int range) {
    if (range <= 0) return 0;
    return static_cast<int>(std::uniform_int_distribution<int>(0, range - 1)(engine_));
}

double RandomSource::nextReal() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

RandomSource& RandomSource::instance() {
    static RandomSource r;
    return r;
}

} // namespace kordan
