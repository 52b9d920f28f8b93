// The alarm check of each tick on a run-mode workstation: raising, clearing,
// display order and lines, journal messages, sounds and acknowledgement.
#include "alarms/alarmengine.h"
#include "common/clock.h"
#include "core/engine_recorder.h"
#include "host/workstation.h"
#include "model/users.h"
#include "scripts/soundplayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Keeps only journal writes and marks free events apart from per-variable ones, so expectations
// show which kind came. History and journal records are ignored.
struct Journal : HistoryService {
    QStringList lines;
    void historyRecord(const QString&, int, int, double) override {}
    void journalRecord(const QString&, int, const QString&) override {}
    void writeJournal(int index, const QString& text, bool freeEvent, const QString&) override {
        lines << (freeEvent ? QString("free: ") : QString("var %1: ").arg(index)) + text;
    }
};

// Records absolute paths so they can be compared with the files the test made, never reports
// playing, and counts stop calls for the acknowledgement checks.
struct RecordingPlayer : SoundPlayer {
    QStringList played;
    int stops = 0;
    void play(const QString& path) override { played << QFileInfo(path).absoluteFilePath(); }
    bool isPlaying() const override { return false; }
    void stop() override { ++stops; }
};

// One alarm definition per brace line, in field order. Trailing fields default, so most cases stop
// after the message, condition or priority. A Reserved of 1, used in the acknowledgement fixture,
// makes the alarm wait for an operator.
struct Def {
    const char* name;
    const char* message;
    const char* condition;
    int priority = 0;
    int journal = 0;
    const char* clear = "";
    int reserved = 0;
    const char* wave = "";
};

// "dd-mm-yy hh:mm:ss" of the fixed clock, 16 blanks, priority, 11 blanks, message.
QString line(const char* priority, const char* message) {
    // Every line carries the fixed clock's time. Tests that advance the clock spell their lines
    // out instead.
    return QString("15-03-26 07:08:09") + QString(16, ' ') + QString::fromUtf8(priority) + QString(11, ' ') +
           QString::fromUtf8(message);
}

class Alarms : public ::testing::Test {
protected:
    Workstation ws;
    Journal journal;
    RecordingPlayer player;
    ScriptedPrompts prompts;
    QStringList logged;
    QTemporaryDir dir;
    // A fixed clock makes the raise time, and so every display line, predictable.
    std::shared_ptr<FixedClock> clock =
        std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 15), QTime(7, 8, 9)));
    std::unique_ptr<AlarmEngine> engine;

    // The prompts, log, program folder, journal and sound player are all installed before the
    // engine is built. Variables A, B, C and X are appended and start at "0".
    void SetUp() override {
        kordan::test::ensureApp();
        Clock::setInstance(clock);
        ws.setPrompts(&prompts);
        ws.setLog([this](const QString& l) { logged << l; });
        ws.settings().programFolder = dir.path();
        ws.services().history = &journal;
        ws.services().sound = &player;
        engine = std::make_unique<AlarmEngine>(ws);
        for (const char* n : {"A", "B", "C", "X"})
            ws.vars().append(kordan::test::makeVar(n, 0, "0"));
    }
    // Leaves run mode only if a test entered it, marking the workstation as closing first. Then it
    // drops the clock set in SetUp.
    void TearDown() override {
        if (ws.isRunMode()) {
            ws.closing = true;
            ws.returnToEditMode();
        }
        Clock::setInstance(nullptr);
    }
    // Appends to the project's alarm list and never clears it, so callers clear first when they
    // need a fresh list.
    void define(std::initializer_list<Def> defs) {
        for (const Def& d : defs) {
            TAlarm_Type a;
            a.Name = QString::fromUtf8(d.name);
            a.Message = QString::fromUtf8(d.message);
            a.Condition = QString::fromUtf8(d.condition);
            a.Priority = d.priority;
            a.Journal = uint8_t(d.journal);
            a.ClearMessage = QString::fromUtf8(d.clear);
            a.Reserved = d.reserved;
            a.WaveFile = QString::fromUtf8(d.wave);
            ws.project().Alarms.push_back(a);
        }
    }
    // Takes space-separated NAME=VALUE words and stores each value as text in the named variable.
    void set(const QString& assignments) {
        for (const QString& a : assignments.split(' ', Qt::SkipEmptyParts)) {
            const QStringList kv = a.split('=');
            ws.vars().perem(ws.vars().FindPerem(kv[0])).Value = kv[1];
        }
    }
    // With no argument nothing is assigned, which checks that an unchanged state changes nothing.
    void tick(const QString& assignments = {}) {
        set(assignments);
        engine->checkAlarms();
    }
};

