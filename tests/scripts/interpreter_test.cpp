// The interpreter on a real workstation: conditions, the commands done here,
// their messages, files and programs in a temporary folder, the run budget and
// errors ending a script. Services of later subsystems are recording stand-ins.
#include "common/clock.h"
#include "common/commatext.h"
#include "common/textfile.h"
#include "script_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kordan;
using namespace kordan::test;

namespace {

// Empty subclass of ScriptFixture, so these tests share its workstation ws, interpreter in(),
// recorded prompts, log and folder dir under one suite name.
class Interpreter : public ScriptFixture {};

// One row for ConditionTest: the condition sent as the first argument of a message command, the
// text put in Cur_Value beforehand, and whether the message must appear.
struct ConditionCase {
    const char* condition;
    const char* value; // the current value text
    bool passes;
};

class ConditionTest : public Interpreter, public ::testing::WithParamInterface<ConditionCase> {};

// K is 7, so K-6 gives 1 and passes while 2 fails, showing the condition must come out as exactly
// 1; Value reads Cur_Value, so Value>50 passes for 60 and fails for 40, and an unknown name fails
// without any prompt.
TEST_P(ConditionTest, OnlyAResultOfExactlyOnePasses) {
    const ConditionCase c = GetParam();
    addVar(QStringLiteral("K"), QStringLiteral("7"));
    ws.scriptContext().Cur_Value = QString::fromUtf8(c.value);
    in().RunScriptLine(
        QStringLiteral("Показать_сообщение(\"%1\",\"shown\")").arg(QString::fromUtf8(c.condition)),
        QString());
    // Each shown message is recorded in prompts.asked as "message: " followed by its text.
    EXPECT_EQ(prompts.asked, c.passes ? QStringList{"message: shown"} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Conditions, ConditionTest,
                         ::testing::Values(ConditionCase{"Всегда", "", true}, ConditionCase{"1", "", true},
                                           ConditionCase{"0", "", false}, ConditionCase{"2", "", false},
                                           ConditionCase{"Value>50", "60", true},
                                           ConditionCase{"Value>50", "40", false},
                                           ConditionCase{"Нет_такой_переменной", "", false},
                                           ConditionCase{"K-6", "", true},
                                           ConditionCase{"0.5+0.5", "", true}));

// Lines run in order; the wrongly cased name, the line without brackets, the one with only a
// condition and the unknown command are skipped without ending the script, so only the first and
// last lines show messages.
TEST_F(Interpreter, RunsCommaTextLinesInOrderAndSkipsWhatCannotRun) {
    const QString script = toCommaText({
        QStringLiteral("Показать_сообщение(\"Всегда\",\"a,b\")"),
        QStringLiteral("показать_сообщение(\"Всегда\",\"wrong case\")"),
        QStringLiteral("Показать_сообщение \"Всегда\""),
        QStringLiteral("Показать_сообщение(\"Всегда\")"),
        QStringLiteral("Нет_команды(\"Всегда\",\"x\")"),
        QStringLiteral("Показать_сообщение(\"Всегда\", \"second\")"),
    });
    in().RunScript(script, QString());
    // The comma inside quotes stays in the text, and the space after the comma before "second" is
    // kept, giving two spaces after the colon.
    EXPECT_EQ(prompts.asked, (QStringList{"message: a,b", "message:  second"}));
}

// The argument list begins with the condition: "0" blocks the first call and an empty list does
// nothing, so only the third call shows its text.
TEST_F(Interpreter, ExecuteCommandTakesTheConditionFirst) {
    in().ExecuteCommand(QStringLiteral("Показать_сообщение"), {"0", "no"}, QString());
    in().ExecuteCommand(QStringLiteral("Показать_сообщение"), {}, QString());
    in().ExecuteCommand(QStringLiteral("Показать_сообщение"), {"Всегда", "yes"}, QString());
    EXPECT_EQ(prompts.asked, QStringList{"message: yes"});
}

// One row for WriteVariableTest: the formula and optional decimals argument appended after the
// condition and the variable name, and the text K must hold afterwards.
struct WriteCase {
    const char* args; // after the condition and the name
    const char* stored;
};

class WriteVariableTest : public Interpreter, public ::testing::WithParamInterface<WriteCase> {};

// Cur_Value is 21 and no scheme is added, so the write rests on the variable table alone.
TEST_P(WriteVariableTest, FormatsTheResultAndWritesWithoutAnySchemeOpen) {
    addVar(QStringLiteral("K"), QStringLiteral("0"));
    ws.scriptContext().Cur_Value = QStringLiteral("21");
    in().RunScriptLine(QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"K\",%1)")
                           .arg(QString::fromUtf8(GetParam().args)),
                       QString());
    EXPECT_EQ(value(QStringLiteral("K")), QString::fromUtf8(GetParam().stored));
}

// Without a decimals argument 21*2 is stored as 42; "1" gives 42.0; a non-numeric "x" still gives
// two places, 10/4 as 2.50; "0" gives 21/3 as 7.
INSTANTIATE_TEST_SUITE_P(Values, WriteVariableTest,
                         ::testing::Values(WriteCase{"\"Value*2\"", "42"},
                                           WriteCase{"\"Value*2\",\"1\"", "42.0"},
                                           WriteCase{"\"10/4\",\"x\"", "2.50"},
                                           WriteCase{"\"Value/3\",\"0\"", "7"}));

// A's script runs because A was written; inside it Value is A's new value 5, so Value>4 holds and
// B gets 5*10 = 50.
TEST_F(Interpreter, WrittenVariableRunsItsOwnScript) {
    addVar(QStringLiteral("A"), QStringLiteral("0"),
           toCommaText({QStringLiteral("Записать_значение_в_переменную(\"Value>4\",\"B\",\"Value*10\")")}));
    addVar(QStringLiteral("B"), QStringLiteral("0"));
    in().RunScriptLine(QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"A\",\"5\")"), QString());
    EXPECT_EQ(value(QStringLiteral("A")), "5");
    EXPECT_EQ(value(QStringLiteral("B")), "50");
}

