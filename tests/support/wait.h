#pragma once
// Waiting, with a bound, for what other threads or sockets deliver.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kordan::test {

// Serves events until pred() holds or ms pass; returns pred().
template <class P> bool waitUntil(P pred, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(300);
    }
    return true;
}

} // namespace kordan::test