// ---------------------------------------------------------------- the tick

struct TickStep {
    // Assignments made before this step's tick.
    const char* set;
    QStringList lines;   // display lines after the tick
    QStringList journal; // journal lines written by the tick
};
struct TickCase {
    const char* what;
    std::vector<Def> defs;
    std::vector<TickStep> steps;
};

// A condition value of 1 raises, 0 clears, and 2 does neither. With the journal flag on, the raise
// writes the message and the clear writes the clear message as free events; an empty text writes
// nothing.
TEST_F(Alarms, TickTable) {
    const std::vector<TickCase> cases = {
        {"always raised at the first tick and never cleared",
         {{"Всегда", "Работа", "Всегда", 5, 1, "Стоп"}},
         {{"", {line("5", "Работа")}, {"free: Работа"}}, {"A=1 B=1 C=1", {line("5", "Работа")}, {}}}},
        {"priority 7 above 3, priority 0 last, whatever the raise order",
         {{"P3", "три", "A", 3}, {"P7", "семь", "B", 7}, {"P0", "ноль", "C", 0}},
         {{"A=1", {line("3", "три")}, {}},
          {"C=1", {line("3", "три"), line("0", "ноль")}, {}},
          {"B=1", {line("7", "семь"), line("3", "три"), line("0", "ноль")}, {}}}},
        {"A and C clear together around B, each with its own message",
         {{"A", "a", "A", 1, 1, "снят a"}, {"B", "b", "B", 1, 1, "снят b"}, {"C", "c", "C", 1, 1, "снят c"}},
         {{"A=1 B=1 C=1", {line("1", "a"), line("1", "b"), line("1", "c")}, {"free: a", "free: b", "free: c"}},
          {"A=0 C=0", {line("1", "b")}, {"free: снят a", "free: снят c"}},
          {"C=1", {line("1", "b"), line("1", "c")}, {"free: c"}}}},
        {"a condition giving 2 neither raises nor clears",
         {{"X", "икс", "X", 4, 1, "снят"}},
         {{"X=2", {}, {}}, {"X=1", {line("4", "икс")}, {"free: икс"}}, {"X=2", {line("4", "икс")}, {}},
          {"X=0", {}, {"free: снят"}}}},
        {"journal on with an empty message: shown, nothing journalled",
         {{"E", "", "A", 2, 1, ""}},
         {{"A=1", {line("2", "")}, {}}, {"A=0", {}, {}}}},
        {"an unknown name counts as 0",
         {{"U", "нет", "Nope", 1, 1}, {"Z", "ноль", "Nope=0", 1, 1}},
         {{"", {line("1", "ноль")}, {"free: ноль"}}}},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no definitions, an empty active list and all variables at 0, so no
        // state leaks between cases.
        ws.project().Alarms.clear();
        engine->clear();
        for (const Def& d : c.defs)
            define({d});
        set("A=0 B=0 C=0 X=0");
        for (size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE(s);
            // Emptied before each tick, so each step expects only its own journal writes.
            journal.lines.clear();
            tick(c.steps[s].set);
            EXPECT_EQ(engine->displayLines(), c.steps[s].lines);
            EXPECT_EQ(journal.lines, c.steps[s].journal);
        }
    }
}

// The alarm with priority 9 is raised 61000 ms after 07:08:09, at 07:09:10. The display puts it
// above the earlier priority-7 alarm. The active list keeps raise order, so its first row is the
// priority-7 one.
TEST_F(Alarms, LineTextAndActiveListOrder) {
    define({{"Масло", "Масло перегрето", "A", 7}, {"Выкл", "Выключатель отключен", "B", 9}});
    tick("A=1");
    clock->advanceMs(61000);
    tick("B=1");
    EXPECT_EQ(engine->displayLines(),
              QStringList({"15-03-26 07:09:10                9           Выключатель отключен",
                           "15-03-26 07:08:09                7           Масло перегрето"}));
    // Other views read the active list in its own order, as a copy.
    const std::vector<ActiveAlarmRow> rows = ws.services().alarms->activeAlarms();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].message, "Масло перегрето");
    EXPECT_EQ(rows[0].priority, 7);
    EXPECT_EQ(rows[1].time, QDateTime(QDate(2026, 3, 15), QTime(7, 9, 10)));
}

