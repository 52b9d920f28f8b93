/*
 * Tests reading and writing the load settings INI file, and the choice of the program's data
 * folder. The read tests check three things: a missing, malformed or non-file path yields the
 * values that expectDefaults lists, every key is picked up, and an out-of-range update rate falls
 * back to 500. The write test reads a file, changes some fields, writes it back, and checks that
 * foreign lines survive and the new values read back. The folder tests call resolveProgramFolder
 * with an explicit, an environment and an executable folder, and use ScopedEnv to steer the user
 * data fallback.
 */
#include "model/settings.h"

#include "common/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace kordan;

namespace {

// Writes the bytes unchanged, so tests can plant CR-LF endings, NUL bytes or non-UTF-8 text; a
// failed ASSERT here ends only this helper, not the calling test.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a later content check fails instead of
// crashing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The values that any missing, broken or freshly written file must read back as; the broken-file,
// write and fresh-file checks all share this list.
void expectDefaults(const LoadIniSettings& s) {
    EXPECT_EQ(s.Load, QString());
    EXPECT_FALSE(s.Avtozapusk);
    EXPECT_FALSE(s.AdviceCallback);
    EXPECT_TRUE(s.DataCallback);
    EXPECT_FALSE(s.ReadSynchronously);
    EXPECT_EQ(s.OPCUpdateRate, 500);
    EXPECT_FALSE(s.RashirenLog);
    EXPECT_FALSE(s.CanArch);
    EXPECT_EQ(s.locale.decimalSeparator, u',');
    EXPECT_EQ(s.locale.shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(s.locale.longTimeFormat, "H:mm:ss");
    EXPECT_EQ(s.locale.monthNames.value(0), QString::fromUtf8("январь"));
}

} // namespace

TEST(LoadIni, MissingOrBrokenFileGivesDefaults) {
    QTemporaryDir dir;
    expectDefaults(LoadIniSettings::read(dir.filePath("load.ini")));
    expectDefaults(LoadIniSettings::read(dir.path())); // a folder in its place

    const QString broken = dir.filePath("broken.ini");
    // The junk starts with a NUL and a 0xFF byte and has an unclosed section header, a key with no
    // name, a line with no "=", a non-numeric rate, an empty DataCallback and a key on the
    // header's own line; none of it may move a default.
    const char junk[] = "\x00\xFF[Autorun\r\n=1\r\nLoad\r\n[OPC]\r\nOPCUpdateRate=fast\r\nDataCallback=\r\n"
                        "[DB]CanArch=1\r\n";
    // sizeof junk - 1 drops only the terminating NUL and keeps the leading one, which a C-string
    // constructor would have cut the data at.
    writeRaw(broken, QByteArray(junk, sizeof junk - 1));
    expectDefaults(LoadIniSettings::read(broken));
}

TEST(LoadIni, ReadsEveryKey) {
    QTemporaryDir dir;
    const QString path = dir.filePath("load.ini");
    writeRaw(path,
             "[Autorun]\r\nLoad=proj\\a.kpr\r\nAvtozapusk=1\r\n"
             "[OPC]\r\nAdviceCallback=1\r\nDataCallback=0\r\nReadSynchronously=1\r\nOPCUpdateRate=1000\r\n"
             "RashirenLog=1\r\n[DB]\r\nCanArch=1\r\n"
             "[Locale]\r\nDecimalSeparator=.\r\nShortDateFormat=yyyy-mm-dd\r\n"
             "MonthNames=Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec\r\nShortMonthNames=a,b\r\n");
    const LoadIniSettings s = LoadIniSettings::read(path);
    EXPECT_EQ(s.Load, "proj\\a.kpr");
    EXPECT_TRUE(s.Avtozapusk);
    EXPECT_TRUE(s.AdviceCallback);
    EXPECT_FALSE(s.DataCallback);
    EXPECT_TRUE(s.ReadSynchronously);
    EXPECT_EQ(s.OPCUpdateRate, 1000);
    EXPECT_TRUE(s.RashirenLog);
    EXPECT_TRUE(s.CanArch);
    EXPECT_EQ(s.locale.decimalSeparator, u'.');
    EXPECT_EQ(s.locale.shortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(s.locale.monthNames.value(11), "Dec");
    EXPECT_EQ(s.locale.shortMonthNames.value(0), QString::fromUtf8("янв")); // not 12 names: default kept
    EXPECT_EQ(s.locale.longTimeFormat, "H:mm:ss");
}

// Rates from 100 up to 600000 inclusive are kept; 99, 600001, negative, zero and non-numeric text
// all give 500.
TEST(LoadIni, UpdateRateOutsideItsRangeIsTheDefault) {
    struct Case {
        const char* text;
        int rate;
    } cases[] = {{"100", 100}, {"600000", 600000}, {"99", 500},  {"600001", 500},
                 {"-5", 500},  {"0", 500},         {"abc", 500}, {"250", 250}};
    for (const auto& c : cases) {
        IniFile ini;
        // Builds the INI in memory with setLines, so this covers the read overload that takes an
        // IniFile rather than a path.
        ini.setLines({"[OPC]", QString("OPCUpdateRate=") + c.text});
        EXPECT_EQ(LoadIniSettings::read(ini).OPCUpdateRate, c.rate) << c.text;
    }
}

TEST(LoadIni, WriteKeepsUnknownLinesAndReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("load.ini");
    // The comment line and the [Ports] section mean nothing to the settings and must survive the
    // write; [Locale] holds only DecimalSeparator.
    writeRaw(path, "; machine 7\r\n[Autorun]\r\nLoad=old.kpr\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\n"
                   "[Locale]\r\nDecimalSeparator=.\r\n");
    LoadIniSettings s = LoadIniSettings::read(path);
    s.Load = QString::fromUtf8("Подстанция.kpr");
    s.Avtozapusk = true;
    s.OPCUpdateRate = 2000;
    s.DataCallback = false;
    QString error;
    ASSERT_TRUE(s.write(path, &error)) << error.toStdString();

    IniFile ini(path);
    EXPECT_EQ(ini.lines().value(0), "; machine 7");
    EXPECT_EQ(ini.readString(u"Ports", u"COM3"), "/dev/ttyUSB0");
    // Writing must not add locale keys that the file lacked, so the section still has its single
    // key.
    EXPECT_EQ(ini.keys(u"Locale"), QStringList{"DecimalSeparator"});
    const LoadIniSettings back = LoadIniSettings::read(path);
    EXPECT_EQ(back.Load, s.Load);
    EXPECT_TRUE(back.Avtozapusk);
    EXPECT_EQ(back.OPCUpdateRate, 2000);
    EXPECT_FALSE(back.DataCallback);
    EXPECT_EQ(back.locale.decimalSeparator, u'.');
    // The check is against the written bytes rather than a decoded QString, so the file's text
    // encoding and the CR-LF line ending are part of what is tested.
    EXPECT_TRUE(readAll(path).contains("Load=\xCF\xEE\xE4\xF1\xF2\xE0\xED\xF6\xE8\xFF.kpr\r\n"));

    // A new file gets all three sections.
    const QString fresh = dir.filePath("fresh.ini");
    ASSERT_TRUE(LoadIniSettings().write(fresh));
    expectDefaults(LoadIniSettings::read(fresh));
    // A new file's [OPC] section gets the five keys that ReadsEveryKey sets there.
    EXPECT_EQ(IniFile(fresh).keys(u"OPC").size(), 5);
}

TEST(ProgramFolder, ExplicitFolderWinsThenWritableExecutableFolder) {
    QTemporaryDir dir;
    const QString exe = dir.filePath("bin");
    QDir().mkpath(exe);

    // An explicit folder wins over the other two, is created when missing, and comes back as a
    // cleaned path.
    ProgramFolder f = resolveProgramFolder(dir.filePath("home"), dir.filePath("env"), exe);
    EXPECT_EQ(f.path, QDir::cleanPath(dir.filePath("home")));
    EXPECT_TRUE(f.error.isEmpty());
    EXPECT_TRUE(QFileInfo(f.path).isDir()); // created

    // With no explicit folder the environment folder is used, and cleanPath drops its trailing
    // slash.
    f = resolveProgramFolder(QString(), dir.filePath("env/sub/"), exe);
    EXPECT_EQ(f.path, QDir::cleanPath(dir.filePath("env/sub")));

    f = resolveProgramFolder(QString(), QString(), exe);
    EXPECT_EQ(f.path, QDir::cleanPath(exe));

    // A folder that cannot be made is reported.
    const QString file = dir.filePath("plainfile");
    writeRaw(file, "x");
    // A path below a regular file cannot be created, so the result carries an error naming the
    // cleaned path.
    f = resolveProgramFolder(file + "/sub", QString(), exe);
    EXPECT_EQ(f.error,
              QString::fromUtf8("Не удалось создать папку программы ") + QDir::cleanPath(file + "/sub"));
}

// Sets an environment variable for one scope and puts the old value back,
// also when an assertion leaves the test early.
class ScopedEnv {
public:
    // The old state is taken before qputenv overwrites it, so the destructor can restore it.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        // A variable that was not set is unset again, because putting back an empty value would
        // leave it set.
        if (wasSet_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    // Copying is blocked, since a copy would restore the variable a second time.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; string literals are passed
    // here.
    const char* name_;
    bool wasSet_;
    QByteArray old_;
};

TEST(ProgramFolder, UnwritableExecutableFolderFallsBackToUserData) {
    QTemporaryDir dir;
    const QString dataHome = dir.filePath("data");
    const QString expected = QDir::cleanPath(dataHome + "/kordan");
    // Pointing XDG_DATA_HOME into the temporary folder makes the fallback land there, not in the
    // real user's data.
    const ScopedEnv xdg("XDG_DATA_HOME", dataHome.toLocal8Bit());
    writeRaw(dir.filePath("plainfile"), "x");
    // A folder that is not there (the program started from a vanished place),
    // a regular file, or a path through one: no folder the program can write
    // to, for root as much as for anyone.
    for (const char* exe : {"gone", "plainfile", "plainfile/bin"}) {
        const ProgramFolder f = resolveProgramFolder(QString(), QString(), dir.filePath(exe));
        EXPECT_EQ(f.path, expected) << exe;
        EXPECT_EQ(f.error, QString()) << exe;
    }
    EXPECT_TRUE(QFileInfo(expected).isDir());

    // Folder permissions bind everyone but root.
    if (geteuid() != 0) {
        const QString exe = dir.filePath("bin");
        QDir().mkpath(exe);
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
        const ProgramFolder readOnly = resolveProgramFolder(QString(), QString(), exe);
        // Write permission is given back before the check, so QTemporaryDir can still delete the
        // folder if the expectation fails.
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(readOnly.path, expected);
    }
}
