// Modes: the run-mode start and stop sequences, the edit password, closing,
// the processing tick and its guard.
#include "common/clock.h"
#include "common/textfile.h"
#include "engine_recorder.h"
#include "host/workstation.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;
using kordan::test::makeVar;
using kordan::test::Recorder;

namespace {

// Hex MD5 of the UTF-8 bytes. For an ASCII password like "secret" these are the same bytes as in
// cp1251, so the digest matches the cp1251 rule checked further down.
QString md5(const QString& s) {
    return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Each test gets a fresh workstation. The recorder is attached, scripted prompts stand in for an
// operator, log lines collect in logged, and the program folder is a temporary directory, so
// relative file names such as st.ini resolve there.
class RunMode : public ::testing::Test {
protected:
    std::unique_ptr<Workstation> wsPtr;
    Recorder rec;
    ScriptedPrompts prompts;
    QStringList logged;
    QTemporaryDir dir;

    void SetUp() override {
        kordan::test::ensureApp();
        wsPtr = std::make_unique<Workstation>();
        rec.attachTo(ws());
        ws().setPrompts(&prompts);
        ws().setLog([this](const QString& l) { logged << l; });
        ws().settings().programFolder = dir.path();
    }
    // Some tests install a fixed clock. Clearing the instance keeps it from leaking into the next
    // test.
    void TearDown() override { Clock::setInstance(nullptr); }
    Workstation& ws() { return *wsPtr; }
};

// Every start and stop step gets a callback that records its number and Run_Mode at the moment it
// runs. The test therefore sees both the order of the steps and where the mode flips.
TEST_F(RunMode, StartAndStopRunEveryStepInOrder) {
    QStringList order;
    for (int s = 1; s <= kStartStepCount; ++s)
        ws().runSequence().attach(StartStep(s), QString("svc%1").arg(s),
                                  [&, s] { order << QString("start %1 run=%2").arg(s).arg(ws().Run_Mode); });
    for (int s = 1; s <= kStopStepCount; ++s)
        ws().runSequence().attach(StopStep(s), QString("svc%1").arg(s),
                                  [&, s] { order << QString("stop %1 run=%2").arg(s).arg(ws().Run_Mode); });
    ws().startRunMode();
    ASSERT_EQ(order.size(), kStartStepCount);
    for (int s = 1; s <= kStartStepCount; ++s)
        EXPECT_EQ(order[s - 1], QString("start %1 run=%2").arg(s).arg(s >= 9 ? 1 : 0));
    EXPECT_TRUE(ws().isRunMode());
    EXPECT_EQ(logged.first(), "mode: run");
    EXPECT_TRUE(logged.contains("start svc21"));

    order.clear();
    ws().startRunMode(); // already on: nothing
    EXPECT_TRUE(order.isEmpty());

    ASSERT_TRUE(ws().returnToEditMode());
    ASSERT_EQ(order.size(), kStopStepCount);
    for (int s = 1; s <= kStopStepCount; ++s)
        EXPECT_EQ(order[s - 1], QString("stop %1 run=%2").arg(s).arg(s >= 4 ? 0 : 1));
    EXPECT_FALSE(ws().isRunMode());
    EXPECT_TRUE(logged.contains("mode: edit"));
    EXPECT_TRUE(logged.contains("stop svc6"));

    order.clear();
    EXPECT_FALSE(ws().returnToEditMode()); // in edit mode nothing happens
    EXPECT_TRUE(order.isEmpty());
}

// What the steps themselves do on a small project, and that the stop gives
// every timer and run-time field back.
TEST_F(RunMode, StartPreparesTheProjectAndStopReturnsEverything) {
    // The three intervals are distinct, so each timer's interval below shows which project field
    // it came from.
    ws().project().ProcessingInterval = 700;
    ws().project().Archive.Interval = 5000;
    ws().project().ExcelInterval = 3000;
    Tx2 opc = makeVar("opc", Slot_OPC);
    opc.ItemName = "x*2";
    opc.Path = "host";
    opc.Block_Value = 1;
    opc.Block_Quality = 1;
    opc.Arch_Interval = 1;
    // Any pointer from the recorder serves here. The check is only that the start resets Signal to
    // null.
    IecSignal* stale = rec.signal();
    opc.Signal = stale; // left from an earlier run
    ws().vars().append(opc);
    Tx2 k = makeVar("k", Slot_Constant, "1");
    k.Path = "x/10";
    ws().vars().append(k);
    // A null entry that is pushed into a binding list later, only to see the stop empty that list.
    SchemeObject* const bound = nullptr;
    ws().autorun = true;

    ws().startRunMode();
    // The caption begins with a blank, as does the edit-mode caption checked after the stop.
    EXPECT_EQ(ws().caption(), " Процесс");
    // Formulas prepared, blocks cleared, stale signals dropped.
    EXPECT_EQ(ws().vars().perem(1).Conv_Formula, "x*2");
    // For the OPC variable the formula comes from ItemName (x*2, while its Path holds "host"). For
    // the constant it comes from Path.
    EXPECT_EQ(ws().vars().perem(2).Conv_Formula, "x/10");
    EXPECT_EQ(ws().vars().perem(1).Block_Value, 0);
    EXPECT_EQ(ws().vars().perem(1).Block_Quality, 0);
    EXPECT_EQ(ws().vars().perem(1).Signal, nullptr);
    EXPECT_TRUE(ws().anyPeriodicArchive);
    EXPECT_TRUE(ws().csvArchivingAllowed);
    EXPECT_TRUE(ws().startupFlag);
    // The timers run at the project's intervals.
    EXPECT_TRUE(ws().Timer1.isActive());
    EXPECT_EQ(ws().Timer1.interval(), 700);
    EXPECT_TRUE(ws().ReadOPC_WD.isActive());
    // The OPC watchdog runs at a fixed 1000 ms rather than at a project interval.
    EXPECT_EQ(ws().ReadOPC_WD.interval(), 1000);
    EXPECT_TRUE(ws().DataToFil.isActive());
    EXPECT_EQ(ws().DataToFil.interval(), 5000);
    EXPECT_TRUE(ws().DataToEXCEL.isActive());
    EXPECT_EQ(ws().DataToEXCEL.interval(), 3000);
    EXPECT_TRUE(logged.contains("start processing cycle (700 ms)"));
    // The processing timer's timeout runs the cycle.
    rec.calls.clear();
    // Emitting timeout through a direct connection runs the connected slot before the call
    // returns, so the cycle can be checked without an event loop.
    ASSERT_TRUE(QMetaObject::invokeMethod(&ws().Timer1, "timeout", Qt::DirectConnection));
    // The constant k has the value 1, and its formula x/10 gives the displayed 0.1.
    EXPECT_EQ(rec.calls,
              (QStringList{"trends", "display k 0.1", "alarms"})); // the OPC value waits for its server

    ws().vars().perem(2).Bound_Controls.push_back(bound);
    // These four timers are started by hand here so the test can see the stop halt them as well.
    ws().Timer_ModBus_TCP.start();
    ws().Timer_demil_zone.start();
    ws().TimerShow.start();
    ws().TimerCommand.start();
    ASSERT_TRUE(ws().returnToEditMode());
    EXPECT_EQ(ws().caption(), " Редактирование процесса");
    EXPECT_EQ(ws().Run_Mode, 0);
    // The stop clears the autorun flag that was set before the start.
    EXPECT_FALSE(ws().autorun);
    EXPECT_TRUE(ws().vars().perem(2).Bound_Controls.empty());
    for (QTimer* t : {&ws().Timer1, &ws().ReadOPC_WD, &ws().DataToFil, &ws().DataToEXCEL,
                      &ws().Timer_ModBus_TCP, &ws().Timer_demil_zone, &ws().TimerShow, &ws().TimerCommand})
        EXPECT_FALSE(t->isActive()) << t->interval();
    EXPECT_TRUE(logged.contains("stop processing cycle"));
    // Back in edit mode the same timeout runs nothing.
    rec.calls.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(&ws().Timer1, "timeout", Qt::DirectConnection));
    EXPECT_TRUE(rec.calls.isEmpty()) << rec.calls.join(" | ").toStdString();
}

TEST_F(RunMode, AFailingServiceDoesNotStopTheSequence) {
    ws().runSequence().attach(StartStep::ConnectOpc, "OPC", [] { throw std::runtime_error("no server"); });
    bool later = false;
    ws().runSequence().attach(StartStep::StartServers, "IEC 104", [&] { later = true; });
    ws().startRunMode();
    EXPECT_TRUE(later);
    // The sequence logs the step's name with the exception text and still goes on to the later
    // steps.
    EXPECT_TRUE(logged.contains("start OPC: error: no server"));
}

TEST_F(RunMode, StartPreparesVariables) {
    // The file sits in the program folder, and AppName names it relatively.
    ASSERT_TRUE(writeTextLines(dir.filePath("st.ini"), {"[Q1]", "State=1"}));
    Tx2 ini = makeVar("ini", Slot_IniFile, "x");
    ini.AppName = "st.ini";
    ini.TopicName = "Q1";
    ini.ItemName = "State";
    ini.Block_Value = 1;
    ini.Block_Quality = 1;
    ini.Path = "x";
    const int a = ws().vars().append(ini);
    // A copy of the ini variable that asks for a key the file lacks.
    Tx2 missing = ini;
    missing.Perem = "missing";
    missing.ItemName = "Nope";
    const int b = ws().vars().append(missing);
    Tx2 opc = makeVar("opc", Slot_OPC);
    opc.ItemName = "x*2";
    opc.Path = "host";
    const int c = ws().vars().append(opc);
    Tx2 file = makeVar("file", Slot_File);
    file.Path = "data.txt";
    const int d = ws().vars().append(file);
    Tx2 sp = makeVar("sp", Slot_SetPoint);
    sp.Path = "out.txt";
    const int e = ws().vars().append(sp);

    ws().startRunMode();
    EXPECT_EQ(ws().vars().perem(a).Value, "1");
    EXPECT_EQ(ws().vars().perem(a).Block_Value, 0);
    EXPECT_EQ(ws().vars().perem(a).Block_Quality, 0);
    EXPECT_EQ(ws().vars().perem(b).Value, "???");
    EXPECT_EQ(ws().vars().perem(a).Conv_Formula, "x");
    EXPECT_EQ(ws().vars().perem(c).Conv_Formula, "x*2");
    // Ini variables take their formula from Path and OPC variables from ItemName. File and
    // set-point variables, whose Path is a file name, get none.
    EXPECT_EQ(ws().vars().perem(d).Conv_Formula, "");
    EXPECT_EQ(ws().vars().perem(e).Conv_Formula, "");
}

TEST_F(RunMode, StartNamesTheDdeSourcesThatGetNoValueHere) {
    Tx2 dde = makeVar("Level", Slot_DDE);
    dde.AppName = "Plc";
    dde.TopicName = "T";
    dde.ItemName = "I";
    ws().vars().append(dde);
    ws().startRunMode();
    // The log line names the variable with its service, topic and item.
    EXPECT_TRUE(logged.contains("not served on this platform (no DDE): variable Level (service Plc, topic T, item I)"))
        << logged.join("\n").toStdString();
}

TEST_F(RunMode, ProcessingIntervalAbove500SetsTheTimer) {
    ws().project().ProcessingInterval = 300;
    ws().startRunMode();
    // 300 ms is not above 500, so the timer keeps the 2000 it has on a first start.
    EXPECT_EQ(ws().Timer1.interval(), 2000);
    ws().returnToEditMode();
    ws().project().ProcessingInterval = 1500;
    ws().startRunMode();
    EXPECT_EQ(ws().Timer1.interval(), 1500);
    ws().returnToEditMode();
    ws().project().ProcessingInterval = 400;
    ws().startRunMode();
    EXPECT_EQ(ws().Timer1.interval(), 1500); // keeps the previous one
}

// --- edit password and closing ---

TEST_F(RunMode, NoEditPasswordAsksNothing) {
    ws().startRunMode();
    EXPECT_TRUE(ws().returnToEditMode());
    // With no edit password hash set, returning to edit mode asks nothing.
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(RunMode, EditPasswordAllowsThreeAttempts) {
    ws().project().Users.EditPasswordHash = md5("secret");
    ws().startRunMode();
    // Three wrong answers are queued ahead of the right one.
    prompts.texts = {"a", "b", "c", "secret"};
    EXPECT_FALSE(ws().returnToEditMode());
    EXPECT_TRUE(ws().isRunMode());
    // Each wrong attempt asks once and reports once. After the third attempt the workstation stays
    // in run mode, and "secret" is left unread in the queue.
    EXPECT_EQ(prompts.asked, (QStringList{"password: Введите пароль", "message: Неверный пароль",
                                          "password: Введите пароль", "message: Неверный пароль",
                                          "password: Введите пароль", "message: Неверный пароль"}));
    prompts.asked.clear();
    EXPECT_TRUE(ws().returnToEditMode()); // "secret" is next
    EXPECT_FALSE(ws().isRunMode());
}

TEST_F(RunMode, EditPasswordDigestIsOfTheCp1251Bytes) {
    // "пароль" in cp1251
    ws().project().Users.EditPasswordHash = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray("\xef\xe0\xf0\xee\xeb\xfc"), QCryptographicHash::Md5).toHex());
    ws().startRunMode();
    prompts.texts = {"пароль"};
    EXPECT_TRUE(ws().returnToEditMode());
}