// St1 exists in both schemes but only the one added last has its caption changed, while Bt1,
// present only in the first scheme, still receives the Left and Caption commands; Left becomes K*2
// = 12.5*2 = 25.
TEST_F(Interpreter, ComponentCommandsChangeTheModelsOfTheLastOpenedScheme) {
    addVar(QStringLiteral("K"), QStringLiteral("12.5"));
    Scheme& first = addScheme(QStringLiteral("Первая"), {{"TStaticText", "St1"}, {"TButton", "Bt1"}});
    Scheme& last = addScheme(QStringLiteral("Вторая"), {{"TStaticTextVs", "St1"}});
    first.findObject(u"Bt1")->setCaption(QString());
    first.findObject(u"Bt1")->setLeft(0);
    last.findObject(u"St1")->setColor(u"Color", 0x00FF00); // stored by its name, clLime
    in().RunLines({QStringLiteral("Изменить_текст(\"Всегда\",\"St1\",\"K\")"),
                   QStringLiteral("Изменить_текст(\"Всегда\",\"Bt1\",\"K\")"),
                   QStringLiteral("SetNewIntProp(\"Всегда\",\"Bt1\",\"Left\",\"K*2\")"),
                   QStringLiteral("SetNewStringProp(\"Всегда\",\"Bt1\",\"Caption\",\"Пуск\")"),
                   QStringLiteral("SetNewIntProp(\"Всегда\",\"St1\",\"Color\",\"255\")")},
                  QStringLiteral("v"));
    EXPECT_EQ(last.findObject(u"St1")->caption(), "12.5");
    EXPECT_EQ(first.findObject(u"St1")->caption(), "");
    EXPECT_EQ(first.findObject(u"Bt1")->caption(), "Пуск"); // a button is no static text
    EXPECT_EQ(first.findObject(u"Bt1")->left(), 25);
    EXPECT_EQ(last.findObject(u"St1")->colorValue(), 255);
    // The name value in Изменить_текст takes the text passed with the line, here "run value",
    // while an unknown name below leaves an empty caption.
    in().RunScriptLine(QStringLiteral("Изменить_текст(\"Всегда\",\"St1\",\"value\")"),
                       QStringLiteral("run value"));
    EXPECT_EQ(last.findObject(u"St1")->caption(), "run value");
    in().RunScriptLine(QStringLiteral("Изменить_текст(\"Всегда\",\"St1\",\"Нет\")"), QString());
    EXPECT_EQ(last.findObject(u"St1")->caption(), "");
    // None of these component commands raised a message.
    EXPECT_TRUE(prompts.asked.isEmpty());
}

