// Named script timers with real QTimers and the start-up script, on a real
// workstation going through its modes.
#include "common/commatext.h"
#include "model/projectfile.h"
#include "script_fixture.h"
#include "scripts/scripttimers.h"

using namespace kordan;
using namespace kordan::test;

namespace {

// Fixture helpers: addCounting builds a self-counting timer, and count reads its variable.
// TearDown leaves run mode so no timer keeps firing once the test body ends.
class Timers : public ScriptFixture {
protected:
    ScriptTimers& timers() { return ws.scriptTimers(); }
    // A timer whose script adds 1 to the variable of the same name.
    int addCounting(const QString& name, int interval) {
        // The counter starts at "0" so that "name+1" gives 1 after the first tick.
        addVar(name, QStringLiteral("0"));
        // EXPECT_TRUE turns a rejected (for example duplicate) name into a test failure. The index
        // is then looked up, not assumed.
        EXPECT_TRUE(timers().add(name));
        const int i = timers().indexOf(name);
        timers().setInterval(i, interval);
        timers().setScript(
            i, toCommaText(
                   {QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"%1\",\"%1+1\")").arg(name)}));
        return i;
    }
    // toInt gives 0 for text that is not a number, so an unset counter reads as 0.
    int count(const QString& name) { return value(name).toInt(); }
    void TearDown() override {
        ws.closing = true;
        ws.returnToEditMode();
    }
};

// Names must start with an ASCII letter or underscore and continue with letters, digits or
// underscores. Comparison ignores case, so "gl_timer1" clashes with "Gl_Timer1". Cyrillic, blanks,
// a leading digit and the empty name are refused. A new timer gets script " " (one blank line), a
// 1000 ms interval and starts inactive. Removing index 0 shrinks the project's Timers too and
// moves "_t2" down to index 0.
TEST_F(Timers, NamesAreUniqueIdentifiersWhateverTheCase) {
    EXPECT_TRUE(timers().add(QStringLiteral("Gl_Timer1")));
    EXPECT_FALSE(timers().add(QStringLiteral("Gl_Timer1")));
    EXPECT_FALSE(timers().add(QStringLiteral("gl_timer1")));
    EXPECT_TRUE(timers().add(QStringLiteral("_t2")));
    for (const char* bad : {"Таймер", "a b", "1abc", ""})
        EXPECT_FALSE(timers().add(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(timers().count(), 2);
    EXPECT_EQ(timers().indexOf(u"GL_TIMER1"), 0);
    EXPECT_EQ(timers().at(1).Script, "\" \"");
    EXPECT_EQ(timers().at(1).Interval, 1000);
    EXPECT_FALSE(timers().isActive(1));
    EXPECT_TRUE(timers().remove(0));
    EXPECT_EQ(ws.project().Timers.size(), 1u);
    EXPECT_EQ(timers().indexOf(u"_t2"), 0);
}

// In run mode, only timers that exist at startRunMode and have a nonzero interval start. Zero
// (interval 0) never runs. Late, added after the start, waits for the next startRunMode. Blank
// runs but changes nothing. returnToEditMode stops every timer, and no script error may be logged
// throughout.
TEST_F(Timers, RunModeFiresTimersAndEditModeStopsThem) {
    addCounting(QStringLiteral("Fast"), 5);
    const int zero = addCounting(QStringLiteral("Zero"), 0);
    const int blank = timers().count();
    ASSERT_TRUE(timers().add(QStringLiteral("Blank"))); // script " ": fires without effect
    timers().setInterval(blank, 5);
    EXPECT_FALSE(timers().isActive(0));

    ws.startRunMode();
    const int late = addCounting(QStringLiteral("Late"), 5); // waits for the next start
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("Fast")) >= 3; }));
    EXPECT_EQ(count(QStringLiteral("Zero")), 0);
    EXPECT_EQ(count(QStringLiteral("Late")), 0);
    EXPECT_FALSE(timers().isActive(zero));
    EXPECT_FALSE(timers().isActive(late));
    EXPECT_TRUE(timers().isActive(blank));

    // Index 0 is Fast. It stays active and now reports 7 ms.
    timers().setInterval(0, 7); // restarts the running timer with its new period
    EXPECT_TRUE(timers().isActive(0));
    EXPECT_EQ(timers().timer(0)->interval(), 7);

    ASSERT_TRUE(ws.returnToEditMode());
    for (int i = 0; i < timers().count(); ++i)
        EXPECT_FALSE(timers().isActive(i)) << i;

    ws.startRunMode();
    // Late, disabled during the first run, starts with the second run and reaches at least 1.
    EXPECT_TRUE(waitFor([&] { return count(QStringLiteral("Late")) >= 1; }));
    EXPECT_TRUE(log.filter("script error").isEmpty());
}

