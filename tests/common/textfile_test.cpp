#include "common/cp1251.h"
#include "common/textfile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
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

TEST(TextFile, AtomicWriteIntoReadOnlyFolderKeepsOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root; see the size-limit case";
    QTemporaryDir dir;
    const QString path = dir.filePath("project.kpr");
    writeRaw(path, "old");
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    QString error;
    EXPECT_FALSE(atomicWriteFile(path, "new contents", &error));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"project.kpr"});
}

TEST(TextFile, AtomicWriteThatCannotFinishKeepsOldFile) {
    // A file size limit makes the write fail part-way, even for root.
    QTemporaryDir dir;
    const QString path = dir.filePath("project.kpr");
    writeRaw(path, "old");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = atomicWriteFile(path, QByteArray(64 * 1024, 'x'), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"project.kpr"});
}

TEST(TextFile, AtomicWriteIntoMissingFolderFails) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(atomicWriteFile(dir.filePath("no/such/folder/x.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}
