#pragma once
// `kordan run PROJECT --trace` as a child process: its output collected while
// waiting for lines, and a clean stop by SIGTERM.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>

namespace kordan::test {

class TracedRun {
public:
    TracedRun(const QString& project, const QString& home) {
        run_.setProcessChannelMode(QProcess::MergedChannels);
        run_.start(QStringLiteral(KORDAN_BINARY), {"run", project, "--home", home, "--trace"});
        started_ = run_.waitForStarted(5000);
    }
    ~TracedRun() {
        if (run_.state() != QProcess::NotRunning) {
            run_.kill();
            run_.waitForFinished(5000);
        }
    }
    bool started() const { return started_; }
    // Reads output until every text was seen, the limit passed or the run ended.
    bool waitForAll(const QList<QByteArray>& texts, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!seenAll(texts) && t.elapsed() < ms && run_.state() == QProcess::Running) {
            run_.waitForReadyRead(100);
            out_ += run_.readAll();
        }
        return seenAll(texts);
    }
    // SIGTERM, then the exit code (-1 when it did not end in 10 s).
    int stop() {
        ::kill(pid_t(run_.processId()), SIGTERM);
        const bool ended = run_.waitForFinished(10000);
        out_ += run_.readAll();
        return ended ? run_.exitCode() : -1;
    }
    const QByteArray& output() const { return out_; }

private:
    bool seenAll(const QList<QByteArray>& texts) const {
        for (const QByteArray& s : texts)
            if (!out_.contains(s)) return false;
        return true;
    }
    QProcess run_;
    QByteArray out_;
    bool started_ = false;
};

} // namespace kordan::test
