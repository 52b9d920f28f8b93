/*
 * Drives a serial device through raw POSIX calls. open() checks that the path is a character
 * device and opens it non-blocking, apply() sets raw framing and speed, and write() and read()
 * move bytes against deadlines from serialTimeouts(). Every wait goes through poll() on both the
 * line and the stop signal's descriptor, so a stop ends any exchange at once. apply() caches the
 * last settings, and open() and close() clear that cache.
 */
#include "acquisition/serialline.h"

#include "acquisition/stopsignal.h"
#include "common/numbers.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace kordan {

// For short timeouts the gap and the totals scale with the byte time. At baud 9600 and t 0, b is
// 9610, which gives a gap of 19+6=25 ms, a read total of 300+100=400 ms and a write constant of
// 9+10=19 ms.
SerialTimeouts serialTimeouts(int t, int baud, int modemTimeout) {
    SerialTimeouts r;
    const double b = double(baud) + 10;
    if (t < 600) {
        r.gapMs = int(roundHalfEven(182400.0 / b)) + t + 6;
        r.readTotalMs = int(roundHalfEven(2880000.0 / b)) + t + 100;
        r.writeConstMs = int(roundHalfEven(88.0 / b * 1000.0)) + t + 10;
    } else {
        // From 600 ms on, t is the whole read time, and gapMs is not set here.
        r.readTotalMs = t;
        r.writeConstMs = 1000;
        r.writePerByteMs = 1000;
    }
    // A longer modem time-out replaces the read total and sets the gap to 0, which read() treats
    // as no gap limit.
    if (modemTimeout >= 0 && modemTimeout > r.readTotalMs) {
        r.gapMs = 0;
        r.readTotalMs = modemTimeout;
        r.writeConstMs = 1000;
        r.writePerByteMs = 1000;
    }
    return r;
}

SerialLine::~SerialLine() {
    close();
}

bool SerialLine::open(const QString& path, QString* error) {
    close();
    const QByteArray p = path.toLocal8Bit();
    struct stat st {};
    if (::stat(p.constData(), &st) != 0) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        if (error) *error = QStringLiteral("%1 is not a serial device").arg(path);
        return false;
    }
    // Non-blocking, so read() and write() never block; every wait is a poll() in waitFor().
    // O_NOCTTY keeps the device from becoming the controlling terminal.
    fd_ = ::open(p.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    haveSettings_ = false;
    return true;
}

void SerialLine::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    haveSettings_ = false;
}

namespace {

speed_t speedOf(int baud) {
    switch (baud) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        // Any rate not listed maps to B0, which apply() reports as unsupported.
        return B0;
    }
}

} // namespace

bool SerialLine::apply(const SerialLineSettings& s, QString* error) {
    if (fd_ < 0) {
        if (error) *error = QStringLiteral("port not open");
        return false;
    }
    // Unchanged settings on a line that is already set are skipped without touching the device.
    if (haveSettings_ && s == current_) return true;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        // Clearing the cache makes the next apply() set the device again instead of trusting
        // current_.
        haveSettings_ = false;
        return false;
    };
    const speed_t speed = speedOf(s.baud);
    if (speed == B0) return fail(QStringLiteral("baud rate %1 is not supported").arg(s.baud));
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    const termios before = tio;
    // Raw bytes; flow control and the modem lines stay as they are.
    tio.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= (s.dataBits == 7 ? CS7 : CS8) | CREAD | CLOCAL;
    if (s.stopBits == 2) tio.c_cflag |= CSTOPB;
    switch (s.parity.toUpper().unicode()) {
    case u'E':
        tio.c_cflag |= PARENB;
        break;
    case u'O':
        tio.c_cflag |= PARENB | PARODD;
        break;
    case u'M':
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case u'S':
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // VMIN and VTIME of 0 make read() return at once with whatever is there; all timing is done by
    // poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // A device that already has these settings (a port opened again for
    // every exchange keeps them) is not set again.
    const bool same = before.c_iflag == tio.c_iflag && before.c_oflag == tio.c_oflag &&
                      before.c_cflag == tio.c_cflag && before.c_lflag == tio.c_lflag &&
                      before.c_cc[VMIN] == tio.c_cc[VMIN] && before.c_cc[VTIME] == tio.c_cc[VTIME] &&
                      ::cfgetispeed(&before) == speed && ::cfgetospeed(&before) == speed;
    if (!same && ::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        // A pseudo-terminal carries bytes, no parity or character size:
        // once it dropped those bits it refuses them, so a line opened again
        // for every exchange (the serial poller's) is set without them.
        struct stat st {};
        // Character devices with majors 136 to 143 are taken as pseudo-terminals. Only those, and
        // only on EINVAL, get the retry with 8 bits and no parity.
        const bool pty = ::fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
                         major(st.st_rdev) <= 143;
        if (errno != EINVAL || !pty) return fail(QString::fromLocal8Bit(std::strerror(errno)));
        tio.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR | CSIZE);
        tio.c_cflag |= CS8;
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    current_ = s;
    haveSettings_ = true;
    // Counts each call that passed the cache check, including those where the device already
    // matched and tcsetattr was skipped.
    ++applied_;
    return true;
}

