// Taking script lines apart, the command table and the lint of stored lines.
#include "scripts/scriptline.h"

#include "model/project.h"
#include "scripts/scriptlint.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

// One parse case: the raw line as UTF-8, the command name expected and the arguments expected in
// order. An empty args list means the parse must give no arguments at all.
struct ParseCase {
    const char* line;
    const char* command;
    std::vector<const char*> args;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// Both the name and the whole argument list must match exactly. A kept quote, a kept blank, or an
// extra or missing argument fails the case.
TEST_P(ParseTest, SplitsNameAndArguments) {
    const ParseCase& c = GetParam();
    const ScriptLine p = parseScriptLine(QString::fromUtf8(c.line));
    QStringList expected;
    for (const char* a : c.args)
        expected << QString::fromUtf8(a);
    EXPECT_EQ(p.command, QString::fromUtf8(c.command));
    EXPECT_EQ(p.args, expected);
}

// Traced by the cases below: a blank inside the quotes after a comma is kept, but a blank before a
// comma outside quotes is not. Single quotes delimit like double quotes, and doubled double quotes
// around an argument give its bare text. Commas and parentheses inside quotes stay in the
// argument. A leading quote before the name, leading blanks, a blank before "(" and text after ")"
// are ignored. A missing ")" or closing quote still yields the arguments, and "()" or an empty
// line gives none.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTest,
    ::testing::Values(
        ParseCase{
            "Показать_сообщение(\"Всегда\",\"Нет данных\")", "Показать_сообщение", {"Всегда", "Нет данных"}},
        // a blank after the comma belongs to the next argument
        ParseCase{"Показать_сообщение(\"Всегда\", \"Нет данных\")",
                  "Показать_сообщение",
                  {"Всегда", " Нет данных"}},
        ParseCase{"Показать_сообщение \"Всегда\"", "Показать_сообщение", {}},
        ParseCase{"Показать_сообщение('Всегда','Нет')", "Показать_сообщение", {"Всегда", "Нет"}},
        // apostrophes inside a double-quoted argument are plain characters
        ParseCase{"Изменить_текст(\"Всегда\",\"it's\",\"x\")", "Изменить_текст", {"Всегда", "it's", "x"}},
        ParseCase{"Goto(\"\"Всегда\"\",\"\"x\"\")", "Goto", {"Всегда", "x"}},
        ParseCase{"Записать_значения(\"Всегда\",\"f.txt\",\"a,b\",\"(c)\")",
                  "Записать_значения",
                  {"Всегда", "f.txt", "a,b", "(c)"}},
        ParseCase{"\"Goto(\"Value>50\")", "Goto", {"Value>50"}},
        ParseCase{"   Goto (\"Всегда\")  tail", "Goto", {"Всегда"}},
        ParseCase{"Масштаб(abc)", "Масштаб", {"abc"}},
        ParseCase{"Масштаб(\"Всегда\",\"150\"", "Масштаб", {"Всегда", "150"}},
        ParseCase{"Масштаб(\"Всегда\" ,\"150\")", "Масштаб", {"Всегда", "150"}},
        ParseCase{"Масштаб(\"Всегда\",\"150)", "Масштаб", {"Всегда", "150"}}, ParseCase{"", "", {}},
        ParseCase{"Fullscreen()", "Fullscreen", {}}));

// Lookup is exact and case-sensitive: the lower-case first letter gives None. Differently spelled
// names each resolve to their command, and minArgs is kept per command (4 and 5 here). The table
// holds 49 names.
TEST(CommandTable, ExactNamesAliasesAndMinimumCounts) {
    EXPECT_EQ(lookupCommand(u"Таблицу_в_ExcelQ").command, ScriptCommand::GridToExcel);
    EXPECT_EQ(lookupCommand(u"Archive_File_csv").command, ScriptCommand::FreeArchive);
    EXPECT_EQ(lookupCommand(u"показать_сообщение").command, ScriptCommand::None);
    EXPECT_EQ(lookupCommand(u"SetNewIntProp").minArgs, 4);
    EXPECT_EQ(lookupCommand(u"Таблицу_в_Excel_медленно").minArgs, 5);
    EXPECT_EQ(commandNames().size(), 49);
}

