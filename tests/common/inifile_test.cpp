/*
 * Checks IniFile on hand-written line lists and on real files. Section and key names match without
 * regard to case, including Cyrillic. Only the first section of a name and the first line of a key
 * are read, and values are trimmed and lose one matching pair of quotes. Writes replace a key's
 * line in place, add new keys to their section and add new sections at the end, leaving every
 * other line untouched. Files are decoded from cp1251 and saved with CRLF endings; a missing file
 * loads as empty, while a folder fails with a reason.
 */
#include "common/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty expectation.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds an IniFile from lines alone, so parsing is tested apart from file reading and encoding.
IniFile iniOf(const QStringList& lines) {
    IniFile ini;
    ini.setLines(lines);
    return ini;
}

} // namespace

TEST(IniFile, ReadsWithWindowsRules) {
    const IniFile ini = iniOf({
        "; machine settings",
        "stray=before any section",
        "[Autorun]",
        "  Load =  C:\\proj\\a.kpr  ",
        "load=second wins never",
        "Quoted=\"  spaced  \"",
        "Single='x'",
        "Half=\"x",
        "Empty=",
        "no equals sign here",
        ";Avtozapusk=1",
        "[ opc ]",
        "OPCUpdateRate=$3E8",
        "Bad=12x",
        "Flag=2",
        "[Autorun]",
        "Late=from a second section",
        QString::fromUtf8("[Раздел]"),
        QString::fromUtf8("Ключ=значение"),
    });
    // Both names ignore case and the blanks around them; the later "load" line is never read.
    EXPECT_EQ(ini.readString(u"AUTORUN", u"load"), "C:\\proj\\a.kpr");
    // Quotes are removed after trimming, so the blanks inside them survive.
    EXPECT_EQ(ini.readString(u"Autorun", u"Quoted"), "  spaced  ");
    EXPECT_EQ(ini.readString(u"Autorun", u"Single"), "x");
    // A lone quote with no partner stays part of the value.
    EXPECT_EQ(ini.readString(u"Autorun", u"Half"), "\"x");
    // A key that is present with an empty value gives the empty text, not the default.
    EXPECT_EQ(ini.readString(u"Autorun", u"Empty", "def"), "");
    // A line starting with ";" is a comment even when it looks like a key.
    EXPECT_EQ(ini.readString(u"Autorun", u"Avtozapusk", "def"), "def");
    EXPECT_EQ(ini.readString(u"Autorun", u"Late", "def"), "def"); // the first section of a name is the one
    // Keys above the first header belong to no section.
    EXPECT_EQ(ini.readString(u"Autorun", u"stray", "def"), "def");
    EXPECT_EQ(ini.readString(u"Missing", u"Load", "def"), "def");
    EXPECT_EQ(ini.readString(QString::fromUtf8("раздел"), QString::fromUtf8("КЛЮЧ")),
              QString::fromUtf8("значение"));
    // "[ opc ]" matches "OPC" once trimmed, and "$" marks hex: 3*256 + 14*16 + 8 = 1000.
    EXPECT_EQ(ini.readInteger(u"OPC", u"OPCUpdateRate", 5), 1000);
    // Trailing characters make the whole value invalid, so the default is returned.
    EXPECT_EQ(ini.readInteger(u"OPC", u"Bad", 5), 5);
    EXPECT_EQ(ini.readInteger(u"Autorun", u"Empty", 5), 5);
    EXPECT_TRUE(ini.readBool(u"OPC", u"Flag", false));
    // An unparseable value yields whichever default is passed, so both outcomes are checked.
    EXPECT_TRUE(ini.readBool(u"OPC", u"Bad", true));
    EXPECT_FALSE(ini.readBool(u"OPC", u"Bad", false));
    // Keys come in file order with their stored spelling; comments, lines without "=" and the
    // later Autorun section add nothing.
    EXPECT_EQ(ini.keys(u"autorun"), (QStringList{"Load", "Quoted", "Single", "Half", "Empty"}));
}

TEST(IniFile, RewriteKeepsEveryOtherLine) {
    IniFile ini = iniOf({
        "; comment on top",
        "[OPC]",
        "DataCallback=1",
        "; note about the rate",
        "odd line",
        "",
        "[DB]",
        "Unknown=keep me",
    });
    ini.writeBool(u"opc", u"datacallback", false);   // existing: replaced in place, its spelling kept
    ini.writeInteger(u"OPC", u"OPCUpdateRate", 250); // new key: after the last line of its section
    ini.writeString(u"Autorun", u"Load", u"a.kpr");  // new section: at the end
    // Each of the two line-break characters becomes one blank, so the value cannot split the line.
    ini.writeString(u"DB", u"Note", u"two\r\nlines");
    // The new key goes before the blank line that closes [OPC], and a blank line is added before
    // the new section.
    EXPECT_EQ(ini.lines(), (QStringList{
                               "; comment on top",
                               "[OPC]",
                               "DataCallback=0",
                               "; note about the rate",
                               "odd line",
                               "OPCUpdateRate=250",
                               "",
                               "[DB]",
                               "Unknown=keep me",
                               "Note=two  lines",
                               "",
                               "[Autorun]",
                               "Load=a.kpr",
                           }));
    // A value written in memory can be read back at once, before any save.
    EXPECT_EQ(ini.readInteger(u"OPC", u"OPCUpdateRate", 0), 250);
}

TEST(IniFile, FileRoundTripInCp1251) {
    QTemporaryDir dir;
    const QString path = dir.filePath("load.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The lines mix CRLF with a bare LF, and the last line has no line break.
        f.write("[Autorun]\r\nLoad=\xCF\xF0\xEE\xE5\xEA\xF2.kpr\r\n; kept\nX=1");
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readString(u"Autorun", u"Load"), QString::fromUtf8("Проект.kpr"));
    ini.writeBool(u"Autorun", u"Avtozapusk", true);
    QString error;
    ASSERT_TRUE(ini.save(&error)) << error.toStdString();
    // Saving writes every line with CRLF, even those read with LF, ends the file with CRLF, and
    // stores true as 1.
    EXPECT_EQ(readAll(path), QByteArray("[Autorun]\r\nLoad=\xCF\xF0\xEE\xE5\xEA\xF2.kpr\r\n; kept\r\nX=1\r\n"
                                        "Avtozapusk=1\r\n"));
}

TEST(IniFile, MissingFileReadsAsEmptyAndCanBeCreated) {
    QTemporaryDir dir;
    const QString path = dir.filePath("new.ini");
    IniFile ini;
    // A missing file loads successfully and leaves no lines.
    EXPECT_TRUE(ini.load(path));
    EXPECT_TRUE(ini.lines().isEmpty());
    EXPECT_EQ(ini.readInteger(u"A", u"B", 7), 7);
    ini.writeInteger(u"A", u"B", 8);
    ASSERT_TRUE(ini.save());
    // The first save creates the file, holding only the new section and key.
    EXPECT_EQ(readAll(path), QByteArray("[A]\r\nB=8\r\n"));
}

TEST(IniFile, UnreadableFileIsAnError) {
    QTemporaryDir dir;
    IniFile ini;
    QString error;
    EXPECT_FALSE(ini.load(dir.path(), &error)); // a folder, not a file
    // A failed load must also fill in a reason.
    EXPECT_FALSE(error.isEmpty());
}
