// Every archive command of the script language, through the real
// interpreter, reaches the archive files.
#include "archive_fixture.h"
#include "model/schemes/scheme.h"
#include "model/schemes/schemeset.h"
#include "scripts/interpreter.h"

namespace kordan::test {
namespace {

// Records what reaches the chart, in order: points, titles and clearing.
struct ChartStand : ChartService {
    // Each overridden call appends one line giving the chart name, series index, value or title,
    // and label, so the test can compare the whole sequence.
    QStringList points;
    void addPoint(SchemeObject& chart, int series, double value, const QString& label) override {
        points << QStringLiteral("%1 %2 %3 %4").arg(chart.name()).arg(series).arg(value).arg(label);
    }
    void setSeriesTitle(SchemeObject& chart, int series, const QString& title) override {
        points << QStringLiteral("%1 title %2 %3").arg(chart.name()).arg(series).arg(title);
    }
    void clear(SchemeObject& chart) override { points << chart.name() + QStringLiteral(" clear"); }
    // Saving, zoom, scroll and deletion calls are not checked here, so they do nothing.
    void saveMetafile(SchemeObject&, const QString&) override {}
    void saveBitmap(SchemeObject&, const QString&) override {}
    void saveAs(SchemeObject&) override {}
    void undoZoom(SchemeObject&) override {}
    void scroll(SchemeObject&, bool, int) override {}
    void zoom(SchemeObject&, int) override {}
    void deleteOldest(SchemeObject&) override {}
};

class Dispatch : public ArchiveFixture {};

// Every archive command runs under the condition "Всегда", once, in a single script run, and then
// each file is checked. Run_Mode 1 and csvArchivingAllowed are set before the run, and
// Cur_Date_Picker names the "Day" picker added to the scheme.
TEST_F(Dispatch, EachArchiveCommandWritesOrReadsItsFile) {
    ChartStand charts;
    ws.services().charts = &charts;
    const int i1 = addVar(QStringLiteral("I1"), QStringLiteral("12.5"), QStringLiteral("Ток"));
    addVar(QStringLiteral("I2"), QStringLiteral("1"));
    addVar(QStringLiteral("I3"), QStringLiteral("2"));
    ws.vars().array(ws.vars().addArray(QStringLiteral("Arr"))).Arr_Length = 2;
    auto scheme = std::make_unique<Scheme>();
    for (const auto& [cls, name] : {std::pair{"TStringGrid", "Grid"},
                                    {"TChart", "Ch"},
                                    {"TListBox", "List"},
                                    {"TDateTimePicker", "Day"}})
        scheme->addObject(SchemeObject(QString::fromLatin1(cls), QString::fromLatin1(name)));
    addProjectScheme(ws.project(), std::move(scheme));
    ws.project().TempFilesForDb = true;
    ws.Run_Mode = 1;
    ws.csvArchivingAllowed = true;
    ws.interpreter().Cur_Date_Picker = QStringLiteral("Day");
    // The journal command with "Value" writes the name I1 from this context and the value "17"
    // passed to RunLines.
    ws.scriptContext() = {QStringLiteral("I1"), i1, QStringLiteral("0"), QStringLiteral("1")};

    ws.interpreter().RunLines(
        {
            QStringLiteral("Архивировать_в_файл_csv(\"Всегда\",\"free.csv\",\"I1\")"),
            QStringLiteral("Архивировать_по_временному_признаку(\"Всегда\",\"d\",\"I1\")"),
            QStringLiteral("Арх-ть_по_врем_приз_с_врем_директ(\"Всегда\",\"day\",\"I1\")"),
            QStringLiteral("Save_csv(\"Всегда\",\"snap\",\"I1\")"),
            QStringLiteral("Архивировать_в_базу_данных(\"Всегда\",\"blk\",\"I2\")"),
            QStringLiteral("Arch_Array_To_DB(\"Всегда\",\"Arr\")"),
            QStringLiteral("Файл_в_таблицу_с_врем_приз_и_врем_директ(\"Всегда\",\"Grid\",\"day\")"),
            QStringLiteral("Соответствие_таблиц(\"Всегда\",\"tag\",\"Имя\")"),
            QStringLiteral("TSGurnaltoSQL(\"Всегда\",\"tab\",\"x\",\"ПС-1\")"),
            QStringLiteral("Файл_в_график_с_врем_приз_и_врем_директ(\"Всегда\",\"Ch\",\"day\")"),
            QStringLiteral("Файл_в_график_за_сегодня(\"Всегда\",\"Ch\",\"day\")"),
            QStringLiteral("Арх-ть_по_врем_приз_в_журнал(\"Всегда\",\"J\",\"Value\",\"hh:nn\")"),
            QStringLiteral("Записать_в_журнал_сообщение(\"Всегда\",\"J\",\"Сообщение\",\"hh:nn\",\"src\")"),
            QStringLiteral("Отобразить_журнал(\"Всегда\",\"List\",\"J\")"),
        },
        QStringLiteral("17"));
    // Buffered archive output is flushed before any file is read back.
    flush();
    // No command in the list was refused as unavailable.
    EXPECT_EQ(log.filter("not available here").size(), 0);
    EXPECT_EQ(text(program("Data/free.csv")), "\"I1\",|7:08:09;12.5;|");
    EXPECT_EQ(text(program("Data/06-май-2024d.txt")), "\"I1\",|7:08:09;12.5;|");
    EXPECT_EQ(text(program("Data/2024/май/06/day.txt")), "\"Ток\",|07:08:09;12.5;|");
    EXPECT_EQ(text(program("Data/snap.csv")), "\"I1\";|12.5;|");
    // The first block was handed over; the later ones wait in TI.TI$.
    EXPECT_EQ(text(program("SQL/TI.TI2")), "TI1min_free.csv|1|06.05.2024 07:08:09|I1|12.50|0|");
    EXPECT_TRUE(
        text(program("SQL/TI.TI$")).contains("TI1min_blk|1|06.05.2024 07:08:09|I2|1.00|0|ARR_PART_1|2|"));
    SchemeSet& open = ws.project().openSchemes;
    SchemeObject* grid = open.windowList()[0]->findObject(u"Grid");
    // The grid keeps the layout of readArchiveGrid, with the title in row 0, column 1 and the time
    // label in column 0. Note that cell takes the column first.
    EXPECT_EQ(grid->cell(1, 0) + " " + grid->cell(0, 1) + " " + grid->cell(1, 1), "Ток 07:08:09 12.5");
    EXPECT_EQ(QDir(program("SQL")).entryList({"sootven_ru*tag.kwt"}).size(), 1);
    QStringList tables;
    for (const QString& f : QDir(program("SQL")).entryList({"*.Rg"}))
        tables << text(program("SQL/") + f).section(u'|', 0, 0);
    tables.sort();
    // Each .Rg record is listed by its table name, giving one REG table and one tab table.
    EXPECT_EQ(tables, (QStringList{"REG_5_2024", "tab_5_2024"}));
    // Each load shows the file once, its column titles naming the series.
    EXPECT_EQ(charts.points, (QStringList{"Ch clear", "Ch title 0 Ток", "Ch 0 12.5 07:08:09", "Ch clear",
                                          "Ch title 0 Ток", "Ch 0 12.5 07:08:09"}));
    // The journal file lies in the day folder. The variable form writes the time, name and value,
    // the message form writes the time and text, and the list box shows the same lines.
    EXPECT_EQ(text(program("Data/2024/май/06/J.txt")), "07:08  I1  17|07:08  Сообщение|");
    EXPECT_EQ(open.windowList()[0]->findObject(u"List")->strings(u"Items.Strings"),
              (QStringList{"07:08  I1  17", "07:08  Сообщение"}));
    // If anything was asked of the user, the prompts are printed to help diagnose the failure.
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(" / ").toStdString();
}

TEST_F(Dispatch, ReadingBackAMissingFileOrComponentSaysSo) {
    auto scheme = std::make_unique<Scheme>();
    scheme->addObject(SchemeObject(QStringLiteral("TDateTimePicker"), QStringLiteral("Day")));
    addProjectScheme(ws.project(), std::move(scheme));
    ws.interpreter().Cur_Date_Picker = QStringLiteral("Day");
    archives->data().appendJournalLine(QStringLiteral("J"), QStringLiteral("x"));
    ws.interpreter().RunLines(
        {QStringLiteral("Отобразить_журнал(\"Всегда\",\"List\",\"none\")"),
         QStringLiteral("Отобразить_журнал(\"Всегда\",\"List\",\"J\")"),
         QStringLiteral("Файл_в_таблицу_с_врем_приз_и_врем_директ(\"Всегда\",\"G\",\"none\")"),
         QStringLiteral("Файл_в_график_за_сегодня(\"Всегда\",\"Ch\",\"none\")")},
        QString());
    // Four lines produce only three messages. The missing journal, grid and chart file each
    // report, but showing the existing journal J into the absent List adds no prompt.
    EXPECT_EQ(prompts.asked, (QStringList{"message: Нет данных", "message: Нет такой таблицы",
                                          "message: Нет такого файла"}));
}

} // namespace
} // namespace kordan::test
