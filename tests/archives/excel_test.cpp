// Workbooks of grids, reports and the archive table, written into a
// temporary program folder and read back: positions, number or text, the
// sheet name, the text format and the borders.
#include "archives/excel/excelsettings.h"
#include "archives/excel/workbookfiles.h"
#include "excel_fixture.h"
#include "schemes/control.h"
#include "scripts/interpreter.h"

#include <QProcess>
#include <QStandardPaths>
#include <zip.h>

namespace kordan::test {
namespace {

class Excel : public ExcelFixture {};

// A missing grid and a missing report each show their message, and neither writes a workbook nor
// calls the opener.
TEST_F(Excel, AGridCommandWithoutItsGridShowsTheMessageAndWritesNothing) {
    addScheme(QStringLiteral("С"));
    ws.interpreter().RunLines(
        {QStringLiteral("Таблицу_в_Excel_медленно(\"Всегда\",\"Нет\",\"нет.xlt\",\"1\",\"2\")"),
         QStringLiteral("Report_To_Excel(\"Всегда\",\"Смена\")")},
        QString());
    EXPECT_EQ(prompts.asked,
              (QStringList{"message: Нет такой таблицы", "message: Нет отчета с именем Смена"}));
    EXPECT_EQ(files(), QStringList());
    EXPECT_TRUE(opened.isEmpty());
}

// The "1" and "2" arguments shift rows and columns. The grid cell at column c, row r lands at
// sheet row r+2, column c+3, so "Ток" at (1,0) goes to 2,4. Every cell is written as text, even
// "7", and the empty cell is skipped. The missing template "нет.xlt" does not stop the export.
TEST_F(Excel, CellByCellPutsEveryGridCellAsTextAtItsOffsets) {
    Scheme& s = addScheme(QStringLiteral("С"));
    SchemeObject* g = addGrid(s, QStringLiteral("Grid"), 3, 2);
    const char* texts[2][3] = {{"", "Ток", "12,5"}, {"1", "7", "abc"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            g->setCell(c, r, QString::fromUtf8(texts[r][c]));
    ws.interpreter().RunLines(
        {QStringLiteral("Таблицу_в_Excel_медленно(\"Всегда\",\"Grid\",\"нет.xlt\",\"1\",\"2\")")}, QString());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("Grid 2024-05-06 07-08-09.xlsx"));
    const ReadWorkbook b = read(opened[0]);
    QStringList got;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c)
            if (b.at(r, c)) got << QStringLiteral("%1,%2=%3").arg(r).arg(c).arg(cell(b, r, c));
    EXPECT_EQ(got, (QStringList{"2,4=t:Ток", "2,5=t:12,5", "3,3=t:1", "3,4=t:7", "3,5=t:abc"}));
}

// In block transfer, texts that read as numbers with either decimal mark become numbers, except
// "0", which stays text. Offsets of 0,0 start at A1.
TEST_F(Excel, BlockTransferWritesNumbersOtherThanZeroAsNumbers) {
    Scheme& s = addScheme(QStringLiteral("С"));
    SchemeObject* g = addGrid(s, QStringLiteral("Grid"), 5, 1);
    const QStringList texts = {"12,5", "0", "abc", "7.5", "-3"};
    for (int c = 0; c < 5; ++c)
        g->setCell(c, 0, texts[c]);
    excel->gridToExcel(g, QStringLiteral("Grid"), QString(), 0, 0, ExcelService::Transfer::Block, QString());
    ASSERT_EQ(opened.size(), 1);
    const ReadWorkbook b = read(opened[0]);
    EXPECT_EQ(QStringList({cell(b, 1, 1), cell(b, 1, 2), cell(b, 1, 3), cell(b, 1, 4), cell(b, 1, 5)}),
              (QStringList{"n:12.5", "t:0", "t:abc", "n:7.5", "n:-3"}));
}

TEST_F(Excel, AGridThatDoesNotFitTheSheetEndsTheScriptAndWritesNoFile) {
    Scheme& s = addScheme(QStringLiteral("С"));
    SchemeObject* g = addGrid(s, QStringLiteral("Grid"), 2, 2);
    // A negative offset fails, and so does one that pushes the 2×2 grid past the last row,
    // 1048576, or the last column, 16384. Row offset 1048575 puts the second grid row at 1048577,
    // and column offset 16383 puts the second column at 16385.
    for (auto [row, col] : {std::pair{-1, 0}, {0, -5}, {1048575, 0}, {0, 16383}}) {
        EXPECT_THROW(excel->gridToExcel(g, QStringLiteral("Grid"), QString(), row, col,
                                        ExcelService::Transfer::CellByCell, QString()),
                     ExcelError)
            << row << " " << col;
    }
    // Through a script: the error ends the run, the next line is not run.
    ws.interpreter().RunLines(
        {QStringLiteral("Таблицу_в_Excel(\"Всегда\",\"Grid\",\"нет.xlt\",\"-1\",\"0\")"),
         QStringLiteral("Сообщение(\"Всегда\",\"дальше\")")},
        QString());
    // The script's error ends the run before "Сообщение" runs, so nothing is asked, no file is
    // written, and the error is logged.
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_EQ(files(), QStringList());
    ASSERT_FALSE(log.filter("does not fit the sheet").isEmpty());
}

// The remote form writes and opens the workbook locally and logs the named computer once.
TEST_F(Excel, TheRemoteCommandLogsTheComputerAndWritesHere) {
    Scheme& s = addScheme(QStringLiteral("С"));
    addGrid(s, QStringLiteral("Grid"), 1, 1)->setCell(0, 0, QStringLiteral("x"));
    ws.interpreter().RunLines(
        {QStringLiteral(
            "Таблицу_в_Excel_на_другом_компьютере(\"Всегда\",\"Grid\",\"нет.xlt\",\"0\",\"0\",\"pc7\")")},
        QString());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(cell(read(opened[0]), 1, 1), QStringLiteral("t:x"));
    EXPECT_EQ(log.filter("computer \"pc7\"").size(), 1);
}

TEST_F(Excel, AWorkbookThatCannotBeWrittenRaisesCannotStartExcel) {
    // The Excel folder named in load.ini is below a plain file: it can never be made.
    writeBytes(program("blocker"), "x");
    // load.ini points the Excel folder below the plain file "blocker", so creating the folder
    // fails. That failure is logged once and reported with the message "Не могу запустить Excel".
    writeBytes(program("load.ini"), "[Excel]\r\nFolder=blocker/Excel\r\n");
    Scheme& s = addScheme(QStringLiteral("С"));
    SchemeObject* g = addGrid(s, QStringLiteral("Grid"), 1, 1);
    try {
        excel->gridToExcel(g, QStringLiteral("Grid"), QString(), 0, 0, ExcelService::Transfer::Block,
                           QString());
        ADD_FAILURE() << "no error";
    } catch (const ExcelError& e) {
        EXPECT_STREQ(e.what(), "Не могу запустить Excel");
    }
    EXPECT_EQ(log.filter("cannot create the folder").size(), 1);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Excel, ExistingWorkbooksAreNeverReplacedAndNamesStayInTheFolder) {
    Scheme& s = addScheme(QStringLiteral("С"));
    // The file name comes from the second argument, not the grid's own name. ".." becomes "_.",
    // and '/', '\', ':', '*' and the control character each become '_'. The second export gets "
    // (2)" rather than replacing the first. An empty name part gives "Книга".
    SchemeObject* g = addGrid(s, QStringLiteral("a/../b"), 1, 1);
    for (int i = 0; i < 2; ++i)
        excel->gridToExcel(g, QStringLiteral("../a\\b:c*\x01"), QString(), 0, 0,
                           ExcelService::Transfer::Block, QString());
    EXPECT_EQ(files(), (QStringList{"_._a_b_c__ 2024-05-06 07-08-09 (2).xlsx",
                                    "_._a_b_c__ 2024-05-06 07-08-09.xlsx"}));
    EXPECT_EQ(workbookNamePart(QString()), QStringLiteral("Книга"));
    EXPECT_EQ(workbookNamePart(QStringLiteral("..")), QStringLiteral("_."));
}

// ------------------------------------------------------------------ reports

class Reports : public ExcelFixture {
protected:
    T_reports report(const QString& name, int cols, int rows) {
        T_reports r;
        r.Name = name;
        r.ColCount = cols;
        r.RowCount = rows;
        return r;
    }
};

// Two reports share the name Смена, and the 2×3 one is used. Cells is indexed column first, so
// Cells[2][3] lands at row 3, column 2. "7,5" and "7.5" both give 7.5, an unknown name leaves the
// cell empty, and the text variable gives 0. "time" and "date" give the current time and date as
// text, five cells in all.
TEST_F(Reports, VariablesGoAsNumbersReadWithEitherSeparatorOtherNamesStayEmpty) {
    addVar(QStringLiteral("Ток"), QStringLiteral("7,5"));
    addVar(QStringLiteral("Напр"), QStringLiteral("7.5"));
    addVar(QStringLiteral("Текст"), QStringLiteral("abc"));
    T_reports early = report(QStringLiteral("Смена"), 1, 1);
    early.Cells[1][1] = QStringLiteral("Ток");
    T_reports r = report(QStringLiteral("Смена"), 2, 3);
    r.Cells[2][3] = QStringLiteral("Ток");
    r.Cells[1][1] = QStringLiteral("Напр");
    r.Cells[1][2] = QStringLiteral("Нет такой");
    r.Cells[1][3] = QStringLiteral("Текст");
    r.Cells[2][1] = QStringLiteral("time");
    r.Cells[2][2] = QStringLiteral("date");
    ws.project().Reports = {early, r};
    excel->reportToExcel(QStringLiteral("Смена"));
    ASSERT_EQ(opened.size(), 1);
    const ReadWorkbook b = read(opened[0]);
    EXPECT_EQ(cell(b, 3, 2), QStringLiteral("n:7.5"));
    EXPECT_EQ(cell(b, 1, 1), QStringLiteral("n:7.5"));
    EXPECT_EQ(cell(b, 2, 1), QStringLiteral("-"));
    EXPECT_EQ(cell(b, 3, 1), QStringLiteral("n:0"));
    EXPECT_EQ(cell(b, 1, 2), QStringLiteral("t:7:08:09"));
    EXPECT_EQ(cell(b, 2, 2), QStringLiteral("t:06.05.2024"));
    EXPECT_EQ(b.cells.size(), 5u);
}

// The same template name is looked up in the project folder before the program folder, so report A
// uses the good project copy even though the program copy is damaged. A damaged template and a
// missing one both yield an empty workbook, and only the damaged one is logged as not used. The
// old-format .xlt contents are carried over.
TEST_F(Reports, TemplatesStartTheWorkbookInTheirOrderAndBadOnesAreLikeMissing) {
    // An .xlsx template made by our own writer in the project folder, another in the program folder.
    Sheet t;
    t.setText(1, 1, QStringLiteral("Проект"));
    t.setNumber(5, 3, 99);
    QString error;
    ASSERT_TRUE(writeXlsx(t, project("t.xltx"), &error)) << error.toStdString();
    writeBytes(program("t.xltx"), "PK damaged");
    writeBytes(program("bad.xltx"), "PK damaged");
    QFile::copy(QStringLiteral(KORDAN_SOURCE_DIR "/tests/archives/fixtures/report_template.xlt"),
                program("old.xlt"));
    addVar(QStringLiteral("Ток"), QStringLiteral("2"));
    T_reports a = report(QStringLiteral("A"), 1, 1);
    a.Template = QStringLiteral("t.xltx");
    a.Cells[1][1] = QStringLiteral("Ток");
    T_reports bad = report(QStringLiteral("Bad"), 1, 1);
    bad.Template = QStringLiteral("bad.xltx");
    T_reports none = report(QStringLiteral("None"), 1, 1);
    none.Template = QStringLiteral("missing.xlt");
    T_reports old = report(QStringLiteral("Old"), 1, 1);
    old.Template = QStringLiteral("old.xlt");
    ws.project().Reports = {a, bad, none, old};
    for (const char* n : {"A", "Bad", "None", "Old"})
        excel->reportToExcel(QString::fromUtf8(n));
    ASSERT_EQ(opened.size(), 4);
    const ReadWorkbook wa = read(opened[0]);
    EXPECT_EQ(QStringList({cell(wa, 1, 1), cell(wa, 5, 3)}), (QStringList{"n:2", "n:99"}));
    EXPECT_EQ(read(opened[1]).cells.size(), 0u);
    EXPECT_EQ(read(opened[2]).cells.size(), 0u);
    const ReadWorkbook wo = read(opened[3]);
    EXPECT_EQ(QStringList({cell(wo, 1, 1), cell(wo, 2, 2), cell(wo, 5, 3)}),
              (QStringList{"t:Отчет за смену", "n:42.5", "t:Подпись"}));
    EXPECT_EQ(log.filter("template").size(), 1);
    EXPECT_EQ(log.filter("bad.xltx not used").size(), 1);
}

// maxCells of 10 rejects the 20-cell sheet. Resetting to the defaults before setting maxEntryBytes
// means the second read fails on entry size alone.
TEST_F(Reports, AnOversizedTemplateIsNotRead) {
    Sheet t;
    for (int r = 1; r <= 20; ++r)
        t.setNumber(r, 1, r);
    QString error;
    ASSERT_TRUE(writeXlsx(t, program("big.xltx"), &error));
    ReadLimits small;
    small.maxCells = 10;
    EXPECT_FALSE(readXlsx(program("big.xltx"), &error, small).has_value());
    EXPECT_EQ(error, QStringLiteral("more than 10 cells"));
    small = {};
    small.maxEntryBytes = 100;
    EXPECT_FALSE(readXlsx(program("big.xltx"), &error, small).has_value());
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
}

// A workbook of one sheet whose sheet part is `sheetData` (inside <sheetData>).
void writeTemplate(const QString& path, const QByteArray& sheetData) {
    // The three parts are the least a reader needs: the workbook, its relationships and one sheet.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const std::vector<std::pair<const char*, QByteArray>> parts = {
        {"xl/workbook.xml", "<workbook " + ns +
                                " xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    int err = 0;
    // ZIP_TRUNCATE replaces the previous case's file on each call.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : parts) {
        // libzip reads these buffers only at zip_close and does not free them (freep is 0), so
        // parts must stay alive until then.
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Cells the sheet cannot hold make the template damaged (a workbook made
// from it could not be written); cells without a reference follow their row.
TEST_F(Reports, TemplateCellsOutsideTheSheetMakeItDamaged) {
    // A row without r follows the previous row, so the second row here is row 4. A cell without r
    // takes the next column. The huge row number is reported as 1048577, like the first row past
    // the sheet, and the cell after XFD is reported at column 16385.
    const struct {
        const char* sheetData;
        const char* expected;
    } cases[] = {
        {"<row r=\"3\"><c><v>1</v></c><c "
         "t=\"inlineStr\"><is><t>x</t></is></c></row><row><c><v>7</v></c></row>",
         "3,1=n:1 3,2=t:x 4,1=n:7"},
        {"<row r=\"1048577\"><c><v>1</v></c></row>", "a cell outside the sheet (row 1048577, column 1)"},
        {"<row r=\"99999999999\"><c><v>1</v></c></row>", "a cell outside the sheet (row 1048577, column 1)"},
        {"<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>2</v></c></row>",
         "a cell outside the sheet (row 1048577, column 1)"},
        {"<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>",
         "a cell outside the sheet (row 1, column 16385)"},
    };
    for (const auto& c : cases) {
        writeTemplate(program("t.xlsx"), c.sheetData);
        QString error;
        const auto b = readXlsx(program("t.xlsx"), &error);
        QStringList got;
        if (b)
            for (const auto& [pos, readCell] : b->cells)
                got << QStringLiteral("%1,%2=%3")
                           .arg(pos.first)
                           .arg(pos.second)
                           .arg(cell(*b, pos.first, pos.second));
        // Each case compares either the cells read, or the error text when reading failed.
        EXPECT_EQ(b ? got.join(u' ') : error, QString::fromUtf8(c.expected)) << c.sheetData;
    }
}

// A report added with an empty name is named "otchet" plus a number, as are stored ones, so
// list[2] becomes otchet2 and the renamed list[0] becomes otchet3. The list stops at 100 reports,
// and the 101st add is refused without growing the list.
TEST(ReportList, AddChangeAndDeleteKeepTheTableRules) {
    std::vector<T_reports> list;
    T_reports r;
    r.Name = QStringLiteral("A");
    ASSERT_TRUE(addReport(list, r));
    r.Name = QStringLiteral("B");
    ASSERT_TRUE(addReport(list, r));
    r.Name.clear();
    ASSERT_TRUE(addReport(list, r));
    EXPECT_EQ(list[2].Name, QStringLiteral("otchet2"));
    storeReport(list, 0, r);
    EXPECT_EQ(list[0].Name, QStringLiteral("otchet3"));
    r.Name = QStringLiteral("X");
    storeReport(list, 0, r);
    deleteReport(list, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, QStringLiteral("otchet2"));
    EXPECT_EQ(list[1].Name, QStringLiteral("B"));
    while (list.size() < 100)
        ASSERT_TRUE(addReport(list, r));
    EXPECT_FALSE(addReport(list, r));
    EXPECT_EQ(list.size(), 100u);
}

// ------------------------------------------------------------------ archive table

TEST_F(Excel, TheArchiveTableGoesToSheetOtchetFromRowFourWithFormatAndBorders) {
    // The table starts at row 4 of sheet "Отчет", and rows above it stay empty. As in block
    // transfer, "12,5" becomes a number while "0" stays text.
    excel->tableToExcel(
        QStringLiteral("Ток"),
        {{"Время", "Значение", "Примечание"}, {"07:00:00", "12,5", ""}, {"07:00:05", "0", "Недостоверно"}});
    ASSERT_EQ(opened.size(), 1);
    const ReadWorkbook b = read(opened[0]);
    EXPECT_EQ(b.sheetName, QStringLiteral("Отчет"));
    EXPECT_EQ(QStringList({cell(b, 4, 1), cell(b, 4, 2), cell(b, 5, 2), cell(b, 6, 2), cell(b, 6, 3)}),
              (QStringList{"t:Время", "t:Значение", "n:12.5", "t:0", "t:Недостоверно"}));
    EXPECT_EQ(b.at(3, 1), nullptr);
    // "@" on column B from row 4 to one row past the table, and nowhere else.
    for (int r = 4; r <= 7; ++r)
        EXPECT_EQ(b.at(r, 2)->numberFormat, QStringLiteral("@")) << r;
    EXPECT_EQ(b.at(5, 1)->numberFormat, QStringLiteral("General"));
    // Medium lines round the heading, thin ones round the other cells of the table.
    EXPECT_EQ(b.at(4, 3)->borderBottom, 2);
    // The border values are 2 for medium and 1 for thin, as used round the heading and the body.
    // Row 7, below the table, has none.
    EXPECT_EQ(b.at(5, 1)->borderLeft, 1);
    EXPECT_EQ(b.at(6, 3)->borderRight, 1);
    EXPECT_EQ(b.at(7, 2)->borderTop, 0);
    // Column letters are counted from one, so 27 gives AA and the last column, 16384, gives XFD.
    EXPECT_EQ(columnLetters(1), QStringLiteral("A"));
    EXPECT_EQ(columnLetters(27), QStringLiteral("AA"));
    EXPECT_EQ(columnLetters(16384), QStringLiteral("XFD"));
}

// The demo's buttons: new readings into its table, the table into a workbook
// over the title its template gives, and the shift report.
TEST_F(Excel, TheDemoButtonsWriteTheTableAndTheShiftReport) {
    // The demo project and its files are copied into the program folder, and its three buttons are
    // clicked in order. They produce two workbooks, the table and the shift report, and ask
    // nothing of the user.
    for (const char* f : {"demo.kpr", "substation.shm", "demo.ini", "t_oil.txt", "zamery.xlsx"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo/") + f, program(f)));
    ASSERT_TRUE(ws.openProjectFile(program(QStringLiteral("demo.kpr"))));
    for (const auto& [name, value] : {std::pair{"U_110", "115.5"}, {"I_T1", "212,25"}, {"P_T1", "42.5"}})
        ws.vars().perem(ws.vars().FindPerem(QString::fromUtf8(name))).Value = QString::fromUtf8(value);
    Scheme& s = ws.project().openSchemes.scheme(0);
    SchemeControl control(ws);
    for (const char* b : {"Button1", "Button2", "Button3"}) {
        SchemeObject* button = s.findObject(QString::fromUtf8(b));
        ASSERT_NE(button, nullptr) << b;
        control.objectClicked(&s, *button);
    }
    EXPECT_EQ(prompts.asked, QStringList());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("table1 2024-05-06 07-08-09.xlsx"));
    const ReadWorkbook grid = read(opened[0]);
    // The template's title sits in row 1, and row 3 has an empty first cell with the heading in
    // column 2. Rows 4 to 11 are numbered 1 to 8, and row 12 is empty.
    EXPECT_EQ(QStringList({cell(grid, 1, 1), cell(grid, 3, 1), cell(grid, 3, 2), cell(grid, 4, 1),
                           cell(grid, 11, 1), cell(grid, 12, 1)}),
              (QStringList{"t:ПС 110/10 кВ «Северная»: контрольные замеры нагрузки Т1", "-",
                           "t:Загрузка Т1, %", "n:1", "n:8", "-"}));
    // The second column is checked only for numbers from 50 up to, but not including, 70, not for
    // exact values.
    for (int r = 4; r <= 11; ++r) {
        const ReadCell* c = grid.at(r, 2);
        ASSERT_TRUE(c && c->isNumber()) << r;
        EXPECT_TRUE(c->number >= 50 && c->number < 70) << c->number;
    }
    EXPECT_EQ(QFileInfo(opened[1]).fileName(), QStringLiteral("Смена 2024-05-06 07-08-09.xlsx"));
    const ReadWorkbook report = read(opened[1]);
    // The report puts the date and time at 1,1 and the three variables in column 2, with "212,25"
    // read as 212.25.
    EXPECT_EQ(QStringList({cell(report, 1, 1), cell(report, 1, 2), cell(report, 2, 2), cell(report, 3, 2),
                           cell(report, 2, 1)}),
              (QStringList{"t:06.05.2024 7:08:09", "n:115.5", "n:212.25", "n:42.5", "-"}));
}

// An independent reader agrees on what the writer put where.
TEST_F(Excel, OpenpyxlReadsTheSameCells) {
    const QString python = QStringLiteral("/usr/bin/python3");
    // The test is skipped unless python3 exists and can import openpyxl.
    if (!QFileInfo::exists(python) ||
        QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    excel->tableToExcel(QStringLiteral("T"), {{"Время", "Значение"}, {"07:00:00", "12,5"}});
    ASSERT_EQ(opened.size(), 1);
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import openpyxl,sys\n"
                                    "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                    "print(ws.title)\n"
                                    "for c in ('A4','B4','A5','B5'):\n"
                                    "  v=ws[c]; print(c, repr(v.value), v.number_format, "
                                    "v.border.left.style)\n"),
                     opened[0]});
    // The check waits at most 30 seconds for the script, then compares the sheet title and the
    // value, format and left border of four cells.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              QStringLiteral("Отчет\nA4 'Время' General medium\nB4 'Значение' @ medium\n"
                             "A5 '07:00:00' General thin\nB5 12.5 @ thin\n"));
}

} // namespace
} // namespace kordan::test