TEST_F(RunMode, CancelRefusesAtOnce) {
    ws().project().Users.EditPasswordHash = md5("secret");
    ws().startRunMode();
    prompts.texts = {QString()}; // Cancel
    EXPECT_FALSE(ws().returnToEditMode());
    // A cancel still gets the wrong-password message, but only once, and it sets
    // passwordCancelled.
    EXPECT_EQ(prompts.asked, (QStringList{"password: Введите пароль", "message: Неверный пароль"}));
    EXPECT_TRUE(ws().passwordCancelled);
}

TEST_F(RunMode, ClosingInRunModeAsksAndSkipsThePassword) {
    ws().project().Users.EditPasswordHash = md5("secret");
    EXPECT_TRUE(ws().requestClose()); // edit mode: no question
    EXPECT_TRUE(prompts.asked.isEmpty());

    ws().startRunMode();
    // No and Cancel both keep run mode. Only Yes closes, and it leaves run mode without asking for
    // the password even though a hash is set.
    prompts.answers = {Answer::No, Answer::Cancel, Answer::Yes};
    EXPECT_FALSE(ws().requestClose());
    EXPECT_FALSE(ws().requestClose());
    EXPECT_TRUE(ws().isRunMode());
    EXPECT_TRUE(ws().requestClose());
    EXPECT_FALSE(ws().isRunMode());
    EXPECT_EQ(prompts.asked,
              (QStringList{"ask: Вы действительно хотите выйти? ", "ask: Вы действительно хотите выйти? ",
                           "ask: Вы действительно хотите выйти? "}));
}

