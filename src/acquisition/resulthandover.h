#pragma once
// Results of a polling thread applied on the thread of a context object (the
// main thread), one at a time: the polling thread never piles results up,
// a stopped thread's results go nowhere, and stopping never waits for the
// main thread. The state is shared with the queued calls, which may run
// after the polling thread is gone.
#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kordan {

class ResultHandOver {
public:
    // Waits until the last result was applied, then queues fn for the
    // context's thread. False when stopped.
    bool post(QObject* context, std::function<void()> fn);
    // Waits until every posted result was applied. False when stopped.
    bool waitApplied();
    void stop();
    bool stopped() const;

private:
    struct State {
        mutable std::mutex m;
        std::condition_variable cv;
        bool stopped = false;
        uint64_t issued = 0;
        uint64_t done = 0;
    };
    std::shared_ptr<State> st_ = std::make_shared<State>();
};

} // namespace kordan
