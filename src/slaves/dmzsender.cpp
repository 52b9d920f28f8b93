/*
 * Runs the worker thread that holds one non-blocking TCP connection to the slave and writes the
 * pending text the main thread hands over. handOver appends under the mutex and then writes to an
 * eventfd. Every wait in the thread (pause, the connect poll, the write poll) also polls that
 * eventfd, so a hand-over or requestStop cuts the wait short. run connects, then loops: it checks
 * for a close by the peer, reconnects after retryMs_, swaps the pending text out and writes it
 * whole, or puts it back in front of newer text when it cannot be sent.
 */
#include "slaves/dmzsender.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kordan {

namespace {

QString errnoText(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

} // namespace

TTh_for_DMZ::TTh_for_DMZ(QString host, int port, QObject* parent)
    : QThread(parent), host_(std::move(host)), port_(port) {
    // A non-blocking eventfd counter: each write adds to it and one read resets it, so several
    // wakes before a read count as one. When it cannot be made, wake_ stays negative and run
    // refuses to start.
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TTh_for_DMZ::~TTh_for_DMZ() {
    // The stop comes first and the wait second, so the thread has ended before wake_ is closed.
    requestStop();
    wait();
    if (wake_ >= 0) ::close(wake_);
}

QString TTh_for_DMZ::peer() const {
    return QStringLiteral("%1:%2").arg(host_).arg(port_);
}

void TTh_for_DMZ::handOver(const QByteArray& message) {
    if (message.isEmpty()) return;
    qsizetype dropped = 0;
    {
        std::lock_guard lock(mutex_);
        // Over the cap, everything older is dropped and the new message is still kept. For
        // example, 4 MiB minus 10 bytes pending plus a 100-byte message leaves only those 100
        // bytes. A lone message larger than kMaxPending is kept as well.
        if (pending_.size() + message.size() > kMaxPending) {
            dropped = pending_.size();
            pending_.clear();
        }
        pending_.append(message);
    }
    // Logged after the lock is released, so the signal is not emitted while the mutex is held.
    if (dropped > 0)
        emit logLine(QStringLiteral("%1 bytes waiting for %2 dropped: the next full refresh sends them again")
                         .arg(dropped)
                         .arg(peer()));
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void TTh_for_DMZ::requestStop() {
    // Set before the wake, so a thread woken by it already sees the stop.
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

qsizetype TTh_for_DMZ::pendingBytes() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

TTh_for_DMZ::Wait TTh_for_DMZ::pause(int ms) {
    if (stop_) return Wait::Stopped;
    pollfd p{wake_, POLLIN, 0};
    const int r = ::poll(&p, 1, ms);
    // Checked again after the poll, so a stop that came during a timed-out poll still ends the
    // wait. A failed poll counts as a timeout.
    if (stop_) return Wait::Stopped;
    if (r > 0) {
        uint64_t v = 0;
        // Draining the counter lets the next poll block again instead of returning at once.
        [[maybe_unused]] const ssize_t n = ::read(wake_, &v, sizeof v);
        return Wait::Woken;
    }
    return Wait::Timeout;
}

void TTh_for_DMZ::closeSocket(const QString& why) {
    // A second close does nothing and logs nothing.
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    state_ = State::Disconnected;
    emit logLine(QStringLiteral("disconnected from %1: %2").arg(peer(), why));
}

void TTh_for_DMZ::connectFailed(const QString& why) {
    // The first failure of a series, then one line every few minutes: a slave
    // that is down for a day does not fill the log.
    ++failures_;
    // Failures 1, 60, 120 and so on are logged, and 2 to 59 are not. Reaching 60 takes at least 60
    // × 5 s with the default retry.
    if (failures_ == 1)
        emit logLine(QStringLiteral("cannot connect to %1: %2").arg(peer(), why));
    else if (failures_ % kLogEveryFailures == 0)
        emit logLine(QStringLiteral("still cannot connect to %1 (%2 attempts): %3")
                         .arg(peer())
                         .arg(failures_)
                         .arg(why));
}

bool TTh_for_DMZ::connectOnce() {
    state_ = State::Connecting;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray host = host_.toUtf8();
    const QByteArray port = QByteArray::number(port_);
    // getaddrinfo blocks during a name lookup, and the wake descriptor cannot interrupt it.
    if (const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found); rc != 0) {
        state_ = State::Disconnected;
        connectFailed(QString::fromLocal8Bit(gai_strerror(rc)));
        return false;
    }
    QString why = QStringLiteral("no address");
    // Each resolved address is tried in turn, and why keeps the error of the last one that failed.
    for (addrinfo* a = found; a && !stop_; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = errnoText(errno);
            continue;
        }
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                QElapsedTimer t;
                t.start();
                // Preset so that running out of time reports a timeout.
                err = ETIMEDOUT;
                while (!stop_) {
                    const qint64 left = kConnectTimeoutMs - t.elapsed();
                    if (left <= 0) break;
                    pollfd p[2] = {{fd, POLLOUT, 0}, {wake_, POLLIN, 0}};
                    // On EINTR the loop goes round again with the remaining time recomputed.
                    if (::poll(p, 2, int(left)) < 0 && errno != EINTR) {
                        err = errno;
                        break;
                    }
                    if (p[1].revents) {
                        // A hand-over woke us: it waits in the pending text.
                        uint64_t v = 0;
                        [[maybe_unused]] const ssize_t n = ::read(wake_, &v, sizeof v);
                    }
                    if (p[0].revents) {
                        socklen_t len = sizeof err;
                        // SO_ERROR holds the outcome of the non-blocking connect, and 0 means
                        // connected.
                        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
                        break;
                    }
                }
            }
        }
        if (stop_) {
            ::close(fd);
            break;
        }
        if (err != 0) {
            why = errnoText(err);
            ::close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fd_ = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (stop_) {
        state_ = State::Disconnected;
        emit logLine(QStringLiteral("connect to %1 abandoned: stopping").arg(peer()));
        return false;
    }
    if (fd_ < 0) {
        state_ = State::Disconnected;
        connectFailed(why);
        return false;
    }
    state_ = State::Connected;
    // The reset makes the next series of failures log its first attempt again.
    failures_ = 0;
    emit logLine(QStringLiteral("connected to %1").arg(peer()));
    return true;
}

bool TTh_for_DMZ::peerClosed() {
    if (fd_ < 0) return false;
    char scrap[512];
    for (;;) {
        const ssize_t n = ::recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT);
        // recv with MSG_DONTWAIT reading 0 bytes is an orderly close, and EAGAIN means the
        // connection is still open with nothing to read.
        if (n > 0) continue; // the slave has nothing to say; whatever comes is dropped
        if (n == 0) {
            closeSocket(QStringLiteral("closed by the peer"));
            return true;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        closeSocket(errnoText(errno));
        return true;
    }
}

bool TTh_for_DMZ::writeAll(const QByteArray& bytes) {
    qsizetype done = 0;
    QElapsedTimer stall;
    stall.start();
    while (done < bytes.size()) {
        if (stop_) return false;
        const ssize_t n =
            ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            // Only 10 s without any progress fails the write, however long the whole write takes.
            stall.restart();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            closeSocket(errnoText(errno));
            return false;
        }
        const qint64 left = kWriteStallMs - stall.elapsed();
        if (left <= 0) {
            closeSocket(QStringLiteral("write stalled for %1 s").arg(kWriteStallMs / 1000));
            return false;
        }
        pollfd p[2] = {{fd_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        ::poll(p, 2, int(left));
        if (p[1].revents) {
            uint64_t v = 0;
            [[maybe_unused]] const ssize_t r = ::read(wake_, &v, sizeof v);
        }
    }
    return true;
}

void TTh_for_DMZ::run() {
    if (wake_ < 0) {
        emit logLine(QStringLiteral("sender cannot start: no wake-up descriptor"));
        return;
    }
    QElapsedTimer sinceConnect;
    // The first connect happens at once, and later ones are timed from the end of the previous
    // attempt.
    connectOnce();
    sinceConnect.start();
    while (!stop_) {
        if (fd_ >= 0) peerClosed();
        // With retryMs_ 5000, a new attempt starts no sooner than 5000 ms after the last one
        // ended.
        if (fd_ < 0 && sinceConnect.elapsed() >= retryMs_) {
            connectOnce();
            sinceConnect.restart();
            continue;
        }
        QByteArray take;
        {
            std::lock_guard lock(mutex_);
            // The swap leaves pending_ empty, so hand-overs can keep appending while this text is
            // written.
            take.swap(pending_);
        }
        if (!take.isEmpty()) {
            if (fd_ >= 0 && writeAll(take)) {
                ++sent_;
                bytesSent_ += take.size();
                // A short pause after each send lets more hand-overs gather into the next write.
                if (pause(kPauseAfterSendMs) == Wait::Stopped) break;
                continue;
            }
            if (stop_) break;
            // Not sent: it goes first when the connection is back, with what
            // was handed over meanwhile behind it.
            qsizetype dropped = 0;
            {
                std::lock_guard lock(mutex_);
                // Unsent text goes first and newer text after it. If together they pass
                // kMaxPending, both are dropped.
                take.append(pending_);
                if (take.size() > kMaxPending) {
                    dropped = take.size();
                    take.clear();
                }
                pending_.swap(take);
            }
            if (dropped > 0)
                emit logLine(
                    QStringLiteral("%1 bytes waiting for %2 dropped: the next full refresh sends them again")
                        .arg(dropped)
                        .arg(peer()));
        }
        int wait = kIdleWaitMs;
        if (fd_ < 0)
            wait = int(std::max<qint64>(1, std::min<qint64>(kIdleWaitMs, retryMs_ - sinceConnect.elapsed())));
        // A hand-over wakes this wait; it is drained, so the loop never spins.
        if (pause(wait) == Wait::Stopped) break;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        emit logLine(QStringLiteral("disconnected from %1: stopped").arg(peer()));
    }
    state_ = State::Idle;
}

} // namespace kordan