// Six lines give five messages in order: unknown object, unknown name in the value formula,
// Caption set as an integer, an unknown string property and an unknown scheme; switching to the
// existing scheme is silent.
TEST_F(Interpreter, PropertyAndSchemeCommandsTellWhatWentWrong) {
    addScheme(QStringLiteral("Схема"), {{"TStaticText", "St1"}});
    in().RunLines({QStringLiteral("SetNewIntProp(\"Всегда\",\"Нет\",\"Left\",\"1\")"),
                   QStringLiteral("SetNewIntProp(\"Всегда\",\"St1\",\"Left\",\"Нет_имени*2\")"),
                   QStringLiteral("SetNewIntProp(\"Всегда\",\"St1\",\"Caption\",\"1\")"),
                   QStringLiteral("SetNewStringProp(\"Всегда\",\"St1\",\"NoSuchProp\",\"x\")"),
                   QStringLiteral("Перейти_на_схему(\"Всегда\",\"X\")"),
                   QStringLiteral("Перейти_на_схему(\"Всегда\",\"Схема\")")},
                  QString());
    EXPECT_EQ(prompts.asked, (QStringList{"message: Нет такого объекта с именем: Нет",
                                          "message: Неправильно задано новое свойство: Нет_имени*2",
                                          "message: Не удалось установить новое свойство в компонент St1",
                                          "message: Не удалось установить новое свойство в компонент St1",
                                          "message: Панель X не найдена."}));
}

// Масштаб 0 is refused and logged once; 150 scales left 10 to 15, width 41 to 61.5 which is stored
// as 62, and font size 10 to 15; 200 then changes only the scheme's zoom and the callback.
TEST_F(Interpreter, ScaleMultipliesComponentsOfUnzoomedSchemesAndRefusesBelowOnePercent) {
    Scheme& s = addScheme(QStringLiteral("С"), {{"TStaticText", "St1"}});
    SchemeObject& o = *s.findObject(u"St1");
    o.setLeft(10);
    o.setWidth(41);
    o.setFontSize(10);
    int zoomBox = 0;
    // zoomChanged receives the new zoom percent, so the captured value shows the last scaling
    // reached it.
    in().zoomChanged = [&](int p) { zoomBox = p; };
    in().RunLines({QStringLiteral("Масштаб(\"Всегда\",\"0\")"), QStringLiteral("Масштаб(\"Всегда\",\"150\")"),
                   QStringLiteral("Масштаб(\"Всегда\",\"200\")")},
                  QString());
    EXPECT_EQ(o.left(), 15); // the second scaling finds the scheme zoomed and leaves its objects
    EXPECT_EQ(o.width(), 62);
    EXPECT_EQ(o.fontSize(), 15);
    EXPECT_EQ(s.zoom, 200);
    EXPECT_EQ(zoomBox, 200);
    EXPECT_EQ(logged("Масштаб 0 ignored").size(), 1);
}