// keywordList is its own list, not the command table. It has 54 entries in a fixed order, holds
// "Всегда" twice, and lacks six names that lookupCommand still resolves.
TEST(KeywordList, KeepsOrderAndDuplicatesAndLeavesOutSixCommands) {
    const QStringList& k = keywordList();
    EXPECT_EQ(k.size(), 54);
    EXPECT_EQ(k.first(), "Показать_сообщение");
    EXPECT_EQ(k.last(), "Goto");
    EXPECT_EQ(k.count("Всегда"), 2);
    // Each name is checked both ways, so presence in the keyword list cannot be used to decide
    // whether a command exists.
    for (const char* missing : {"Save_csv", "Arch_Array_To_DB", "Таблицу_в_Excel2",
                                "Записать_в_массив_случайные_данные", "Report_To_Excel", "Array_To_Table"}) {
        EXPECT_FALSE(k.contains(QString::fromUtf8(missing))) << missing;
        EXPECT_NE(lookupCommand(QString::fromUtf8(missing)).command, ScriptCommand::None) << missing;
    }
}

// An empty result means the line can run. A blank line or a line starting with "//" also passes.
// Otherwise the text names the fault: an unknown name (case matters), no "(" after the name, or
// fewer arguments than minArgs, given as "needs N arguments, has M".
TEST(ScriptLint, NamesLinesThatCanNeverRun) {
    EXPECT_EQ(scriptLineProblem(u"Показать_сообщение(\"Всегда\",\"x\")"), "");
    EXPECT_EQ(scriptLineProblem(u"  "), "");
    EXPECT_EQ(scriptLineProblem(u"// заметка"), "");
    EXPECT_EQ(scriptLineProblem(u"Показать_Сообщение(\"Всегда\",\"x\")"),
              "unknown command \"Показать_Сообщение\"");
    EXPECT_EQ(scriptLineProblem(u"Показать_сообщение \"Всегда\""), "no \"(\" after Показать_сообщение");
    EXPECT_EQ(scriptLineProblem(u"SetNewIntProp(\"Всегда\",\"A\",\"Left\")"),
              "SetNewIntProp needs 4 arguments, has 3");
}

} // namespace

namespace {

// Each fault is reported as "<source> line N: problem: line text", with N counted from 1. The
// expected list has the variable first, then the timer, then the scheme object. The blank start-up
// script adds nothing.
TEST(ScriptLint, NamesEverySourceAndLineOfAProject) {
    Project p;
    Tx2 v;
    v.Perem = QStringLiteral("Ток");
    v.Script = QStringLiteral("\"Goto(\"\"Всегда\"\")\",Goto");
    p.vars.append(v);
    TNamesTimers t;
    t.Name = QStringLiteral("T1");
    t.Script = QStringLiteral("\" \",\"Fullscreen(\"\"Всегда\"\")\",\"Масштаб(\"\"Всегда\"\")\"");
    p.Timers.push_back(t);
    p.StartupScript = QStringLiteral("\" \"");
    auto s = std::make_unique<Scheme>();
    s->name = QStringLiteral("Схема");
    SchemeObject o(QStringLiteral("TButton"), QStringLiteral("Bt1"));
    o.setScriptLines({QStringLiteral("Goto(\"Всегда\")"), QStringLiteral("goto(\"Всегда\")")});
    s->addObject(o);
    addProjectScheme(p, std::move(s));
    EXPECT_EQ(scriptProblems(p),
              (QStringList{"variable Ток line 2: no \"(\" after Goto: Goto",
                           "timer T1 line 3: Масштаб needs 2 arguments, has 1: Масштаб(\"Всегда\")",
                           "object Bt1 of Схема line 2: unknown command \"goto\": goto(\"Всегда\")"}));
}

} // namespace