// The signal fires only when the shown lines change. The idle tick and A=2 leave them alone, so 1
// raise plus 1 clear gives 2.
TEST_F(Alarms, DisplaysUntouchedWhenNothingChanged) {
    define({{"A", "a", "A", 1}});
    int changed = 0;
    QObject::connect(engine.get(), &AlarmEngine::displayChanged, [&] { ++changed; });
    tick("A=1");
    tick();
    tick("A=2");
    EXPECT_EQ(changed, 1);
    tick("A=0");
    EXPECT_EQ(changed, 2);
}

// In run mode the workstation's main tick runs the alarm check, without the test calling the
// engine itself.
TEST_F(Alarms, TheMainTickChecksAlarmsInRunMode) {
    define({{"A", "a", "A", 1}});
    ws.startRunMode();
    set("A=1");
    ws.mainTimerTick();
    EXPECT_EQ(engine->displayLines(), QStringList({line("1", "a")}));
}

// ---------------------------------------------------------------- mends

TEST_F(Alarms, AFailingConditionSkipsOnlyItself) {
    // (A-1)^0.5 cannot be computed for A = 0: the power of a negative base.
    define({{"F", "f", "(A-1)^0.5", 1, 1, "снят f"}, {"B", "b", "B", 2}});
    // F fails while B is still raised. The failure is logged once for each unbroken run of
    // failures: a success in between (A=2) lets the next failure log again, giving 2 entries. A=1
    // gives 0^0.5 = 0 and clears F.
    tick("A=0 B=1");
    EXPECT_EQ(engine->displayLines(), QStringList({line("2", "b")}));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0], "alarm F: condition cannot be evaluated: Немогу вычислить x^y");
    tick();
    EXPECT_EQ(logged.size(), 1); // once while it keeps failing
    tick("A=2");                 // sqrt(1) = 1
    EXPECT_EQ(engine->displayLines(), QStringList({line("2", "b"), line("1", "f")}));
    tick("A=0"); // fails again: the raised alarm keeps its state
    EXPECT_EQ(engine->displayLines(), QStringList({line("2", "b"), line("1", "f")}));
    EXPECT_EQ(logged.size(), 2);
    tick("A=1");
    EXPECT_EQ(engine->displayLines(), QStringList({line("2", "b")}));
}

// Priorities are ordered as numbers, not as text: 10 sits above 5, and -3 sits below 0.
TEST_F(Alarms, PrioritiesOutsideTheRangeAreShown) {
    define({{"M", "минус", "A", -3}, {"N", "ноль", "A", 0}, {"T", "двенадцать", "A", 12},
            {"D", "десять", "A", 10}, {"F", "пять", "A", 5}});
    tick("A=1");
    EXPECT_EQ(engine->displayLines(), QStringList({line("12", "двенадцать"), line("10", "десять"),
                                                   line("5", "пять"), line("0", "ноль"), line("-3", "минус")}));
}

// Returning to edit mode keeps the active list. The next run start drops alarms whose definition
// is gone: resize(1) keeps only A's, so 3 becomes 1.
TEST_F(Alarms, AlarmsOfDeletedDefinitionsAreDroppedAtRunStart) {
    define({{"A", "a", "A", 1}, {"B", "b", "B", 2}, {"C", "c", "C", 3}});
    ws.startRunMode();
    tick("A=1 B=1 C=1");
    ws.returnToEditMode();
    // Edit mode keeps the list; two definitions are deleted.
    EXPECT_EQ(engine->AlarmCount(), 3);
    ws.project().Alarms.resize(1);
    ws.startRunMode();
    EXPECT_EQ(engine->AlarmCount(), 1);
    tick();
    EXPECT_EQ(engine->displayLines(), QStringList({line("1", "a")}));
    tick("A=0");
    EXPECT_EQ(engine->AlarmCount(), 0);
}