TEST_F(Interpreter, ArraysFillGridsAndRandomData) {
    Scheme& s = addScheme(QStringLiteral("С"), {{"TStringGrid", "Grid"}});
    // addArray returns the array's index; elements are numbered from 1 and Arr_Length is 3, so
    // element 4 lies outside the array.
    const int k = ws.vars().addArray(QStringLiteral("Arr"));
    T_arrays& arr = ws.vars().array(k);
    arr.Arr_Length = 3;
    arr.Arr_Values[1] = 1.5;
    arr.Arr_Values[3] = -2;
    // With fourth argument 2 the array name goes to cell(2,0) and element i to cell(2,i) with two
    // decimals, index 3 appears in cell(0,3), and a missing grid shows a message while the next
    // line still runs.
    in().RunLines({QStringLiteral("Array_To_Table(\"Всегда\",\"Grid\",\"Arr\",\"2\")"),
                   QStringLiteral("Array_To_Table(\"Всегда\",\"Нет\",\"Arr\",\"2\")")},
                  QString());
    const SchemeObject& g = *s.findObject(u"Grid");
    EXPECT_EQ(g.cell(2, 0), "Arr");
    EXPECT_EQ(g.cell(0, 3), "3");
    EXPECT_EQ(g.cell(2, 1), "1.50");
    EXPECT_EQ(g.cell(2, 3), "-2.00");
    EXPECT_EQ(prompts.asked, QStringList{"message: Нет такой таблицы"});

    // Flag 7 on element 2 checks that the random fill resets flags; each of elements 1 to 3 must
    // get a whole number from 50 to 69.
    arr.Arr_Flags[2] = 7;
    in().RunScriptLine(QStringLiteral("Записать_в_массив_случайные_данные(\"Всегда\")"), QString());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_GE(arr.Arr_Values[size_t(i)], 50);
        EXPECT_LE(arr.Arr_Values[size_t(i)], 69);
        EXPECT_EQ(arr.Arr_Values[size_t(i)], std::trunc(arr.Arr_Values[size_t(i)]));
        EXPECT_EQ(arr.Arr_Flags[size_t(i)], 0);
    }
    EXPECT_EQ(arr.Arr_Values[4], 0); // beyond the length
}

TEST_F(Interpreter, WriteValuesReplacesTheFileAndAFailureEndsTheScript) {
    addVar(QStringLiteral("K"), QStringLiteral("42"));
    const QString file = dir.filePath(QStringLiteral("values.txt"));
    ASSERT_TRUE(writeTextLines(file, {"old"}));
    // The command replaces the old content with one name=value line per name, an unknown name
    // writing an empty value.
    in().RunScriptLine(QStringLiteral("Записать_значения(\"Всегда\",\"values.txt\",\"K\",\"Нет\")"),
                       QString());
    EXPECT_EQ(readTextLines(file), (QStringList{"K=42", "Нет="}));

    // Naming a directory makes the write fail: the error is logged with the label "timer T" passed
    // to RunScript, the following message line never runs and the directory stays.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    in().RunScript(toCommaText({QStringLiteral("Записать_значения(\"Всегда\",\"sub\",\"K\")"),
                                QStringLiteral("Показать_сообщение(\"Всегда\",\"after\")")}),
                   QString(), QStringLiteral("timer T"));
    EXPECT_TRUE(prompts.asked.isEmpty());
    ASSERT_EQ(logged("script error in timer T: cannot write").size(), 1);
    EXPECT_TRUE(QFileInfo(dir.filePath("sub")).isDir());
}

TEST_F(Interpreter, StartProgramPassesParametersAsWordsNeverThroughAShell) {
    // record.sh appends each argument on its own line to args.part and only then renames it to
    // args.txt, so waitFor never sees a half-written file.
    const QString script = dir.filePath(QStringLiteral("record.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> \"$(dirname \"$0\")/args.part\"; done\n"
                "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args.txt\"\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // "a; touch x" arrives as the three words a;, touch and x, and no file x appears because no
    // shell reads the semicolon; a missing program shows a message with its name.
    in().RunLines({QStringLiteral("Запустить_программу(\"Всегда\",\"record.sh\",\"a; touch x\")"),
                   QStringLiteral("Запустить_программу(\"Всегда\",\"missing.sh\",\"\")")},
                  QString());
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(out); }));
    EXPECT_EQ(readTextLines(out), (QStringList{"a;", "touch", "x"}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
    EXPECT_EQ(prompts.asked, QStringList{"message: Не найден файл missing.sh"});
}

// a.wav exists only under Sounds; b.wav exists both in dir and under Sounds and the one in dir
// wins; an absolute path is played as given; none.wav, found nowhere, is not played.
TEST_F(Interpreter, SoundFilesAreSoughtBesideThenInTheProgramFolderThenInSounds) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("Sounds"));
    ASSERT_TRUE(writeTextLines(dir.filePath("Sounds/a.wav"), {"x"}));
    ASSERT_TRUE(writeTextLines(dir.filePath("b.wav"), {"x"}));
    ASSERT_TRUE(writeTextLines(dir.filePath("Sounds/b.wav"), {"x"}));
    QStringList played;
    // playSound receives the chosen path, stored absolute so it compares with dir.filePath.
    in().playSound = [&](const QString& p) { played << QFileInfo(p).absoluteFilePath(); };
    in().RunLines({QStringLiteral("Проиграть_звук(\"Всегда\",\"a.wav\")"),
                   QStringLiteral("Проиграть_звук(\"Всегда\",\"b.wav\")"),
                   QStringLiteral("Проиграть_звук(\"Всегда\",\"%1\")").arg(dir.filePath("b.wav")),
                   QStringLiteral("Проиграть_звук(\"Всегда\",\"none.wav\")")},
                  QString());
    EXPECT_EQ(played,
              (QStringList{dir.filePath("Sounds/a.wav"), dir.filePath("b.wav"), dir.filePath("b.wav")}));
}