TEST_F(RunMode, HeadlessPromptsDecline) {
    QStringList lines;
    // Each declined question is logged through the callback given to HeadlessPrompts.
    HeadlessPrompts h([&](const QString& l) { lines << l; });
    // A three-button question comes back Cancel, and a two-button one comes back No.
    EXPECT_EQ(h.ask("q", Buttons::YesNoCancel), Answer::Cancel);
    EXPECT_EQ(h.ask("q", Buttons::YesNo), Answer::No);
    EXPECT_FALSE(h.password("Введите пароль", "").has_value());
    EXPECT_FALSE(h.input("c", "p", "i").has_value());
    EXPECT_EQ(lines, (QStringList{"question declined (no operator): q", "question declined (no operator): q",
                                  "password declined (no operator): Введите пароль",
                                  "input declined (no operator): c"}));
    ws().setPrompts(nullptr); // back to the built-in headless prompts
    ws().project().Users.EditPasswordHash = md5("secret");
    ws().startRunMode();
    // The built-in headless prompts give no password, so the return is refused; the close question
    // is declined too.
    EXPECT_FALSE(ws().returnToEditMode());
    EXPECT_FALSE(ws().requestClose());
}

// --- the processing tick ---

TEST_F(RunMode, TickOutsideRunModeStopsItsTimer) {
    // The timer is started while the workstation is still in edit mode.
    ws().Timer1.start();
    ws().mainTimerTick();
    // The tick finds no run mode, stops its own timer and records nothing.
    EXPECT_FALSE(ws().Timer1.isActive());
    EXPECT_TRUE(rec.calls.isEmpty());
}