// Opening a project clears the active list and emits exactly one display change, even when the
// file does not exist.
TEST_F(Alarms, OpeningAProjectClearsTheActiveList) {
    define({{"A", "a", "A", 1}});
    tick("A=1");
    int changed = 0;
    QObject::connect(engine.get(), &AlarmEngine::displayChanged, [&] { ++changed; });
    ws.openProjectFile(dir.filePath("missing.kpr"));
    EXPECT_EQ(engine->AlarmCount(), 0);
    EXPECT_TRUE(engine->displayLines().isEmpty());
    EXPECT_EQ(changed, 1);
}

// ---------------------------------------------------------------- sounds

TEST_F(Alarms, SoundFileFoundAsGivenInTheProgramFolderOrItsSounds) {
    // Sounds is the subfolder searched after the program folder itself.
    QDir(dir.path()).mkpath("Sounds");
    QTemporaryDir elsewhere;
    const QString given = elsewhere.filePath("given.wav");
    // The files only need to exist, since the recording player never reads them.
    for (const QString& f : {given, dir.filePath("top.wav"), dir.filePath("Sounds/deep.wav")}) {
        QFile w(f);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write("RIFF");
    }
    define({{"G", "g", "A", 1, 0, "", 0, ""}, {"T", "t", "B", 1, 0, "", 0, "top.wav"},
            {"D", "d", "C", 1, 0, "", 0, "deep.wav"}, {"M", "m", "X", 1, 0, "", 0, "missing.wav"}});
    // Def holds const char*, so the absolute path outside the program folder is set on the stored
    // definition afterwards.
    ws.project().Alarms[0].WaveFile = given;
    tick("A=1");
    tick("B=1");
    tick("C=1");
    tick("X=1"); // a missing file is skipped silently
    EXPECT_EQ(player.played, QStringList({QFileInfo(given).absoluteFilePath(),
                                          QFileInfo(dir.filePath("top.wav")).absoluteFilePath(),
                                          QFileInfo(dir.filePath("Sounds/deep.wav")).absoluteFilePath()}));
    EXPECT_TRUE(logged.isEmpty());
    // Several raised in one tick: the last one's sound replaces the others at once.
    player.played.clear();
    // Everything is cleared first, so the next tick raises three alarms at once. The player then
    // sees one play call, not three.
    tick("A=0 B=0 C=0 X=0");
    tick("A=1 B=1 C=1");
    EXPECT_EQ(player.played, QStringList({QFileInfo(dir.filePath("Sounds/deep.wav")).absoluteFilePath()}));
}

// ---------------------------------------------------------------- acknowledgement

class Acknowledgement : public Alarms {
protected:
    // Adds user ivan with a hashed password for the registration prompt. K waits for
    // acknowledgement (Reserved 1) with the journal on; P is plain.
    void SetUp() override {
        Alarms::SetUp();
        TUsers u;
        u.Login = "ivan";
        u.PasswordHash = PasswordHash("секрет");
        ws.project().Users.Users.push_back(u);
        define({{"K", "Насос", "A", 5, 1, "Насос в норме", 1}, {"P", "Плановый", "B", 3, 1, "", 0}});
    }
};

TEST_F(Acknowledgement, HeldUntilAcknowledgedByAnOperator) {
    tick("A=1");
    EXPECT_TRUE(engine->displayList()[0].NeedsAck);
    tick("A=0"); // cleared first: journalled now, kept greyed
    EXPECT_EQ(journal.lines, QStringList({"free: Насос", "free: Насос в норме"}));
    ASSERT_EQ(engine->displayLines(), QStringList({line("5", "Насос")}));
    EXPECT_TRUE(engine->displayList()[0].Held);

    // Nobody registered and the registration cancelled: refused.
    EXPECT_FALSE(engine->acknowledge(0));
    EXPECT_EQ(prompts.asked, QStringList({"registration: ivan",
                                          "message: Квитировать аларм может только зарегистрированный оператор"}));
    EXPECT_EQ(engine->AlarmCount(), 1);

    prompts.registrations.push_back({"ivan", "секрет"});
    clock->advanceMs(5000);
    // The acknowledgement is journalled with the alarm's message and the operator. The held alarm
    // is removed and the sound is stopped once.
    EXPECT_TRUE(engine->acknowledge(0));
    EXPECT_EQ(journal.lines.last(), "free: Квитирован аларм: Насос, оператор ivan");
    EXPECT_EQ(engine->AlarmCount(), 0);
    EXPECT_EQ(player.stops, 1);
}

