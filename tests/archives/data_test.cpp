// The Data archives written by scripts and the recording timer, and reading
// them back.
#include "archive_fixture.h"
#include "archives/dataarchives.h"
#include "common/datetime.h"

namespace kordan::test {
namespace {

// Each test starts with four variables. I1 carries a third argument, "Ток", which the day-folder
// and recording files use as its column title. U1 and Q1 hold question-mark texts, and S1 holds a
// value in exponent notation.
class Data : public ArchiveFixture {
protected:
    DataArchives& d() { return archives->data(); }
    void SetUp() override {
        ArchiveFixture::SetUp();
        addVar(QStringLiteral("I1"), QStringLiteral("12.5"), QStringLiteral("Ток"));
        addVar(QStringLiteral("U1"), QStringLiteral("???"));
        addVar(QStringLiteral("S1"), QStringLiteral("1.5E-7"));
        addVar(QStringLiteral("Q1"), QStringLiteral("??"));
    }
};

// Only the first append to the day's file writes the quoted header, so the second append adds a
// row alone. The name "x" is not a variable, so it gives an empty field. The expected rows show
// that the format "hh:nn" gives 07:08, while after the change to "hh" the row reads 07:08:09.
TEST_F(Data, DayFolderArchiveHasItsHeaderOnceAndTheRecordingTimeFormat) {
    ws.project().Archive.TimeFormat = QStringLiteral("hh:nn");
    d().appendDayFolderArchive(QStringLiteral("arch"), {QStringLiteral("I1"), QStringLiteral("U1"), QStringLiteral("x")});
    ws.project().Archive.TimeFormat = QStringLiteral("hh");
    d().appendDayFolderArchive(QStringLiteral("arch"), {QStringLiteral("I1")});
    flush();
    EXPECT_EQ(text(program("Data/2024/май/06/arch.txt")),
              "\"Ток\",\"U1\",\"x\",|07:08;12.5;???;;|07:08:09;12.5;|");
}

// A free archive given a full path appends after the file's existing content. A bare name goes
// under the Data folder. The dated archive's file name begins with the day, and a CSV snapshot
// separates fields with ';'.
TEST_F(Data, FreeDatedAndCsvFiles) {
    const QString given = dir.filePath("given.txt");
    writeBytes(given, "old\r\n");
    // The non-variable "текст" is written as it stands here, while in the dated archive the
    // unknown "x" leaves an empty field.
    d().appendFreeArchive(given, {QStringLiteral("I1"), QStringLiteral("текст")});
    d().appendFreeArchive(QStringLiteral("free.csv"), {QStringLiteral("I1")});
    d().appendDatedArchive(QStringLiteral("arch"), {QStringLiteral("I1"), QStringLiteral("x")});
    d().appendCsvSnapshot(QStringLiteral("snap"),
                          {QStringLiteral("I1"), QStringLiteral("S1"), QStringLiteral("Q1"), QStringLiteral("t")});
    d().appendCsvSnapshot(QStringLiteral("snap"), {QStringLiteral("U1"), QStringLiteral("I1")});
    flush();
    EXPECT_EQ(text(given), "old|7:08:09;12.5;текст;|");
    EXPECT_EQ(text(program("Data/free.csv")), "\"I1\",|7:08:09;12.5;|");
    EXPECT_EQ(text(program("Data/06-май-2024arch.txt")), "\"I1\",\"x\",|7:08:09;12.5;;|");
    // The second snapshot starts with "???": no line at all.
    EXPECT_EQ(text(program("Data/snap.csv")), "\"I1\";\"S1\";\"Q1\";\"t\";|12.5;0;-;t;|");
}

// Names containing ".." with either slash, or a folder separator, are refused one by one, and each
// refusal is logged. The Data folder is never even created.
TEST_F(Data, UnsafeArchiveNamesAreRefused) {
    d().appendDayFolderArchive(QStringLiteral("../../x"), {QStringLiteral("I1")});
    d().appendCsvSnapshot(QStringLiteral("..\\x"), {QStringLiteral("I1")});
    d().appendJournalLine(QStringLiteral("a/b"), QStringLiteral("line"));
    flush();
    EXPECT_FALSE(QFileInfo::exists(program("Data")));
    EXPECT_EQ(log.filter("name would leave its folder").size(), 3);
}

TEST(ArchiveReadBack, ChartTakesTitlesLabelsAndNumbersWithEitherSeparator) {
    const ArchiveChart c = readArchiveChart({QStringLiteral("\"Ток\",\"U\","), QStringLiteral("07:00;1.5;2,25;"),
                                             QStringLiteral("07:01;???;-3;")});
    EXPECT_EQ(c.titles, (QStringList{"Ток", "U"}));
    EXPECT_EQ(c.lastSeries, 1);
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[0].label, "07:00");
    EXPECT_EQ(c.rows[0].values, (std::vector<double>{1.5, 2.25}));
    EXPECT_EQ(c.rows[1].values, (std::vector<double>{0, -3}));
}

// The header line goes to row 0 shifted right by one, so cell (0,0) stays empty. This gives 2 rows
// and 1 label column plus 2 value columns.
TEST(ArchiveReadBack, GridPutsTitlesInRowZeroFromColumnOne) {
    const ArchiveGrid g = readArchiveGrid({QStringLiteral("\"A\",\"B\","), QStringLiteral("07:00;1;2;")});
    EXPECT_EQ(g.rows, 2);
    EXPECT_EQ(g.columns, 3);
    EXPECT_EQ(g.cells[0], (std::vector<QString>{"", "A", "B"}));
    EXPECT_EQ(g.cells[1], (std::vector<QString>{"07:00", "1", "2"}));
}

// prefixRecordingList puts "1" and the recording file name before the variable list. Each tick
// writes a row to the day-folder file, but the process file gets a line only when a value has
// changed. Element E1's state 1 is written as "1", and fields are separated by two spaces.
TEST_F(Data, RecordingTickWritesTheListAndTheProcessRecordingOfTheActiveScheme) {
    ws.project().Archive.List = {QStringLiteral("I1"), QStringLiteral("U1")};
    ws.project().Archive.FileName = QStringLiteral("rec");
    d().prefixRecordingList();
    EXPECT_EQ(ws.project().Archive.List, (QStringList{"1", "rec", "I1", "U1"}));
    Scheme s;
    s.recording.fileMode = 2;
    s.recording.fileName = dir.filePath("process.txt");
    s.recording.fileVariables = {QStringLiteral("S1"), QStringLiteral("I1"), QStringLiteral("E1")};
    DrawnElement e;
    e.name = QStringLiteral("E1");
    e.state = 1;
    s.elements.push_back(e);
    // The lambda returns the address of the local scheme, so s must outlive every recordingTick
    // call below.
    d().activeScheme = [&s] { return &s; };
    d().recordingTick();
    d().recordingTick(); // nothing changed: no process line
    // With I1 changed to 13, the third tick writes both a recording row and a process line.
    ws.vars().perem(ws.vars().FindPerem(QStringLiteral("I1"))).Value = QStringLiteral("13");
    d().recordingTick();
    flush();
    EXPECT_EQ(text(program("Data/2024/май/06/rec.txt")),
              "\"Ток\",\"U1\",|07:08:09;12.5;???;|07:08:09;12.5;???;|07:08:09;13;???;|");
    EXPECT_EQ(text(dir.filePath("process.txt")), "07:08:09  12.5  1.5E-7  1  |07:08:09  13  1.5E-7  1  |");
}

} // namespace
} // namespace kordan::test
