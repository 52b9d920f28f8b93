/*
 * Backs the stop signal with a non-blocking eventfd: firing sets the flag and makes the descriptor
 * readable, so each sleep, which polls only that descriptor, wakes early and reports false.
 */
#include "acquisition/stopsignal.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kordan {

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void StopSignal::fire() {
    fired_.store(true, std::memory_order_release);
    const uint64_t one = 1;
    if (fd_ >= 0) [[maybe_unused]]
        const ssize_t n = ::write(fd_, &one, sizeof one);
}

bool StopSignal::sleep(int ms) const {
    if (fired()) return false;
    if (ms <= 0) return true;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return !fired();
}

bool StopSignal::sleepUs(long long us) const {
    if (fired()) return false;
    if (us <= 0) return true;
    pollfd p{fd_, POLLIN, 0};
    // Splits microseconds into seconds and nanoseconds: 1500000 µs gives 1 s and 500000000 ns.
    const timespec ts{time_t(us / 1000000), long(us % 1000000) * 1000};
    ::ppoll(&p, 1, &ts, nullptr);
    return !fired();
}

} // namespace kordan
