// kordan eval as a user runs it: a real process, its output and exit code.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The defaults, exit code -1 and no lines, are what a caller sees when the process does not finish
// in time.
struct Result {
    int exitCode = -1;
    QStringList lines;
    QString err;
};

// KORDAN_BINARY is a compile-time path to the program under test. The test waits at most 30000 ms;
// on timeout it kills the process and waits again so the QProcess is not destroyed while the child
// still runs.
Result runKordan(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KORDAN_BINARY), args);
    Result r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    // A trailing newline leaves one empty last piece, which is dropped: "14\n-3\n" gives {"14",
    // "-3"}. An empty line printed for a formula inside the output is kept.
    if (!r.lines.isEmpty() && r.lines.last().isEmpty()) r.lines.removeLast();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(EvalCommand, PrintsOneLinePerFormula) {
    // Ten formulas give ten lines in the same order. Each error is printed as a line of its own
    // and the exit code stays 0.
    const Result r = runKordan({"eval", "2+3*4", "2*-3", "1/3", "(-8)^(1/3)", "fac(-1)", "ln(0)", "nobody+1",
                                "", "7 mod 0", "-2^2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList expected = {"14",
                                  "-3",
                                  "0.333333333333333",
                                  " Немогу вычислить x^y ",
                                  " Немогу вычислить факториал ",
                                  "Деление на ноль с плавающей точкой",
                                  "???",
                                  "0",
                                  "Целочисленное деление на ноль",
                                  "-4"};
    EXPECT_EQ(r.lines, expected);
}

TEST(EvalCommand, BadUsageAndUnreadableProject) {
    // Usage errors exit with 2: no formula, --project without a path, and an unknown option.
    EXPECT_EQ(runKordan({"eval"}).exitCode, 2);
    EXPECT_EQ(runKordan({"eval", "--project"}).exitCode, 2);
    EXPECT_EQ(runKordan({"eval", "--bogus", "1"}).exitCode, 2);
    // "--" ends the options, so a formula may start with signs.
    const Result signs = runKordan({"eval", "--", "--5"});
    EXPECT_EQ(signs.exitCode, 0);
    EXPECT_EQ(signs.lines, QStringList{"-5"}); // split at the last "-": (0-0)-5

    QTemporaryDir dir;
    // A project file that does not exist gives exit code 1, no standard output and a message on
    // standard error.
    const Result missing = runKordan({"eval", "--project", dir.filePath("none.kpr"), "1"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.lines.isEmpty());
    EXPECT_FALSE(missing.err.isEmpty());
}
