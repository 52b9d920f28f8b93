#pragma once
// Appends records and lines to the archive files from a writer thread.
//
// The engine thread only queues bytes (a lock and a copy); the writer takes
// the queue every batch interval and hands each file its bytes in one write(),
// in the order they were queued. A record or line therefore reaches the OS
// whole and within one batch interval, and a crash loses at most the batch
// in flight, never the middle of a record.
//
// Files stay open between batches in a bounded pool (below the descriptor
// limit), so a busy day does not open a file per record; files idle for a
// while are closed, and every file is closed at a day change and at stop,
// after one syncfs() of their file system. Nothing is fsync'ed per record.
//
// On opening a file, a tail torn by an earlier crash or full disk is mended
// before anything is added: a record file is cut back to its last whole
// record, and a text file not ending in CR LF gets CR LF first. A write that
// comes back short is cut back to where it began, so later writes never
// shift the records.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace kordan {

// Failures reported once per file and reason, then counted: at most one line
// a minute says how many more there were. Thread-safe.
class FailureLog {
public:
    // clockMs: a monotonic clock in milliseconds (tests pass their own).
    explicit FailureLog(std::function<void(const QString&)> sink, std::function<qint64()> clockMs = {});
    void failed(const QString& path, const QString& reason);
    // Reports the failures counted since the last summary when a minute has
    // passed (or always with force).
    void summarize(bool force = false);
    qint64 total() const { return total_; }
    void info(const QString& line) {
        if (sink_) sink_(line);
    }

private:
    std::function<void(const QString&)> sink_;
    std::function<qint64()> clockMs_;
    std::mutex m_;
    std::unordered_map<std::string, int> seen_;
    int suppressed_ = 0;
    qint64 lastSummaryMs_ = 0;
    std::atomic<qint64> total_{0};
};

class AppendPool {
public:
    enum class Kind { Text, Records24 };
    struct Options {
        int batchMs = 200;
        int idleCloseMs = 60000;
        int maxOpen = 0; // 0: from the descriptor limit (at most 20000)
    };

    AppendPool(FailureLog& failures, Options options);
    explicit AppendPool(FailureLog& failures) : AppendPool(failures, Options()) {}
    ~AppendPool(); // writes what is queued, syncs and closes every file
    AppendPool(const AppendPool&) = delete;
    AppendPool& operator=(const AppendPool&) = delete;

    // Queues bytes for the file. headerIfNew is written in front when the
    // file is found empty at opening (only the first queued header counts).
    // Missing folders are made when the file is first opened.
    void append(const QString& path, Kind kind, const QByteArray& bytes, const QByteArray& headerIfNew = {});
    // The same with the path already in the file system's encoding (see key()),
    // for writers that append to the same files many times a second.
    void append(const std::string& key, Kind kind, const char* bytes, qsizetype size,
                const QByteArray& headerIfNew = {});
    static std::string key(const QString& path);
    // Waits until everything queued before the call has been handed to the OS.
    void flush();
    // After the queued bytes are written: syncfs() once per file system, then
    // every file is closed (day change, stop). Does not wait.
    void closeAll();
    // Closes and syncs like closeAll() and waits for it.
    void closeAllAndWait();

    int openFiles() const { return openCount_; }
    int maxOpen() const { return maxOpen_; }
    quint64 writes() const { return writes_; }
    quint64 bytesWritten() const { return bytes_; }

private:
    struct Pending {
        Kind kind = Kind::Text;
        QByteArray header;
        QByteArray data;
    };
    struct Open {
        int fd = -1;
        qint64 size = 0;
        qint64 lastUseMs = 0;
        bool tailChecked = false;
    };
    void run();
    void writeBatch(std::unordered_map<std::string, Pending>& batch);
    Open* openFile(const std::string& path, Kind kind);
    void closeFile(std::unordered_map<std::string, Open>::iterator it);
    void evictOldest();
    void closeIdle(qint64 nowMs);
    void syncAndCloseAll();

    FailureLog& failures_;
    Options options_;
    int maxOpen_ = 1000;

    std::mutex m_;
    std::condition_variable wake_, done_;
    std::unordered_map<std::string, Pending> queue_;
    quint64 queued_ = 0;  // appends so far
    quint64 written_ = 0; // appends handed to the OS
    bool hurry_ = false;
    bool closeRequested_ = false;
    quint64 closeRequests_ = 0, closesDone_ = 0;
    bool stop_ = false;

    // writer thread only
    std::unordered_map<std::string, Open> open_;
    qint64 lastIdleScanMs_ = 0;

    std::atomic<int> openCount_{0};
    std::atomic<quint64> writes_{0}, bytes_{0};
    std::thread thread_;
};

} // namespace kordan
