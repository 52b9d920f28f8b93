// What an engineer types or brings along: an empty variable name is refused,
// an import says which lines it left out and why, and an ini file that came
// with the project is found beside it.
#include "common/textfile.h"
#include "engine_recorder.h"
#include "host/workstation.h"
#include "model/variableio.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// An empty name must be refused before anything changes: the stored name, the lookup by name and
// the onRename callback all stay as they were. A valid rename afterwards fires the callback
// exactly once, as "from->to".
TEST(VariableRename, EmptyNameIsRefusedAndNothingChanges) {
    VariableTable t;
    Tx2 v;
    v.Perem = "Q1";
    const int i = t.append(v);
    QStringList renames;
    t.onRename = [&](const QString& from, const QString& to) { renames << from + "->" + to; };
    EXPECT_FALSE(t.rename(i, QString()));
    EXPECT_EQ(t.perem(i).Perem, "Q1");
    EXPECT_EQ(t.FindPerem(u"Q1"), i);
    EXPECT_TRUE(renames.isEmpty());
    EXPECT_TRUE(t.rename(i, "Q2"));
    EXPECT_EQ(renames, QStringList{"Q1->Q2"});
}

TEST(VariableImport, ReportNamesEverySkippedLineAndWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tags.csv");
    ASSERT_TRUE(writeTextLines(path, {"Perem;AppName;TopicName;ItemName;slot;", "A;a;b;c;1;", "B;a;b;c;",
                                      "D;a;b", "; a comment", "A;x;y;z;7;", "C;a;b;c;abc;"}));
    VariableTable t;
    const ImportResult r = ImportVariables(t, path, false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.skipped, 3);
    EXPECT_EQ(r.skippedLines, (QStringList{QString::fromUtf8("строка 3: полей 4, нужно не меньше 5"),
                                           QString::fromUtf8("строка 4: полей 3, нужно не меньше 5"),
                                           QString::fromUtf8("строка 6: переменная A уже есть")}));
    EXPECT_EQ(importReport(r),
              QString::fromUtf8("Импорт переменных: добавлено 2, обновлено 0, пропущено строк 3.\n"
                                "строка 3: полей 4, нужно не меньше 5\n"
                                "строка 4: полей 3, нужно не меньше 5\n"
                                "строка 6: переменная A уже есть"));
}

// Runs three start/stop cycles against one variable while moving the ini file around, and checks
// both the value read and the log line that names the path used.
TEST(IniVariables, ProgramFolderFirstThenBesideTheProjectAndTheLogSaysWhich) {
    // Run mode starts timers, and timers need an application object.
    kordan::test::ensureApp();
    QTemporaryDir program, project;
    ASSERT_TRUE(writeTextLines(project.filePath("demo.ini"), {"[Q1]", "State=1"}));
    Workstation ws;
    QStringList logged;
    ws.setLog([&](const QString& l) { logged << l; });
    ws.settings().programFolder = program.path();
    // The project file itself is never written; only its folder is used, to look for the ini
    // beside it.
    ws.project().fileName = project.filePath("demo.kpr");
    Tx2 v;
    v.Perem = "Q1";
    // The file holds "[Q1]" with "State=1", and the variable reads "1", so AppName names the file,
    // TopicName the section and ItemName the key.
    v.slot = Slot_IniFile;
    v.AppName = "demo.ini";
    v.TopicName = "Q1";
    v.ItemName = "State";
    const int i = ws.vars().append(v);

    ws.startRunMode();
    EXPECT_EQ(ws.vars().perem(i).Value, "1");
    EXPECT_TRUE(logged.contains("ini: reading " + project.filePath("demo.ini")))
        << qPrintable(logged.join("\n"));
    // Each run is ended before the next startRunMode, which reads the ini again and so sees the
    // file that was just moved.
    ws.returnToEditMode();

    // One in the program folder wins.
    ASSERT_TRUE(writeTextLines(program.filePath("demo.ini"), {"[Q1]", "State=0"}));
    logged.clear();
    ws.startRunMode();
    EXPECT_EQ(ws.vars().perem(i).Value, "0");
    // The log names the program-folder path, which shows that folder is searched before the
    // project's.
    EXPECT_TRUE(logged.contains("ini: reading " + program.filePath("demo.ini")));
    ws.returnToEditMode();

    // Neither: the variable shows "???" and the log says where it looked.
    QFile::remove(program.filePath("demo.ini"));
    QFile::remove(project.filePath("demo.ini"));
    logged.clear();
    ws.startRunMode();
    EXPECT_EQ(ws.vars().perem(i).Value, "???");
    EXPECT_TRUE(
        logged.contains("ini: " + program.filePath("demo.ini") + " not found, its variables get ???"));
    ws.returnToEditMode();
}

} // namespace
