#include "common/cp1251.h"
#include "common/textfile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kordan;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Cp1251, EveryByteRoundTrips) {
    QStringDecoder system("windows-1251");
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, static_cast<char>(b));
        const QString s = fromCp1251(one);
        ASSERT_EQ(s.size(), 1) << b;
        EXPECT_EQ(toCp1251(s), one) << b;
        // The system's codec agrees on every assigned byte.
        if (b != 0x98) {
            EXPECT_EQ(s, system.decode(one)) << b;
        }
    }
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(toCp1251(fromCp1251(all)), all);
}

TEST(Cp1251, KnownCharactersAndUnmappable) {
    EXPECT_EQ(toCp1251(QString::fromUtf8("Ёё№€АЯая")), QByteArray("\xA8\xB8\xB9\x88\xC0\xDF\xE0\xFF"));
    EXPECT_EQ(toCp1251(QString::fromUtf8("a\xE2\x98\x83z")), QByteArray("a?z")); // snowman
    EXPECT_EQ(toCp1251(QString(QChar(0x00E9))), QByteArray("?"));                // é is not in cp1251
}

TEST(TextFile, SplitLines) {
    struct Case {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\nb\r\n", {"a", "", "b"}},
        {"\xCF\xF0\xE8\xE2\xE5\xF2\r\n", {QString::fromUtf8("Привет")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitTextLines(c.bytes), c.lines) << c.bytes.toStdString();
}

TEST(TextFile, WriteLinesIsCp1251WithCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.txt");
    QString error;
    ASSERT_TRUE(writeTextLines(path, {QString::fromUtf8("Щит"), "", "x"}, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("\xD9\xE8\xF2\r\n\r\nx\r\n"));
    EXPECT_EQ(*readTextLines(path), (QStringList{QString::fromUtf8("Щит"), "", "x"}));
    EXPECT_FALSE(readTextLines(dir.filePath("missing.txt"), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// Runs body in a child process, so that limits and mounts stay there, and
// returns what it printed. A child that does not finish normally reports how.
QByteArray inChild(const std::function<QByteArray()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const QByteArray out = body();
        qsizetype done = 0;
        while (done < out.size()) {
            const ssize_t k = write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (k <= 0) break;
            done += k;
        }
        _exit(0);
    }
    close(fds[1]);
    QByteArray out;
    char buf[512];
    for (ssize_t k; (k = read(fds[0], buf, sizeof buf)) != 0;) {
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) break;
        out.append(buf, k);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) out += "\nchild ended by signal " + QByteArray::number(WTERMSIG(status));
    return out;
}

// The outcome of a save of "project.kpr" in folder: success, whether a reason
// was given, the file's bytes and the files in the folder.
QByteArray saveOutcome(const QString& folder, bool ok, const QString& error) {
    return QByteArray(ok ? "saved" : "failed") + (error.isEmpty() ? " silently" : " with reason") + "; " +
           readAll(QDir(folder).filePath("project.kpr")) + "; " +
           QDir(folder).entryList(QDir::Files | QDir::Hidden).join(' ').toUtf8();
}

// A save under a file-size limit of 1024 bytes.
QByteArray saveUnderSizeLimit(const QString& folder, qsizetype size) {
    return inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return QByteArray("setrlimit failed");
        QString error;
        const bool ok = atomicWriteFile(QDir(folder).filePath("project.kpr"), QByteArray(size, 'x'), &error);
        return saveOutcome(folder, ok, error);
    });
}

// A save into a 64 KB file system of its own (in a private mount namespace
// of the child, unmounted before it ends); "no mount" when none may be made.
QByteArray saveOnSmallFileSystem(const QString& folder, qsizetype size, bool readOnly) {
    return inChild([&]() -> QByteArray {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "no mount";
        const QByteArray where = QFile::encodeName(folder);
        if (mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0) return "no mount";
        struct Unmount {
            QByteArray where;
            ~Unmount() { umount2(where.constData(), MNT_DETACH); }
        } guard{where};
        const QString path = QDir(folder).filePath("project.kpr");
        QFile old(path);
        if (!old.open(QIODevice::WriteOnly) || old.write("old") != 3) return "cannot write old file";
        old.close();
        if (readOnly) {
            if (mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return "cannot remount read-only";
        } else {
            // Fill the file system up to the last few bytes.
            QFile filler(QDir(folder).filePath(".filler"));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return "no filler";
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
            while (filler.write("f", 1) == 1) {
            }
            filler.close();
        }
        QString error;
        const bool ok = atomicWriteFile(path, QByteArray(size, 'x'), &error);
        QFile::remove(QDir(folder).filePath(".filler"));
        return saveOutcome(folder, ok, error);
    });
}

} // namespace

// A save that cannot finish keeps the old file and says why, whether the
// write fails at once (a large file) or only when the last buffer is flushed
// before the commit (a small one). The failures bind root as well.
TEST(TextFile, AtomicWriteThatCannotFinishKeepsOldFile) {
    for (const qsizetype size : {qsizetype(2000), qsizetype(64 * 1024)}) {
        QTemporaryDir dir;
        writeRaw(dir.filePath("project.kpr"), "old");
        EXPECT_EQ(saveUnderSizeLimit(dir.path(), size), "failed with reason; old; project.kpr") << size;
    }
    // Within the limit the save goes through.
    QTemporaryDir dir;
    writeRaw(dir.filePath("project.kpr"), "old");
    EXPECT_EQ(saveUnderSizeLimit(dir.path(), 10), "saved silently; xxxxxxxxxx; project.kpr");
}

TEST(TextFile, AtomicWriteOnFullOrReadOnlyFileSystemKeepsOldFile) {
    struct Case {
        qsizetype size;
        bool readOnly;
        QByteArray outcome;
    } cases[] = {
        {2000, false, "failed with reason; old; project.kpr"},
        {200 * 1024, false, "failed with reason; old; project.kpr"},
        {10, true, "failed with reason; old; project.kpr"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QByteArray outcome = saveOnSmallFileSystem(dir.path(), c.size, c.readOnly);
        if (outcome == "no mount") GTEST_SKIP() << "this process may not mount a file system";
        EXPECT_EQ(outcome, c.outcome) << c.size << " " << c.readOnly;
    }
}

// The folder of the target is a regular file: the temporary file cannot be made.
TEST(TextFile, AtomicWriteBelowARegularFileFails) {
    QTemporaryDir dir;
    writeRaw(dir.filePath("file"), "old");
    QString error;
    EXPECT_FALSE(atomicWriteFile(dir.filePath("file/project.kpr"), "new contents", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(dir.filePath("file")), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file"});
}

TEST(TextFile, AtomicWriteIntoMissingFolderFails) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(atomicWriteFile(dir.filePath("no/such/folder/x.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}
