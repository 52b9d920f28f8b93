/*
 * Implements the append pool and its failure log. Callers on any thread queue bytes per file under
 * one mutex. One writer thread, started by the constructor, takes the whole queue each batch
 * interval and writes each file's bytes with one write(), through a pool of descriptors that only
 * it touches. It then publishes the counters that flush() and closeAllAndWait() wait on. Close
 * requests and the stop flag are taken in the same locked step as the queue, so bytes queued
 * before them are written before the files are synced and closed. FailureLog is used from both
 * sides and guards its bookkeeping with its own mutex.
 */
#include "archives/appendpool.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kordan {

namespace {

// Milliseconds from CLOCK_MONOTONIC, so idle ages and summary intervals do not jump when the wall
// clock is changed; e.g. 5 s and 250000000 ns give 5250.
qint64 monoMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QString errnoText(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

QString pathText(const std::string& p) {
    return QFile::decodeName(QByteArray::fromStdString(p));
}

// Room for the descriptor pool: the soft limit is raised to the hard one
// when allowed, and the pool keeps clear of the descriptors the rest of the
// program (sockets, serial lines, Qt) needs.
int poolLimit() {
    rlimit rl{};
    // When the limit cannot be read, a fixed pool of 256 is used.
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 256;
    if (rl.rlim_cur < rl.rlim_max) {
        rlimit raised = rl;
        // The raise is capped at 32768 even when the hard limit is higher or unlimited; a failed
        // setrlimit leaves the soft limit as it was.
        raised.rlim_cur = std::min<rlim_t>(rl.rlim_max, 32768);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
    }
    // 256 descriptors are left for the rest of the program; e.g. a soft limit of 1024 gives 768,
    // 32768 gives 32512 clamped to 20000, and 200 gives -56 clamped to 16.
    const long room = long(std::min<rlim_t>(rl.rlim_cur, 1 << 20)) - 256;
    return int(std::clamp<long>(room, 16, 20000));
}

} // namespace

// ------------------------------------------------------------------ failures

FailureLog::FailureLog(std::function<void(const QString&)> sink, std::function<qint64()> clockMs)
    : sink_(std::move(sink)), clockMs_(clockMs ? std::move(clockMs) : std::function<qint64()>(monoMs)) {}

// total_ counts every failure, but the sink sees a path-and-reason pair only the first time;
// repeats go into suppressed_ for summarize. The sink is called outside the lock.
void FailureLog::failed(const QString& path, const QString& reason) {
    ++total_;
    bool first = false;
    {
        std::lock_guard lock(m_);
        // operator[] creates a missing entry at 0, so the post-increment yields 0 only for a new
        // pair; the map keeps one entry per distinct pair.
        first = seen_[(path + u'\n' + reason).toStdString()]++ == 0;
        if (!first) ++suppressed_;
        // The first failure starts the minute; until then an unforced summarize does nothing.
        if (lastSummaryMs_ == 0) lastSummaryMs_ = clockMs_();
    }
    if (first && sink_) sink_(QStringLiteral("archive write failed: %1: %2").arg(path, reason));
    summarize();
}

// Unforced, it returns until 60000 ms have passed since the last summary or the first failure;
// then it resets the time and the count and reports outside the lock. E.g. the same failure at 0
// ms and 30000 ms, then a call at 61000 ms, reports 1.
void FailureLog::summarize(bool force) {
    int n = 0;
    {
        std::lock_guard lock(m_);
        const qint64 now = clockMs_();
        if (!force && (lastSummaryMs_ == 0 || now - lastSummaryMs_ < 60000)) return;
        lastSummaryMs_ = now;
        n = suppressed_;
        suppressed_ = 0;
    }
    if (n > 0 && sink_) sink_(QStringLiteral("archive write failed %1 more times in the last minute").arg(n));
}

// ---------------------------------------------------------------------- pool

AppendPool::AppendPool(FailureLog& failures, Options options) : failures_(failures), options_(options) {
    // An explicit maxOpen overrides the size derived from the descriptor limit.
    maxOpen_ = options_.maxOpen > 0 ? options_.maxOpen : poolLimit();
    // The thread starts after maxOpen_ is set, because run() reaches it through openFile.
    thread_ = std::thread([this] { run(); });
}

// Setting stop_ and waking the writer makes run() do a last round: write what is queued, sync and
// close every file, force a summary, and return once the queue is empty. join waits for that.
AppendPool::~AppendPool() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// The path in the file system's encoding; it is the key of both the queue and the open files, so
// one file has one entry in each.
std::string AppendPool::key(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

void AppendPool::append(const QString& path, Kind kind, const QByteArray& bytes,
                        const QByteArray& headerIfNew) {
    append(key(path), kind, bytes.constData(), bytes.size(), headerIfNew);
}

// Bytes for a file accumulate in its Pending entry until the writer takes the queue. Kind and
// header are set only while the entry holds neither data nor header, so within one batch the first
// call's kind and header win. Each call raises queued_, the count flush waits for.
void AppendPool::append(const std::string& key, Kind kind, const char* bytes, qsizetype size,
                        const QByteArray& headerIfNew) {
    std::lock_guard lock(m_);
    Pending& p = queue_[key];
    if (p.data.isEmpty() && p.header.isEmpty()) {
        p.kind = kind;
        p.header = headerIfNew;
    }
    p.data.append(bytes, size);
    ++queued_;
}

// Takes queued_ as the target and waits until the writer publishes written_ at least that high;
// hurry_ cuts the batch wait short. Appends made after the call are not waited for, and a stopping
// pool releases the wait.
void AppendPool::flush() {
    std::unique_lock lock(m_);
    const quint64 target = queued_;
    if (written_ >= target) return;
    hurry_ = true;
    wake_.notify_all();
    done_.wait(lock, [&] { return written_ >= target || stop_; });
}

// Only sets the request; the writer closes everything after writing its next batch, and several
// calls before it runs count as one close.
void AppendPool::closeAll() {
    std::lock_guard lock(m_);
    closeRequested_ = true;
    ++closeRequests_;
    hurry_ = true;
    wake_.notify_all();
}

void AppendPool::closeAllAndWait() {
    std::unique_lock lock(m_);
    closeRequested_ = true;
    // Each call gets its own number; the writer copies closeRequests_ when it takes the queue, so
    // a request made after that is served by the following round.
    const quint64 target = ++closeRequests_;
    hurry_ = true;
    wake_.notify_all();
    done_.wait(lock, [&] { return closesDone_ >= target || stop_; });
}

void AppendPool::run() {
    for (;;) {
        std::unordered_map<std::string, Pending> batch;
        bool close = false, stopping = false;
        quint64 upTo = 0, closesUpTo = 0;
        {
            std::unique_lock lock(m_);
            // Waits up to batchMs or until hurried or stopped, then takes the queue, the append
            // count and any close request in one locked step. The file work is done outside the
            // lock so appenders never wait on disk I/O.
            wake_.wait_for(lock, std::chrono::milliseconds(options_.batchMs),
                           [&] { return hurry_ || stop_; });
            hurry_ = false;
            batch.swap(queue_);
            upTo = queued_;
            close = closeRequested_;
            closeRequested_ = false;
            closesUpTo = closeRequests_;
            stopping = stop_;
        }
        writeBatch(batch);
        const qint64 now = monoMs();
        // A close request or stop syncs and closes every file; otherwise idle files are scanned at
        // most once a second.
        if (close || stopping) {
            syncAndCloseAll();
        } else if (now - lastIdleScanMs_ >= 1000) {
            lastIdleScanMs_ = now;
            closeIdle(now);
        }
        failures_.summarize(stopping);
        {
            std::lock_guard lock(m_);
            // The counters are raised only after the batch is written and any close done, so
            // waiters wake once their bytes reached the OS.
            written_ = upTo;
            closesDone_ = closesUpTo;
        }
        done_.notify_all();
        if (stopping) {
            std::lock_guard lock(m_);
            // Appends that arrived during the last round leave the queue non-empty, so one more
            // round runs before returning.
            if (queue_.empty()) return;
        }
    }
}

// Each file gets its header when empty, any line-end repair, then its queued data, all in one
// write(). A file that cannot be opened loses this batch's bytes after the failure is logged.
void AppendPool::writeBatch(std::unordered_map<std::string, Pending>& batch) {
    for (auto& [path, p] : batch) {
        Open* f = openFile(path, p.kind);
        if (!f) continue;
        QByteArray buf;
        if (f->size == 0) buf = p.header;
        if (p.kind == Kind::Text && f->size > 0 && !f->tailChecked) {
            // A line left without its end (crash, full disk) gets one, so the
            // next line starts on a line of its own.
            char tail[2] = {0, 0};
            // Reads the last one or two bytes; a one-byte file puts its byte in tail[1] and leaves
            // tail[0] at 0. E.g. an ending 'x' gets CR LF, an ending CR gets only LF, and CR LF
            // gets nothing.
            const qint64 n = std::min<qint64>(2, f->size);
            if (pread(f->fd, tail + 2 - n, size_t(n), f->size - n) == n &&
                !(tail[0] == '\r' && tail[1] == '\n'))
                buf = tail[1] == '\r' ? QByteArray("\n") : QByteArray("\r\n");
        }
        buf += p.data;
        const ssize_t n = ::write(f->fd, buf.constData(), size_t(buf.size()));
        // errno is saved before ftruncate or the failure log can change it.
        const int err = errno;
        if (n == buf.size()) {
            // size follows the end of the last whole write, the point a later short write is cut
            // back to.
            f->size += n;
            f->tailChecked = true; // only whole lines are written from here on
            ++writes_;
            bytes_ += quint64(n);
            continue;
        }
        // A short or failed write: back to the last whole record or line, so
        // the next batch does not start in the middle of one.
        if (n > 0 && ftruncate(f->fd, f->size) != 0) f->size += n;
        failures_.failed(
            pathText(path),
            n < 0 ? errnoText(err)
                  : QStringLiteral("short write (%1 of %2 bytes), cut back").arg(n).arg(buf.size()));
    }
}

// Returns the pooled entry with a fresh use time, or opens the file: evicting first when the pool
// is full, making the folders and retrying once on ENOENT, and mending a torn record tail.
// O_APPEND sends every write to the current end. Returns null after logging on any failure.
AppendPool::Open* AppendPool::openFile(const std::string& path, Kind kind) {
    const qint64 now = monoMs();
    if (auto it = open_.find(path); it != open_.end()) {
        it->second.lastUseMs = now;
        return &it->second;
    }
    if (int(open_.size()) >= maxOpen_) evictOldest();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT) {
        // The folders are made level by level (history, year, month, day).
        QDir().mkpath(QFileInfo(pathText(path)).absolutePath());
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        failures_.failed(pathText(path), errnoText(errno));
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        failures_.failed(pathText(path), errnoText(errno));
        ::close(fd);
        return nullptr;
    }
    qint64 size = st.st_size;
    if (kind == Kind::Records24 && size % 24 != 0) {
        // A record torn by a crash would shift every later one.
        const qint64 whole = size - size % 24;
        if (ftruncate(fd, whole) == 0) {
            failures_.info(QStringLiteral("archive %1: torn record of %2 bytes cut off")
                               .arg(pathText(path))
                               .arg(size - whole));
            size = whole;
        } else {
            failures_.failed(pathText(path), QStringLiteral("cannot cut torn record: ") + errnoText(errno));
            ::close(fd);
            return nullptr;
        }
    }
    // tailChecked starts false, so a text file's ending is checked at its first write after every
    // opening.
    Open& o = open_[path];
    o.fd = fd;
    o.size = size;
    o.lastUseMs = now;
    openCount_ = int(open_.size());
    return &o;
}

void AppendPool::closeFile(std::unordered_map<std::string, Open>::iterator it) {
    ::close(it->second.fd);
    open_.erase(it);
    openCount_ = int(open_.size());
}

void AppendPool::evictOldest() {
    // A quarter of the pool goes at once, the least recently used first, so
    // a day with more files than descriptors does not close one per open.
    std::vector<std::pair<qint64, std::string>> byUse;
    byUse.reserve(open_.size());
    for (const auto& [p, o] : open_)
        byUse.emplace_back(o.lastUseMs, p);
    // A quarter of the open files, at least 1. nth_element puts the n smallest use times (ties by
    // path) first, so e.g. 1000 open files close the 250 used longest ago.
    const size_t n = std::max<size_t>(1, byUse.size() / 4);
    std::nth_element(byUse.begin(), byUse.begin() + long(n - 1), byUse.end());
    for (size_t i = 0; i < n && i < byUse.size(); ++i)
        if (auto it = open_.find(byUse[i].second); it != open_.end()) closeFile(it);
}

// Closes each file unused for idleCloseMs or longer at the time of the scan; these files get no
// sync.
void AppendPool::closeIdle(qint64 nowMs) {
    for (auto it = open_.begin(); it != open_.end();) {
        if (nowMs - it->second.lastUseMs >= options_.idleCloseMs) {
            ::close(it->second.fd);
            it = open_.erase(it);
        } else {
            ++it;
        }
    }
    openCount_ = int(open_.size());
}

void AppendPool::syncAndCloseAll() {
    // One syncfs per file system instead of an fsync per file.
    std::vector<dev_t> synced;
    for (auto& [p, o] : open_) {
        struct stat st {};
        // A file whose fstat fails is closed without a sync.
        if (fstat(o.fd, &st) == 0 && std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
            synced.push_back(st.st_dev);
            if (syncfs(o.fd) != 0)
                failures_.failed(pathText(p), QStringLiteral("syncfs: ") + errnoText(errno));
        }
        ::close(o.fd);
    }
    open_.clear();
    openCount_ = 0;
}

} // namespace kordan
