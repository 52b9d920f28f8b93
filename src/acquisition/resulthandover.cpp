/*
 * Serializes the hand-over with two counters: issued numbers each post, and done records the
 * ticket of the last applied result. post and waitApplied wait on the condition variable until
 * done catches up or stop() is called.
 */
#include "acquisition/resulthandover.h"

namespace kordan {

bool ResultHandOver::post(QObject* context, std::function<void()> fn) {
    // The queued lambda keeps its own copy of the shared state, so that state stays valid after
    // this object is destroyed.
    const std::shared_ptr<State> st = st_;
    uint64_t ticket;
    {
        std::unique_lock lock(st->m);
        st->cv.wait(lock, [&] { return st->done >= st->issued || st->stopped; });
        if (st->stopped) return false;
        ticket = ++st->issued;
    }
    QMetaObject::invokeMethod(
        context,
        [st, fn = std::move(fn), ticket] {
            {
                std::lock_guard lock(st->m);
                if (st->stopped) return; // a stopped thread's results go nowhere
            }
            // An exception from fn is swallowed so done still advances; otherwise the next post
            // would wait forever.
            try {
                fn();
            } catch (...) {
            }
            {
                std::lock_guard lock(st->m);
                st->done = ticket;
            }
            st->cv.notify_all();
        },
        Qt::QueuedConnection);
    return true;
}

bool ResultHandOver::waitApplied() {
    std::unique_lock lock(st_->m);
    st_->cv.wait(lock, [&] { return st_->done >= st_->issued || st_->stopped; });
    return !st_->stopped;
}

void ResultHandOver::stop() {
    {
        std::lock_guard lock(st_->m);
        st_->stopped = true;
    }
    st_->cv.notify_all();
}

bool ResultHandOver::stopped() const {
    std::lock_guard lock(st_->m);
    return st_->stopped;
}

} // namespace kordan
