// The process recording of a scheme into its workbook: the opening texts,
// the heading, rows at every tick or on change, the side file and its
// workbook, a full sheet, failures and a recording left by a crash.
#include "archives/excel/excelsettings.h"
#include "archives/excel/workbookfiles.h"
#include "excel_fixture.h"

namespace kordan::test {
namespace {

// A fixture with one scheme that has three variables and a drawn element also named "Q". The
// recording lists Q and A, so the heading shows the listed variables in table order and then the
// element.
class Recording : public ExcelFixture {
protected:
    Scheme* s = nullptr;

    // "1,5" and "True" come back as text cells ("t:"), while the element's state comes back as a
    // number cell ("n:1").
    void SetUp() override {
        ExcelFixture::SetUp();
        s = &addScheme(QStringLiteral("Подстанция"));
        addVar(QStringLiteral("A"), QStringLiteral("1,5"));
        addVar(QStringLiteral("B"), QStringLiteral("x"));
        addVar(QStringLiteral("Q"), QStringLiteral("True"));
        DrawnElement e;
        e.name = QStringLiteral("Q");
        e.state = 1;
        s->elements.push_back(e);
        s->recording.excelVariables = {QStringLiteral("Q"), QStringLiteral("A")};
    }
    // Each tick records at the fake clock's time and then moves the clock on one second. This is
    // why consecutive rows are stamped 07:08:09, 07:08:10 and so on.
    void tick() {
        excel->recordingTick();
        clock->advanceMs(1000);
    }
    // The rows below the heading: "time|value|...", numbers marked "n:".
    static QStringList rows(const ReadWorkbook& b) {
        QStringList out;
        // Rows 1 to 3 hold the opening texts and the heading, so data starts at row 4. The loop
        // stops at the first row with an empty first cell. Only four columns are read, so an empty
        // cell shows as "-".
        for (int r = 4; b.at(r, 1); ++r) {
            QStringList line;
            for (int c = 1; c <= 4; ++c)
                line << cell(b, r, c);
            out << line.join(u'|');
        }
        return out;
    }
};

// In mode 1 a row is written on each tick whatever changed. The workbook is opened once, at its
// first write, and finishRecordings leaves only the .xlsx, named after the scheme and the start
// time.
TEST_F(Recording, IntervalModeWritesOpeningHeadingAndARowPerTick) {
    s->recording.excelMode = 1;
    tick();
    excel->flushWrites();
    ASSERT_EQ(opened.size(), 1); // shown at its first write
    tick();
    // perem(1) is A, the first variable added. A and the element change before the third tick, so
    // only the third row shows "t:2" and "n:0".
    ws.vars().perem(1).Value = QStringLiteral("2");
    s->elements[0].state = 0;
    tick();
    excel->finishRecordings();
    excel->flushWrites();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(files(), QStringList{"Подстанция 2024-05-06 07-08-09.xlsx"}); // the side file is gone
    const ReadWorkbook b = read(opened[0]);
    EXPECT_EQ(QStringList({cell(b, 1, 2), cell(b, 2, 1), cell(b, 2, 2), cell(b, 2, 4), cell(b, 2, 6)}),
              (QStringList{"t:Запись процесса программой KORDAN",
                           "t:Время:", "t:Переменные:", "t:Дата записи:", "t:06-май-2024"}));
    // The variables in table order, then the elements: "Q" is both.
    EXPECT_EQ(QStringList({cell(b, 3, 2), cell(b, 3, 3), cell(b, 3, 4), cell(b, 3, 5)}),
              (QStringList{"t:A", "t:Q", "t:Q", "-"}));
    EXPECT_EQ(rows(b), (QStringList{"t:07:08:09|t:1,5|t:True|n:1", "t:07:08:10|t:1,5|t:True|n:1",
                                    "t:07:08:11|t:2|t:True|n:0"}));
}

// In mode 2 the current texts of the listed variables are compared with the previous ones. Ticks
// at :09 and :10 see B empty, which matches the starting texts, and the change to A (not listed)
// is ignored. So rows appear only at :11 (y) and :13 (z).
TEST_F(Recording, ChangeModeWritesOnlyWhenAListedValueChanged) {
    s->recording.excelMode = 2;
    s->recording.excelVariables = {QStringLiteral("B")};
    ws.vars().perem(2).Value.clear();
    tick(); // every listed value is empty, as the previous texts start
    tick();
    ws.vars().perem(2).Value = QStringLiteral("y");
    ws.vars().perem(1).Value = QStringLiteral("9"); // not listed
    tick();
    tick();
    ws.vars().perem(2).Value = QStringLiteral("z");
    tick();
    excel->finishRecordings();
    excel->flushWrites();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(rows(read(opened[0])), (QStringList{"t:07:08:11|t:y|-|-", "t:07:08:13|t:z|-|-"}));
}

// Applying the dialog closes the running workbook and starts a second one. With two listed
// variables the previous texts are fresh and empty, so the next tick writes even though A has not
// changed.
TEST_F(Recording, ConfirmingTheDialogStartsANewWorkbookWithFreshPreviousTexts) {
    s->recording.excelMode = 2;
    s->recording.excelVariables = {QStringLiteral("A")};
    tick();
    QString error;
    ASSERT_TRUE(
        applyExcelRecording(ws, *s, {{QStringLiteral("B"), QStringLiteral("A")}, 0, QString()}, &error));
    tick(); // a longer list: each entry starts empty, so the first tick writes
    excel->finishRecordings();
    excel->flushWrites();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(rows(read(opened[0])), (QStringList{"t:07:08:09|t:1,5|-|-"}));
    EXPECT_EQ(rows(read(opened[1])), (QStringList{"t:07:08:10|t:1,5|t:x|-"}));
}

// With maxRows 5, rows 4 and 5 are the only data rows. The third tick's row starts a second
// workbook that repeats the heading, and "is full" is logged once.
TEST_F(Recording, AFullSheetGoesOnInANewWorkbook) {
    ExcelExport::Options o;
    o.maxRows = 5; // two rows below the heading
    makeExcel(o);
    s->recording.excelVariables = {QStringLiteral("A")};
    for (int i = 0; i < 3; ++i)
        tick();
    excel->finishRecordings();
    excel->flushWrites();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(rows(read(opened[0])), (QStringList{"t:07:08:09|t:1,5|-|-", "t:07:08:10|t:1,5|-|-"}));
    const ReadWorkbook second = read(opened[1]);
    EXPECT_EQ(cell(second, 3, 2), QStringLiteral("t:A"));
    EXPECT_EQ(rows(second), (QStringList{"t:07:08:11|t:1,5|-|-"}));
    EXPECT_EQ(log.filter("is full").size(), 1);
}

// The first workbook stays the target while its folder is gone. The rows are kept, the failure is
// logged, and after the folder is restored the next tick writes all three rows.
TEST_F(Recording, AWorkbookThatCannotBeWrittenKeepsItsRowsAndIsTriedAgain) {
    s->recording.excelVariables = {QStringLiteral("A")};
    tick();
    excel->flushWrites();
    ASSERT_EQ(opened.size(), 1);
    // The folder goes away under the recording: the minute's rewrite fails.
    ASSERT_TRUE(QDir().rename(excelDir(), excelDir() + QStringLiteral(".away")));
    // Sixty seconds later the tick falls at 07:09:10, when the minute's rewrite is due.
    clock->advanceMs(60000);
    tick();
    excel->flushWrites();
    EXPECT_EQ(log.filter("tried again at the next tick").size(), 1);
    ASSERT_TRUE(QDir().rename(excelDir() + QStringLiteral(".away"), excelDir()));
    tick();
    excel->flushWrites();
    EXPECT_EQ(rows(read(opened[0])),
              (QStringList{"t:07:08:09|t:1,5|-|-", "t:07:09:10|t:1,5|-|-", "t:07:09:11|t:1,5|-|-"}));
}

// Without a running exporter, a side file is left with a header, one whole row and a cut-off row.
// Creating the exporter turns it into its workbook with only the whole row, removes the side file,
// logs "recovered" and opens nothing.
TEST_F(Recording, ASideFileLeftByACrashBecomesItsWorkbookAtTheNextStart) {
    excel.reset();
    const QString book = program("Excel/Подстанция 2024-05-06 07-00-00.xlsx");
    writeBytes(sideFileOf(book), sideFileHeader(QStringLiteral("06-май-2024"), 1, {"A", "Q"}) +
                                     sideFileRow(QStringLiteral("07:00:00"), {"1,5", "1"}) +
                                     "07:00:01,\"cut");
    makeExcel({});
    EXPECT_EQ(files(), QStringList{"Подстанция 2024-05-06 07-00-00.xlsx"});
    const ReadWorkbook b = read(book);
    EXPECT_EQ(rows(b), QStringList{"t:07:00:00|t:1,5|n:1|-"});
    EXPECT_EQ(log.filter("recovered").size(), 1);
    EXPECT_TRUE(opened.isEmpty());
}

// In mode 1 the interval text must be a positive integer. A refused text sets an error and leaves
// the stored 1000 untouched, while 2000 reaches the scheme, the project and the DataToEXCEL timer.
// In mode 2 the text is not checked: the scheme takes its refreshInterval of 700 and the project
// and timer get 1000.
TEST_F(Recording, TheDialogRefusesAnIntervalThatIsNoPositiveInteger) {
    s->recording.excelInterval = 1000;
    s->refreshInterval = 700;
    for (const char* bad : {"0", "-5", "abc", ""}) {
        QString error;
        EXPECT_FALSE(applyExcelRecording(ws, *s, {{"A"}, 1, QString::fromUtf8(bad)}, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(s->recording.excelInterval, 1000);
    }
    QString error;
    ASSERT_TRUE(applyExcelRecording(ws, *s, {{"A", "B"}, 1, QStringLiteral("2000")}, &error));
    EXPECT_EQ(s->recording.excelVariables, (QStringList{"A", "B"}));
    EXPECT_EQ(QList<int>({s->recording.excelInterval, ws.project().ExcelInterval, ws.DataToEXCEL.interval()}),
              (QList<int>{2000, 2000, 2000}));
    ASSERT_TRUE(applyExcelRecording(ws, *s, {{"A"}, 2, QStringLiteral("abc")}, &error));
    EXPECT_EQ(QList<int>({s->recording.excelMode, s->recording.excelInterval, ws.project().ExcelInterval,
                          ws.DataToEXCEL.interval()}),
              (QList<int>{2, 700, 1000, 1000}));
}

} // namespace
} // namespace kordan::test