TEST_F(RunMode, TickRunsCycleAlarmsAndSlaveRefresh) {
    ws().vars().append(makeVar("v", Slot_Constant, "1"));
    ws().startRunMode();
    rec.calls.clear();
    ws().mainTimerTick();
    EXPECT_EQ(rec.calls, (QStringList{"trends", "display v 1", "alarms"}));
    EXPECT_TRUE(ws().Timer1.isActive());
    // The tick leaves cycleGuard set, here and also after the nested and the failing cycles below.
    EXPECT_TRUE(ws().cycleGuard);
    rec.calls.clear();
    rec.slavesOn = true;
    ws().mainTimerTick();
    // On this second tick the display call is absent, and with slavesOn set, slaveRefresh follows
    // alarms.
    EXPECT_EQ(rec.calls, (QStringList{"trends", "alarms", "slaveRefresh"}));
}

TEST_F(RunMode, NestedTickDoesNotStartASecondCycle) {
    Tx2 v = makeVar("v", Slot_Constant, "1");
    // A script text on the variable makes the cycle call the recorder's onScript hook.
    v.Script = "\"Всегда\"";
    ws().vars().append(v);
    ws().startRunMode();
    int cycles = 0;
    rec.onTrends = [&] { ++cycles; };
    // The hook re-enters mainTimerTick while the first cycle is still running. onTrends counts the
    // cycles that actually start.
    rec.onScript = [&](const QString&, const QString&) { ws().mainTimerTick(); };
    ws().mainTimerTick();
    EXPECT_EQ(cycles, 1);
    EXPECT_TRUE(ws().cycleGuard);
    EXPECT_TRUE(ws().Timer1.isActive());
}

