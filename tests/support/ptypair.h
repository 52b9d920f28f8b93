#pragma once
// A socat pty pair for the serial-line tests: one end is the port the code
// under test opens, a peer holds the other.
#include <QProcess>
#include <QString>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kordan::test {

// A socat pty pair with its two ends at fixed paths.
class PtyPair {
public:
    PtyPair(const QString& a, const QString& b) : a_(a), b_(b) {}
    ~PtyPair() { stop(); }
    bool start() {
        socat_.setProcessChannelMode(QProcess::MergedChannels);
        socat_.start("socat", {"-d", "-d", "pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_});
        if (!socat_.waitForStarted(3000)) return false;
        QByteArray out;
        while (!out.contains("starting data transfer loop") && socat_.waitForReadyRead(3000))
            out += socat_.readAll();
        return out.contains("starting data transfer loop");
    }
    void stop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (socat_.state() != QProcess::NotRunning) {
            socat_.kill();
            socat_.waitForFinished(3000);
        }
    }
    const QString& a() const { return a_; }
    std::string b() const { return b_.toStdString(); }
    // The far end, opened once (the peer uses it).
    int openB() {
        if (fd_ < 0) fd_ = ::open(b_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        return fd_;
    }

private:
    QString a_, b_;
    QProcess socat_;
    int fd_ = -1;
};

} // namespace kordan::test
