// `kordan run` as a service: started on the demo project, stopped by a signal.
#include "model/project.h"
#include "model/projectfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

using namespace kordan;

namespace {

const QString kDemo = QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo/demo.kpr");

// Copies the demo folder so the run writes nothing into the source tree.
QString copyDemo(const QTemporaryDir& dir) {
    const QDir src(QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo"));
    for (const char* f : {"demo.kpr", "demo.ini", "t_oil.txt", "substation.shm"})
        if (!QFile::copy(src.filePath(QString::fromLatin1(f)),
                         QDir(dir.path()).filePath(QString::fromLatin1(f))))
            return QString();
    return QDir(dir.path()).filePath("demo.kpr");
}

bool waitForLine(QProcess& p, QByteArray& out, const QByteArray& needle, int ms) {
    QElapsedTimer t;
    t.start();
    while (!out.contains(needle) && t.elapsed() < ms) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
        if (p.state() == QProcess::NotRunning) {
            out += p.readAllStandardOutput();
            break;
        }
    }
    return out.contains(needle);
}

class CmdRun : public ::testing::TestWithParam<int> {};

TEST_P(CmdRun, RunsUntilSignalThenStopsCleanly) {
    Project probe;
    ASSERT_TRUE(openProject(probe, kDemo).opened) << "the project reader cannot open the demo";

    QTemporaryDir dir;
    const QString project = copyDemo(dir);
    ASSERT_FALSE(project.isEmpty());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels); // problems may go to either stream
    p.start(QStringLiteral(KORDAN_BINARY), {"run", project, "--home", dir.path(), "--trace"});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    ASSERT_TRUE(waitForLine(p, out, "start processing cycle", 10000)) << out.toStdString();
    // The first cycle handles the demo's values: the ini file, the data file.
    // The bounds are generous: the cycle starts a second in, on a loaded machine.
    EXPECT_TRUE(waitForLine(p, out, "Q1 = 1", 30000)) << out.toStdString();
    EXPECT_TRUE(waitForLine(p, out, "T_oil = 47.5", 30000)) << out.toStdString();
    // The start-up script's write, then the timer's.
    EXPECT_TRUE(waitForLine(p, out, "Started = 1", 30000)) << out.toStdString();
    EXPECT_TRUE(waitForLine(p, out, "Ticks = 1", 30000)) << out.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), GetParam());
    ASSERT_TRUE(p.waitForFinished(10000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    const QString text = QString::fromUtf8(out);
    const qsizetype run = text.indexOf("mode: run"), edit = text.indexOf("mode: edit");
    EXPECT_GE(run, 0) << out.toStdString();
    EXPECT_GT(edit, run) << out.toStdString();
    EXPECT_TRUE(text.contains("stop processing cycle")) << out.toStdString();
    // The scheme beside the project was found and read.
    EXPECT_FALSE(text.contains(QString::fromUtf8("не найден"))) << out.toStdString();
    EXPECT_FALSE(text.contains("scheme: ")) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, CmdRun, ::testing::Values(SIGTERM, SIGINT));

TEST(CmdRunErrors, AProjectThatCannotBeOpenedExitsOne) {
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral(KORDAN_BINARY), {"run", dir.filePath("missing.kpr"), "--home", dir.path()});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("missing.kpr"));
}

TEST(CmdRunErrors, UsageErrorsExitTwo) {
    for (const QStringList& args : {QStringList{"run"}, QStringList{"run", "a.kpr", "--home"},
                                    QStringList{"run", "a.kpr", "--bogus"}}) {
        QProcess p;
        p.start(QStringLiteral(KORDAN_BINARY), args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}

} // namespace