void SerialLine::discardInput() {
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
    char buf[256];
    while (::read(fd_, buf, sizeof buf) > 0) {
    }
}

namespace {

// Waits for the descriptor or the stop signal: 1 ready, 0 time-out, -1 stop or error.
int waitFor(int fd, short events, int ms, const StopSignal& stop) {
    pollfd p[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
    for (;;) {
        if (stop.fired()) return -1;
        const int r = ::poll(p, 2, ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || stop.fired()) return -1;
        if (r == 0) return 0;
        // Error and hang-up also count as ready, so the caller's read or write meets the failure
        // itself.
        return (p[0].revents & (events | POLLERR | POLLHUP)) ? 1 : 0;
    }
}

} // namespace

bool SerialLine::write(const QByteArray& bytes, const SerialTimeouts& t, const StopSignal& stop) {
    if (fd_ < 0) return false;
    QElapsedTimer clock;
    clock.start();
    // Deadline for the whole write: for example, writeConstMs 19 and writePerByteMs 1 give 27 ms
    // for 8 bytes.
    const qint64 limit = qint64(t.writeConstMs) + qint64(t.writePerByteMs) * bytes.size();
    qsizetype done = 0;
    bool first = true; // a line with room in its buffer takes the bytes at once
    while (done < bytes.size()) {
        const int left = int(limit - clock.elapsed());
        if (left <= 0) return false;
        if (!first && waitFor(fd_, POLLOUT, left, stop) != 1) return false;
        if (first && stop.fired()) return false;
        first = false;
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        // EAGAIN and EINTR just loop, so the next pass waits in poll() for room.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) done += n;
    }
    return true;
}

QByteArray SerialLine::read(const std::function<bool(const QByteArray&)>& complete, const SerialTimeouts& t,
                            const StopSignal& stop) {
    QByteArray got;
    if (fd_ < 0) return got;
    QElapsedTimer clock;
    clock.start();
    // Reading stops at 2048 bytes, when complete() accepts the buffer (it is tried even while
    // empty), or on time-out, stop, end of file or error.
    while (got.size() < 2048 && !(complete && complete(got))) {
        int wait = int(t.readTotalMs - clock.elapsed());
        if (wait <= 0) break;
        // After the first byte the wait is capped by the gap, so silence of gapMs ends the reply.
        // With a total of 400 and a gap of 25, a reply is over 25 ms after its last byte.
        if (!got.isEmpty() && t.gapMs > 0) wait = std::min(wait, t.gapMs);
        const int r = waitFor(fd_, POLLIN, wait, stop);
        if (r != 1) break;
        char buf[512];
        const ssize_t n = ::read(fd_, buf, std::min<size_t>(sizeof buf, size_t(2048 - got.size())));
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        got.append(buf, n);
    }
    return got;
}

} // namespace kordan
