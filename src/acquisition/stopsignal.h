#pragma once
// A stop request that wakes blocking waits at once: a worker waits on its
// device and on this signal's descriptor together, so stopping never has to
// sit out a device time-out.
#include <atomic>

namespace kordan {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void fire();
    bool fired() const { return fired_.load(std::memory_order_acquire); }
    // Readable once fired; for poll() beside the device.
    int fd() const { return fd_; }
    // Sleeps ms milliseconds or until fired; false when fired.
    bool sleep(int ms) const;
    bool sleepUs(long long us) const;

private:
    int fd_ = -1;
    std::atomic<bool> fired_{false};
};

} // namespace kordan