// A message box's own event loop serves the timers while the operator reads:
// the run still waiting is never entered again, so no second box stacks up.
class NestingPrompts : public ScriptedPrompts {
public:
    // shown counts messages, depth counts those open at once, and deepest is the highest depth
    // reached. A deepest of 1 shows no message was opened from inside another.
    int shown = 0;
    int depth = 0;
    int deepest = 0;
    // The probe timer and waitFor run a nested event loop for at least six 5 ms ticks. The Box
    // timer therefore comes due several times while this message is still open.
    void message(const QString& text) override {
        ScriptedPrompts::message(text);
        ++shown;
        deepest = std::max(deepest, ++depth);
        // Long enough for the 5 ms timer to have come round several times.
        QTimer probe;
        int ticks = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
        probe.start(5);
        waitFor([&] { return ticks >= 6; });
        --depth;
    }
};

// Box fires every 5 ms and shows a message. After two messages, deepest is still 1, so ticks that
// came while the first run was open were skipped, not nested. The fixture's prompts are set back
// before the local nesting goes out of scope.
TEST_F(Timers, ATimerWhoseRunHasNotEndedSkipsItsTicks) {
    NestingPrompts nesting;
    ws.setPrompts(&nesting);
    ASSERT_TRUE(timers().add(QStringLiteral("Box")));
    timers().setInterval(0, 5);
    timers().setScript(0, toCommaText({QStringLiteral("Показать_сообщение(\"Всегда\",\"Тревога\")")}));
    ws.startRunMode();
    ASSERT_TRUE(waitFor([&] { return nesting.shown >= 2; }));
    EXPECT_EQ(nesting.deepest, 1);
    ws.setPrompts(&prompts);
}

TEST_F(Timers, StartupScriptRunsOnceInRunModeAfterTheTimersAreEnabled) {
    // An interval of 100000 ms keeps T active without it firing during the test.
    addCounting(QStringLiteral("T"), 100000);
    addVar(QStringLiteral("S"), QStringLiteral("0"));
    ws.project().StartupScript =
        toCommaText({QStringLiteral("Записать_значение_в_переменную(\"Всегда\",\"S\",\"S+1\")")});
    QStringList seen;
    // Each change is recorded with the current Run_Mode and whether timer 0 is active at that
    // moment.
    ws.onChange = [&](int, const QString& name, const QString& text) {
        seen << QString("%1=%2 run %3 timer %4").arg(name, text).arg(ws.Run_Mode).arg(timers().isActive(0));
    };
    ws.startRunMode();
    // A single entry "S=1 run 1 timer 1" shows three things: the start-up script ran once, in run
    // mode, after timer 0 was already active.
    EXPECT_EQ(seen, QStringList{"S=1 run 1 timer 1"});
    ASSERT_TRUE(ws.returnToEditMode());
    EXPECT_EQ(seen.size(), 1);
}

// The project is saved after one run. A timer "Gone" is added afterwards, and loading the file
// replaces the list with the stored one: only Kept, interval 20, neither active nor enabled.
TEST_F(Timers, ProjectLoadRecreatesTheStoredTimersDisabled) {
    addCounting(QStringLiteral("Kept"), 20);
    ws.startRunMode();
    ASSERT_TRUE(ws.returnToEditMode());
    const QString path = dir.filePath(QStringLiteral("p.kpr"));
    QString error;
    ASSERT_TRUE(saveProject(ws.project(), path, &error)) << error.toStdString();
    timers().add(QStringLiteral("Gone"));
    ASSERT_TRUE(ws.openProjectFile(path, &error)) << error.toStdString();
    ASSERT_EQ(timers().count(), 1);
    EXPECT_EQ(timers().at(0).Name, "Kept");
    EXPECT_EQ(timers().at(0).Interval, 20);
    EXPECT_FALSE(timers().isActive(0));
    EXPECT_FALSE(timers().isEnabled(0));
}

} // namespace