// Scheme list boxes and the web page must not show a cleared alarm as a current one.
TEST_F(Acknowledgement, HeldAlarmsAreMarkedInListBoxesAndForOtherViews) {
    // One alarm list box stands in for the scheme. objectChanged counts repaints.
    struct Lists : DisplayService {
        SchemeObject box{QStringLiteral("TAlarmListBox"), QStringLiteral("AlarmLstBx1")};
        int repaints = 0;
        void updateBound(const std::vector<SchemeObject*>&, const QString&, const QString&) override {}
        bool writeElement(const QString&, const QString&) override { return false; }
        void deliverToObject(int, const QString&, const QString&) override {}
        void objectChanged(SchemeObject&) override { ++repaints; }
        std::vector<SchemeObject*> alarmLists() const override { return {const_cast<SchemeObject*>(&box)}; }
    } lists;
    // The engine is given the display service directly, so it fills this list box.
    AlarmEngine fed(ws, &lists);
    fed.startRun();
    set("A=1 B=1");
    fed.checkAlarms();
    set("A=0");
    fed.checkAlarms(); // "Насос" cleared, waiting; "Плановый" current
    EXPECT_EQ(lists.box.strings(u"Items.Strings"), QStringList({line("5", "Насос"), line("3", "Плановый")}));
    // Index 0, the cleared alarm still waiting, is dimmed; the active one is not.
    EXPECT_EQ(lists.box.dimmedItems(), std::vector<int>{0});
    // One repaint for each tick that changed the lines.
    EXPECT_EQ(lists.repaints, 2);
    const std::vector<ActiveAlarmRow> rows = fed.activeAlarms();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].message, "Насос");
    EXPECT_TRUE(rows[0].held);
    EXPECT_FALSE(rows[1].held);
}

// Re-raising while held makes the alarm active again and resets its time to 07:08:11, which is
// 2000 ms after 07:08:09. Acknowledging it then does not remove it, and it clears later like a
// plain alarm.
TEST_F(Acknowledgement, RaisedAgainWhileHeldAndAcknowledgedWhileActive) {
    tick("A=1 B=1");
    tick("A=0");
    clock->advanceMs(2000);
    tick("A=1"); // active again, still waiting
    EXPECT_FALSE(engine->displayList()[0].Held);
    EXPECT_EQ(engine->displayList()[0].Time, QDateTime(QDate(2026, 3, 15), QTime(7, 8, 11)));
    prompts.registrations.push_back({"ivan", "секрет"});
    EXPECT_TRUE(engine->acknowledgeAll());
    EXPECT_FALSE(engine->anyUnacknowledged());
    EXPECT_EQ(engine->AlarmCount(), 2); // acknowledged, still active: clears as any other
    // The second call finds nothing waiting and returns false.
    EXPECT_FALSE(engine->acknowledgeAll()); // nothing left waiting
    tick("A=0");
    EXPECT_EQ(engine->displayLines(), QStringList({line("3", "Плановый")}));
}

// A default definition has Reserved 0, so it is removed on the tick its condition drops to 0.
TEST(AlarmPlainDefinitions, NeverWaitForAcknowledgement) {
    // Stored projects hold 0 in Reserved: cleared at once, as always.
    kordan::test::ensureApp();
    Workstation ws;
    AlarmEngine engine(ws);
    ws.vars().append(kordan::test::makeVar("A", 0, "1"));
    TAlarm_Type d;
    d.Condition = "A";
    ws.project().Alarms.push_back(d);
    engine.checkAlarms();
    EXPECT_FALSE(engine.anyUnacknowledged());
    ws.vars().perem(1).Value = "0";
    engine.checkAlarms();
    EXPECT_EQ(engine.AlarmCount(), 0);
}

} // namespace
