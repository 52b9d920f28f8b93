/*
 * Implements the TCP line over a non-blocking socket, where every wait goes through waitFor, which
 * polls the socket beside the stop descriptor so a fired stop ends it at once. Sending and reading
 * loop on non-blocking calls against one deadline. A peer close or hard error closes the line.
 */
#include "acquisition/tcpclientline.h"

#include "acquisition/stopsignal.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kordan {

namespace {

// 1 ready, 0 time-out, -1 stop or error.
int waitFor(int fd, short events, int ms, const StopSignal& stop) {
    pollfd p[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
    for (;;) {
        if (stop.fired()) return -1;
        // A negative remaining time is clamped to 0, so an overdue wait only checks readiness
        // once.
        const int r = ::poll(p, 2, std::max(ms, 0));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || stop.fired()) return -1;
        if (r == 0) return 0;
        // Error or hang-up counts as ready, so the caller's next call meets the failure; a wake
        // without any of these bits gives 0, handled as a time-out.
        return (p[0].revents & (events | POLLERR | POLLHUP)) ? 1 : 0;
    }
}

} // namespace

TcpClientLine::~TcpClientLine() {
    close();
}

void TcpClientLine::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TcpClientLine::connectTo(const QString& host, int port, int timeoutMs, const StopSignal& stop,
                              QString* error) {
    // Any earlier connection is dropped first, and every failure below closes the new socket
    // through fail.
    close();
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        close();
        return false;
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int g =
        ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &res);
    if (g != 0 || !res) return fail(QString::fromLocal8Bit(::gai_strerror(g)));
    // Only the first resolved address is tried.
    fd_ = ::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        ::freeaddrinfo(res);
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const int rc = ::connect(fd_, res->ai_addr, res->ai_addrlen);
    ::freeaddrinfo(res);
    if (rc != 0 && errno != EINPROGRESS) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // A non-blocking connect normally reports EINPROGRESS; its outcome is read from SO_ERROR once
    // the socket turns writable.
    if (rc != 0) {
        if (waitFor(fd_, POLLOUT, timeoutMs, stop) != 1) return fail(QStringLiteral("connect timed out"));
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) return fail(QString::fromLocal8Bit(std::strerror(err)));
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool TcpClientLine::send(const QByteArray& bytes, int timeoutMs, const StopSignal& stop) {
    if (fd_ < 0) return false;
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            close();
            return false;
        }
        // One deadline covers the whole send: with timeoutMs 500 and 320 ms spent, the next wait
        // gets 180 ms. A time-out or stop returns false but leaves the socket open.
        if (waitFor(fd_, POLLOUT, int(timeoutMs - clock.elapsed()), stop) != 1) return false;
    }
    return true;
}

void TcpClientLine::discardInput() {
    if (fd_ < 0) return;
    char buf[512];
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) continue;
        // A zero return means the peer closed, and that or a hard error closes the line; EAGAIN
        // only means nothing is waiting.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) close();
        return;
    }
}

bool TcpClientLine::readLoop(QByteArray* buf, int ms, const StopSignal& stop,
                             const std::function<bool(const QByteArray&)>& complete) {
    if (fd_ < 0) return false;
    QElapsedTimer clock;
    clock.start();
    // The 2048-byte cap ends the read even when complete never accepts the buffer.
    while (!complete(*buf) && buf->size() < 2048) {
        const int left = int(ms - clock.elapsed());
        if (left <= 0) break;
        const int r = waitFor(fd_, POLLIN, left, stop);
        // Stop and time-out end the loop yet still return true, so true does not mean the reply is
        // whole.
        if (r < 0) break;
        if (r == 0) break;
        char tmp[1024];
        const ssize_t n = ::recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT);
        if (n > 0) {
            buf->append(tmp, n);
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            close();
            return false;
        }
    }
    return true;
}

} // namespace kordan