TEST_F(Interpreter, SourceWritesNeedPermissionAndGoToTheirQueues) {
    // One Recorder takes both the OPC and the Modbus service, recording one line per write.
    Recorder rec;
    ws.services().opc = &rec;
    ws.services().modbus = &rec;
    addVar(QStringLiteral("T1"));
    // T1 is marked as an OPC variable; M1 is added as a Modbus master variable and is named in the
    // recorded call by its table index mi.
    ws.vars().perem(ws.vars().FindPerem(u"T1")).slot = Slot_OPC;
    Tx2 m = makeVar(QStringLiteral("M1"), Slot_ModbusMaster);
    const int mi = ws.vars().append(m);
    const QStringList lines = {QStringLiteral("Записать_OPC(\"Всегда\",\"T1\",\"2+3\")"),
                               QStringLiteral("Записать_ModBus(\"Всегда\",\"M1\",\"1.5\")")};
    in().RunLines(lines, QString());
    // The OPC write carries the name and the evaluated 2+3, the Modbus write the index and 1.5.
    EXPECT_EQ(rec.calls, (QStringList{"opc T1 5", QString("modbus %1 1.5").arg(mi)}));

    rec.calls.clear();
    ws.project().Users.ControlRequiresOperator = true; // nobody registered, the question is declined
    in().RunLines(lines, QString());
    EXPECT_TRUE(rec.calls.isEmpty());
    // Each of the two writes asked a registration question, and neither reached a service.
    EXPECT_EQ(prompts.asked.filter("registration").size(), 2);
}