TEST_F(RunMode, TickSurvivesAFailingCycle) {
    Tx2 v = makeVar("v", Slot_Constant, "1");
    v.Script = "\"Всегда\"";
    ws().vars().append(v);
    ws().startRunMode();
    rec.onScript = [&](const QString&, const QString&) { throw std::runtime_error("script failed"); };
    ws().mainTimerTick();
    EXPECT_TRUE(ws().cycleGuard);
    EXPECT_TRUE(ws().Timer1.isActive());
    // The tick catches the exception, logs its text after "processing tick failed: " and keeps its
    // timer running.
    EXPECT_TRUE(logged.contains("processing tick failed: script failed"));
}

TEST_F(RunMode, StartupFlagAndDmzStepFollowTheSecondsSinceStart) {
    const QDateTime t0(QDate(2026, 1, 1), QTime(12, 0, 0));
    auto clock = std::make_shared<FixedClock>(t0);
    // The fixed clock makes the seconds since start exact for every tick.
    Clock::setInstance(clock);
    ws().startRunMode();
    EXPECT_TRUE(ws().startupFlag);
    // Each case holds the seconds after t0, the expected startupFlag, and whether dmzStep is
    // recorded.
    struct Case {
        int sec;
        bool flag;
        bool dmz;
    } cases[] = {{1, true, false},   {4, true, true},    {10, true, false},  {11, false, false},
                 {61, false, false}, {64, false, true},  {65, false, false}, {120, false, false},
                 {122, false, true}, {185, false, true}, {200, false, false}};
    // Ticks 3 s apart seldom meet second 2 itself: the first tick at or after
    // it does the minute's step, once.
    for (const Case& c : cases) {
        rec.calls.clear();
        // Trace of the cases. The flag holds through second 10 and is false from 11. Second 4 is
        // the first tick at or after second 2 of minute 0, so it steps; 10 is in the same minute
        // and does not. 61 is second 1 of minute 1, too early, and 64 steps. 120 is second 0 and
        // 122 steps. 185 is second 5 of minute 3 and is the first tick there, so it steps; 200
        // does not.
        clock->set(t0.addSecs(c.sec));
        ws().mainTimerTick();
        EXPECT_EQ(ws().startupFlag, c.flag) << c.sec;
        EXPECT_EQ(rec.calls.contains("dmzStep"), c.dmz) << c.sec;
    }
    // Each start sets the flag again.
    ws().returnToEditMode();
    ws().startRunMode();
    EXPECT_TRUE(ws().startupFlag);
}

TEST_F(RunMode, AutorunOpensTheLoadProjectExactExtensionOnly) {
    // The demo project is read from the source tree and copied under two spellings.
    const QString src = QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo/demo.kpr");
    const QString upper = dir.filePath("DEMO.KPR");
    ASSERT_TRUE(QFile::copy(src, upper));
    ws().setAutorun(upper, false);
    ws().secondTick();
    EXPECT_EQ(ws().vars().PeremCount(), 0); // capitals: neither project nor scheme

    // The second workstation has no recorder, prompts or log attached.
    auto other = std::make_unique<Workstation>();
    const QString lower = dir.filePath("demo.kpr");
    ASSERT_TRUE(QFile::copy(src, lower));
    // With the lower-case extension the project loads, and with the second argument true the
    // workstation ends in run mode.
    other->setAutorun(lower, true);
    other->secondTick();
    // The demo's thirteen variables, from "U_110" to "Started".
    ASSERT_EQ(other->vars().PeremCount(), 15);
    EXPECT_EQ(other->vars().perem(1).Perem, "U_110");
    EXPECT_EQ(other->vars().perem(11).Perem, "U_max");
    EXPECT_TRUE(other->isRunMode());
}

TEST_F(RunMode, AutorunOpensNothingMissingAndStartsRunMode) {
    // A name that does not exist loads nothing, yet run mode still starts. autorun stays set until
    // returning to edit mode clears it.
    ws().setAutorun("no_such_project.kpr", true);
    ws().secondTick();
    EXPECT_TRUE(ws().isRunMode());
    EXPECT_TRUE(ws().autorun);
    ws().returnToEditMode();
    EXPECT_FALSE(ws().autorun);
}

} // namespace
