// The files of the database export, as the outside loader reads them.
#include "archive_fixture.h"
#include "archives/databaseexport.h"

#include <QDirIterator>

namespace kordan::test {
namespace {

class Database : public ArchiveFixture {
protected:
    DatabaseExport& db() { return archives->database(); }
    // Lists the SQL folder's files that match a wildcard, sorted by name, so tests can count and
    // read them.
    QStringList sqlFiles(const QString& filter) {
        QStringList out = QDir(program("SQL")).entryList({filter}, QDir::Files, QDir::Name);
        return out;
    }
};

// exportValue accepts ',' or '.' as the decimal mark, ignores spaces and trailing units, and
// prints two decimals. So "1 234,5" gives 1234.50, "-3.456" rounds to -3.46, and "1.5E-7" becomes
// 0.00. Question marks, words, "True" and the eight-digit "12345678" all give NULL.
TEST(DatabaseValues, TextsAreExportedAsNumbersOrNull) {
    const struct {
        const char *text, *exported;
    } cases[] = {
        {"12,5 А", "12.50"},  {"???", "NULL"},       {"??", "NULL"},      {"2.5E3", "2500.00"},
        {"1.5E-7", "0.00"},   {"12345678", "NULL"},  {"abc", "NULL"},     {"-3.456", "-3.46"},
        {"True", "NULL"},     {"1 234,5", "1234.50"}, {"7", "7.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatabaseExport::exportValue(QString::fromUtf8(c.text)), c.exported) << c.text;
}

// A block in TI.TI$ is written as "TI1min_" plus the block name, then the variable count and the
// time, then name, value and 0 for each variable. The unknown "nope" is exported as NULL. Each
// variable also gets a sootv file holding an UPDATE statement: the quotes in the title are
// doubled, "-" in the name becomes "_", and an unknown name serves as its own title.
TEST_F(Database, ValueBlockAndItsCorrespondenceStatementsWithinTheQuota) {
    addVar(QStringLiteral("I-1"), QStringLiteral("12,5 А"), QStringLiteral("Ток 'фазы'"));
    db().ExportValues(QStringLiteral("blk"), {QStringLiteral("I-1"), QStringLiteral("nope")});
    EXPECT_EQ(text(program("SQL/TI.TI$")), "TI1min_blk|2|06.05.2024 07:08:09|I-1|12.50|0|nope|NULL|0|");
    const QStringList sootv = sqlFiles("sootv*blk.kwt");
    ASSERT_EQ(sootv.size(), 2);
    QStringList statements;
    for (const QString& f : sootv)
        statements << text(program("SQL/") + f);
    statements.sort();
    EXPECT_EQ(statements, (QStringList{"UPDATE TI|SET rusname='nope'|WHERE (NamePS='blk') AND (NameTI = 'nope');|",
                                       "UPDATE TI|SET rusname='Ток ''фазы'''|WHERE (NamePS='blk') AND (NameTI = "
                                       "'I_1');|"}));
    // One variable: three statements in all for the program run.
    db().ExportValues(QStringLiteral("blk"), {QStringLiteral("I-1"), QStringLiteral("nope")});
    // The repeated export adds only one more statement file, making three rather than four, and
    // correspondenceCount agrees.
    EXPECT_EQ(sqlFiles("sootv*.kwt").size(), 3);
    EXPECT_EQ(db().correspondenceCount(), 3);
    db().writeNameCorrespondence(QStringLiteral("tag"), QStringLiteral("x"));
    // Once these three statements exist, writeNameCorrespondence produces no sootven_ru file.
    EXPECT_EQ(sqlFiles("sootven_ru*").size(), 0);
}

// The 2500 elements split into ARR_PART_1, ARR_PART_2 and ARR_PART_3, holding 1000, 1000 and 500
// elements. Each block has 3 header fields and 3 fields per element, M_<index>, value and 0. The
// trailing '|' adds one empty piece, giving 9 + 7500 + 1 pieces.
TEST_F(Database, ArrayOf2500IsThreeBlocksOfAtMost1000) {
    T_arrays& a = ws.vars().array(ws.vars().addArray(QStringLiteral("Arr")));
    a.Arr_Length = 2500;
    for (int i = 1; i <= 2500; ++i)
        a.Arr_Values[size_t(i)] = i / 4.0;
    // The flag on element 2001 makes its exported value NULL, the first value of the third block.
    a.Arr_Flags[2001] = 1;
    db().ExportArray(QStringLiteral("Arr"));
    const QStringList lines = text(program("SQL/TI.TI$")).split(u'|');
    ASSERT_EQ(lines.size(), 3 * 3 + 2500 * 3 + 1);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"ARR_PART_1", "1000", "06.05.2024 07:08:09", "M_1", "0.25", "0"}));
    // The second block starts after the first block's 3 header fields and its 1000 × 3 element
    // fields, at offset 3003. The third starts another 3003 further on.
    const int second = 3 + 3000;
    EXPECT_EQ(lines.mid(second, 6),
              (QStringList{"ARR_PART_2", "1000", "06.05.2024 07:08:09", "M_1001", "250.25", "0"}));
    const int third = second + 3003;
    EXPECT_EQ(lines.mid(third, 6), (QStringList{"ARR_PART_3", "500", "06.05.2024 07:08:09", "M_2001", "NULL", "0"}));
    EXPECT_EQ(lines[lines.size() - 4], "M_2500");
}

// HandOver moves TI.TI$ to TI.TI2 only while TI.TI2 does not exist. The second call therefore
// fails, and blocks b and c both collect in TI.TI$. renameNoReplace refuses an existing target and
// leaves both files untouched.
TEST_F(Database, HandOverNeverReplacesABlockTheLoaderHasNotTaken) {
    addVar(QStringLiteral("P"), QStringLiteral("1"));
    db().ExportValues(QStringLiteral("a"), {QStringLiteral("P")});
    EXPECT_TRUE(db().HandOver());
    db().ExportValues(QStringLiteral("b"), {QStringLiteral("P")});
    EXPECT_FALSE(db().HandOver());
    db().ExportValues(QStringLiteral("c"), {QStringLiteral("P")});
    EXPECT_EQ(text(program("SQL/TI.TI2")), "TI1min_a|1|06.05.2024 07:08:09|P|1.00|0|");
    EXPECT_EQ(text(program("SQL/TI.TI$")),
              "TI1min_b|1|06.05.2024 07:08:09|P|1.00|0|TI1min_c|1|06.05.2024 07:08:09|P|1.00|0|");
    // The loader may create TI.TI2 between the check and the rename.
    writeBytes(dir.filePath("to"), "taken");
    writeBytes(dir.filePath("from"), "mine");
    EXPECT_FALSE(renameNoReplace(dir.filePath("from"), dir.filePath("to")));
    EXPECT_EQ(bytes(dir.filePath("to")), "taken");
    EXPECT_EQ(bytes(dir.filePath("from")), "mine");
}

// Both events fall in the same millisecond and are given the same random seed, yet each gets its
// own .Rg and ts_tek file. In the record, the table is REG_<month>_<year>, CR-LF in the substation
// name becomes two spaces, and each value is followed by its type letter. Only the SQL statements
// double the quote in "Q'1".
TEST_F(Database, EventsOfOneMillisecondGetTheirOwnFiles) {
    for (int i = 0; i < 2; ++i) {
        RandomSource::instance().seed(5); // the same number both times
        db().ExportEvent(QString(), i ? QStringLiteral("Отключение") : QStringLiteral("Включение"),
                         QStringLiteral("Q'1"), QStringLiteral("ПС\r\n1"));
    }
    const QStringList rg = sqlFiles("reg06_05_2024_07_08_09_500*.Rg");
    ASSERT_EQ(rg.size(), 2);
    EXPECT_EQ(sqlFiles("ts_tek*.kwt").size(), 2);
    QStringList records;
    for (const QString& f : rg)
        records << text(program("SQL/") + f);
    records.sort();
    EXPECT_EQ(records[0], "REG_5_2024|7|timereg|07:08:09|s|podst|ПС  1|s|deistv|Включение|s|element|Q'1|s|"
                          "types|2|i|Tip|2|i|DTa|06.05.2024 07:08:09|d|");
    QStringList statements;
    for (const QString& f : sqlFiles("ts_tek*.kwt"))
        statements << text(program("SQL/") + f);
    statements.sort();
    EXPECT_EQ(statements, (QStringList{"UPDATE TS|SET val='Включение'|WHERE (NameEL='Q''1');|",
                                       "UPDATE TS|SET val='Отключение'|WHERE (NameEL='Q''1');|"}));
}

// With TempFilesForDb set, a change of a variable that has a Reg_Name writes one record into the
// table tab_<month>_<year>. Obj_Rus_Name appears as podst, and the switch to 1 is recorded as
// "Включение".
TEST_F(Database, PropagationRecordsSwitchingsOfJournalledVariables) {
    ws.project().TempFilesForDb = true;
    const int i = addVar(QStringLiteral("Q1"), QStringLiteral("0"), QStringLiteral("Выключатель"));
    Tx2& v = ws.vars().perem(i);
    v.Reg_Name = QStringLiteral("tab");
    v.Obj_Rus_Name = QStringLiteral("ПС-1");
    v.Obj_Eng_Name = QStringLiteral("PS1");
    v.Value = QStringLiteral("1");
    ws.ProcessChange(QStringLiteral("Q1"), i, QStringLiteral("1"), QStringLiteral("0"), QString());
    const QStringList rg = sqlFiles("*.Rg");
    ASSERT_EQ(rg.size(), 1);
    EXPECT_EQ(text(program("SQL/") + rg[0]).section(u'|', 0, 9), "tab_5_2024|7|timereg|07:08:09|s|podst|ПС-1|s|deistv|Включение");
}

} // namespace
} // namespace kordan::test