// Stand-ins for the services of later subsystems: what the commands hand over.
struct Stand : ArchiveService, ChartService, ExcelService, SlaveViews {
    // Every recording override appends one text line, so a test compares what the services
    // received and in which order.
    QStringList calls;
    void appendFreeArchive(const QString& f, const QStringList& n) override {
        calls << "free " + f + " " + n.join('|');
    }
    void appendDatedArchive(const QString&, const QStringList&) override {}
    void appendDayFolderArchive(const QString&, const QStringList&) override {}
    void appendCsvSnapshot(const QString& f, const QStringList&) override { calls << "csv " + f; }
    void exportToDatabase(const QString&, const QStringList&) override {}
    void exportArrayToDatabase(const QString&) override {}
    void dayArchiveToGrid(SchemeObject*, const QString&, const QString&, const QDate&) override {}
    void writeNameCorrespondence(const QString&, const QString&) override {}
    void switchingRecord(const QString& t, const QString& s, int i, const QString& e,
                         const QString& a) override {
        calls << QString("switching %1 %2 %3 %4 %5").arg(t, s).arg(i).arg(e, a);
    }
    void dayArchiveToChart(SchemeObject*, const QString&, const QString&, const QDate&, bool) override {}
    void appendJournalLine(const QString& j, const QString& line) override {
        calls << "journal " + j + ": " + line;
    }
    void journalMessage(const QString&, const QString&, const QString&, const QString&) override {}
    void showJournal(SchemeObject*, const QString&, const QString&, const QDate&) override {}
    void addPoint(SchemeObject& c, int series, double v, const QString& label) override {
        calls << QString("point %1 %2 %3 %4").arg(c.name()).arg(series).arg(v).arg(label);
    }
    void setSeriesTitle(SchemeObject&, int, const QString&) override {}
    void clear(SchemeObject&) override {}
    void saveMetafile(SchemeObject&, const QString&) override {}
    void saveBitmap(SchemeObject&, const QString&) override {}
    void saveAs(SchemeObject&) override {}
    void undoZoom(SchemeObject&) override {}
    void scroll(SchemeObject& c, bool h, int p) override {
        calls << QString("scroll %1 %2 %3").arg(c.name()).arg(int(h)).arg(p);
    }
    void zoom(SchemeObject&, int) override {}
    void deleteOldest(SchemeObject&) override {}
    void gridToExcel(SchemeObject* g, const QString&, const QString& t, int r, int c, Transfer how,
                     const QString& pc) override {
        calls << QString("excel %1 %2 %3 %4 %5 %6")
                     .arg(g ? g->name() : "-", t)
                     .arg(r)
                     .arg(c)
                     .arg(int(how))
                     .arg(pc);
    }
    void reportToExcel(const QString& n) override { calls << "report " + n; }
    void tableToExcel(const QString&, const std::vector<QStringList>&) override {}
    void restartRecording(const Scheme*) override {}
    void showSubstitution() override { calls << "substitution"; }
};

// Run twice with no services, each unavailable command is logged once in all, and Archive_File_csv
// is logged under the name Архивировать_в_файл_csv.
TEST_F(Interpreter, LaterServicesReceiveTheCommandsArgumentsAndAbsentOnesLogOnce) {
    const QStringList lines = {
        QStringLiteral("Archive_File_csv(\"Всегда\",\"f.csv\",\"A\",\"B\")"),
        QStringLiteral("Добавить_в_график_точку(\"Всегда\",\"Ch\",\"1\",\"2*3\",\"hh:nn\")"),
        QStringLiteral("Прокрутить_график_по_вертикали(\"Всегда\",\"Ch\",\"-10\")"),
        QStringLiteral("Таблицу_в_ExcelQ(\"Всегда\",\"Grid\",\"t.xls\",\"2\",\"3\")"),
        QStringLiteral(
            "Таблицу_в_Excel_на_другом_компьютере(\"Всегда\",\"Grid\",\"t.xls\",\"x\",\"1\",\"pc\")"),
        QStringLiteral("Report_To_Excel(\"Всегда\",\"R\")"),
        QStringLiteral("Show_IEC_MB_Slave(\"Всегда\")"),
        QStringLiteral("Арх-ть_по_врем_приз_в_журнал(\"Всегда\",\"J\",\"Value\",\"hh:nn\")"),
        QStringLiteral("Save_csv(\"Всегда\",\"snap\",\"A\")"),
        QStringLiteral("Таблицу_в_Excel2(\"Всегда\")"),
    };
    addScheme(QStringLiteral("С"), {{"TChartTimer", "Ch"}, {"TStringGrid", "Grid"}});
    in().RunLines(lines, QString());
    in().RunLines(lines, QString());
    EXPECT_EQ(logged("not available here").size(), 9);
    EXPECT_EQ(logged("script command Archive_File_csv: not available here, skipped").size(), 0);
    EXPECT_EQ(logged("script command Архивировать_в_файл_csv: not available here, skipped").size(), 1);

    Stand stand;
    ws.services().archive = &stand;
    ws.services().charts = &stand;
    ws.services().excel = &stand;
    ws.services().slaveViews = &stand;
    // The fixed clock reads 07:08:09, so hh:nn labels become 07:08; the instance is cleared after
    // the run.
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    Clock::setInstance(clock);
    addVar(QStringLiteral("Ток"));
    ws.scriptContext().Cur_Perem = QStringLiteral("Ток");
    // "17" is this run's value text; with Cur_Perem Ток it fills the journal line as time, name
    // and value.
    in().RunLines(lines, QStringLiteral("17"));
    Clock::setInstance(nullptr);
    // 2*3 becomes 6; vertical scrolling passes 0 as the horizontal flag; ExcelQ passes 2, 3,
    // transfer 0 and no computer, while the other-computer form turns "x" into 0 and passes
    // transfer 2 and pc; Save_csv and Таблицу_в_Excel2 record nothing.
    EXPECT_EQ(stand.calls, (QStringList{"free f.csv A|B", "point Ch 1 6 07:08", "scroll Ch 0 -10",
                                        "excel Grid t.xls 2 3 0 ", "excel Grid t.xls 0 1 2 pc", "report R",
                                        "substitution", "journal J: 07:08  Ток  17"}));
}

TEST_F(Interpreter, SwitchingRecordNeedsAnOnOffValueAndAValidOldOne) {
    Stand stand;
    ws.services().archive = &stand;
    const int i = addVar(QStringLiteral("Q1"));
    ws.vars().perem(i).Rus_name = QStringLiteral("Выключатель 1");
    const QString line = QStringLiteral("TSGurnaltoSQL(\"Всегда\",\"tab\",\"x\",\"ПС-1\")");
    const struct {
        const char *value, *old;
    } cases[] = {{"True", "0"}, {"0", "1"}, {"1", "??"}, {"2", "1"}, {"1", ""}};
    for (const auto& c : cases) {
        // The context is rebuilt per case from the name, its index, the old value text and the
        // current value text.
        ws.scriptContext() = {QStringLiteral("Q1"), i, QString::fromUtf8(c.old), QString::fromUtf8(c.value)};
        in().RunScriptLine(line, QString());
    }
    EXPECT_EQ(stand.calls, (QStringList{QString("switching tab ПС-1 %1 Выключатель 1 Включение").arg(i),
                                        QString("switching tab ПС-1 %1 Выключатель 1 Отключение").arg(i)}));
}

// --- runaway scripts ---

TEST_F(Interpreter, SelfWritingScriptIsCutAtTheChainDepth) {
    // A's script writes Value+1 back to A, so each write sets off another; starting from 0.5 the
    // chain is cut at depth 16, leaving 0.5 + 16 = 16.5 and one log line.
    addVar(QStringLiteral("A"), QStringLiteral("0"),
           toCommaText({QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"A\",\"Value+1\")")}));
    ws.WriteValue(QStringLiteral("A"), QStringLiteral("0.5"));
    EXPECT_EQ(value(QStringLiteral("A")), "16.5"); // the last write is stored, its change cut
    EXPECT_EQ(logged("change chain cut at depth 16: A").size(), 1);
}

TEST_F(Interpreter, FanOutStopsAtTheLineBudgetWithOneLineAndTheEngineGoesOn) {
    // A budget of 1000 lines makes the doubling runs of A's two-line script stop quickly.
    in().setLineBudget(1000);
    // Each write differs from the last, so every line sets off a run of its own.
    const QString twice =
        toCommaText({QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"A\",\"rnd\")"),
                     QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"A\",\"rnd\")")});
    addVar(QStringLiteral("A"), QStringLiteral("0"), twice);
    addVar(QStringLiteral("B"), QStringLiteral("0"),
           toCommaText({QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"C\",\"Value\")")}));
    addVar(QStringLiteral("C"), QStringLiteral("0"));
    ws.WriteValue(QStringLiteral("A"), QStringLiteral("1"));
    // The stop is logged once for the whole run, not once per nested script.
    EXPECT_EQ(logged("script run of variable A stopped: more than 1000 lines"),
              QStringList{"script run of variable A stopped: more than 1000 lines"});
    EXPECT_EQ(log.filter("stopped: more than").size(), 1);

    // A change of the next cycle is a run of its own, with its budget whole.
    ws.vars().perem(ws.vars().FindPerem(u"B")).Value = QStringLiteral("9");
    ws.MainCycle();
    EXPECT_EQ(value(QStringLiteral("C")), "9");
    EXPECT_EQ(log.filter("stopped: more than").size(), 1);
}

} // namespace
