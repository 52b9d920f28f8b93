/*
 * Tests DisplayRules, which take a variable's text value and name and set the shown properties of
 * scheme objects. These are the captions and colours of value texts, two-state pictures, positions
 * and dial values, trend channels and switch states. Results reach the outside through a
 * DisplayOutput, which Recorder captures as journal entries, sound lists and change notifications.
 * The fixture gives the rules an Evaluator over a variable table and a script context.
 */
#include "model/formulas/evaluator.h"
#include "model/schemes/colors.h"
#include "printers.h"
#include "schemes/display.h"

#include <gtest/gtest.h>

using namespace kordan;

namespace {

struct Recorder : DisplayOutput {
    struct Entry {
        QString journal, message, value;
    };
    std::vector<Entry> journal;
    std::vector<QStringList> sounds;
    // The object's tag at the moment of each notification, so a test can see which tag is raised
    // during the change.
    std::vector<qint64> tagsWhenChanged;
    int changes = 0;

    void journalEntry(const QString& j, const QString& m, const QString& v) override {
        journal.push_back({j, m, v});
    }
    void playSounds(const QStringList& s) override { sounds.push_back(s); }
    void objectChanged(SchemeObject& o) override {
        ++changes;
        tagsWhenChanged.push_back(o.tag());
    }
};

// Colours the tests expect for the alarm, warning and normal states.
constexpr qint32 kRed = 0x0000FF, kYellow = 0x00FFFF;
const qint32 kGreen = rgbColor(12, 244, 12);

struct DisplayFixture : ::testing::Test {
    VariableTable vars;
    ScriptContext ctx;
    Evaluator eval{vars, ctx};
    Recorder out;
    DisplayRules rules{&eval, &out};

    SchemeObject valueText() {
        SchemeObject o(QStringLiteral("TStaticTextVs"), QStringLiteral("SttxVs1"));
        o.setNamePerem(QStringLiteral("P"));
        return o;
    }
    // A value text bound to P with four thresholds, an alarm text, and a warning and an alarm
    // sound.
    SchemeObject levels(double loLo, double lo, double hi, double hiHi) {
        SchemeObject o = valueText();
        o.setReal(u"LoLoLevel", loLo);
        o.setReal(u"LoLevel", lo);
        o.setReal(u"HiLevel", hi);
        o.setReal(u"HiHiLevel", hiHi);
        o.setString(u"AlarmText", QStringLiteral("Авария"));
        o.setString(u"LevelWave", QStringLiteral("warn.wav"));
        o.setString(u"AlarmLevWave", QStringLiteral("alarm.wav"));
        return o;
    }
};

} // namespace

TEST_F(DisplayFixture, ValueTextLevels) {
    struct Case {
        const char* text;
        const char* caption;
        qint32 colour;
        const char* sound; // "" none
    };
    // With levels 10, 20, 80 and 90, 50 lies between Lo and Hi and is normal. Values from LoLo to
    // Lo or from Hi to HiHi, ends included, warn. Only values beyond LoLo or HiHi alarm, and their
    // caption is prefixed with the alarm text. Captions use two decimals by default.
    const Case cases[] = {
        {"50", "50.00", kGreen, ""},
        {"15", "15.00", kYellow, "warn.wav"},
        {"85", "85.00", kYellow, "warn.wav"},
        {"20", "20.00", kYellow, "warn.wav"},
        {"80", "80.00", kYellow, "warn.wav"},
        {"10", "10.00", kYellow, "warn.wav"},
        {"90", "90.00", kYellow, "warn.wav"},
        {"5", "Авария 5.00", kRed, "alarm.wav"},
        {"95", "Авария 95.00", kRed, "alarm.wav"},
    };
    for (const Case& c : cases) {
        SchemeObject o = levels(10, 20, 80, 90);
        out.sounds.clear();
        rules.updateObject(o, QString::fromUtf8(c.text), QStringLiteral("P"));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(o.caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(o.colorValue(), c.colour);
        if (*c.sound) {
            ASSERT_EQ(out.sounds.size(), 1u);
            // The sound list passed on is a two-space entry followed by the sound file.
            EXPECT_EQ(out.sounds[0], (QStringList{QStringLiteral("  "), QString::fromUtf8(c.sound)}));
        } else {
            EXPECT_TRUE(out.sounds.empty());
        }
    }
}

TEST_F(DisplayFixture, ValueTextStateTextsAndMute) {
    SchemeObject o = levels(10, 20, 80, 90);
    // TextRegim replaces the number with the state text: NormalText, PredupredText or AlarmText.
    o.setBoolean(u"TextRegim", true);
    o.setString(u"NormalText", QStringLiteral("Норма"));
    o.setString(u"PredupredText", QStringLiteral("Внимание"));
    rules.updateObject(o, QStringLiteral("50"), QStringLiteral("P"));
    EXPECT_EQ(o.caption(), QStringLiteral("Норма"));
    rules.updateObject(o, QStringLiteral("15"), QStringLiteral("P"));
    EXPECT_EQ(o.caption(), QStringLiteral("Внимание"));
    // Muted rules still work out the sound list but play nothing.
    rules.muted = true;
    rules.updateObject(o, QStringLiteral("95"), QStringLiteral("P"));
    EXPECT_EQ(o.caption(), QStringLiteral("Авария"));
    EXPECT_EQ(out.sounds.size(), 1u); // only the warning before the mute
    EXPECT_EQ(rules.soundList(), (QStringList{QStringLiteral("  "), QStringLiteral("alarm.wav")}));
    // An invalid value keeps the state text and colour of the last one.
    rules.updateObject(o, QStringLiteral("???"), QStringLiteral("P"));
    EXPECT_EQ(o.caption(), QStringLiteral("Авария"));
    EXPECT_EQ(o.colorValue(), kRed);
}

TEST_F(DisplayFixture, ValueTextWithoutLevelsShowsRawTextAndKeepsColour) {
    for (const char* t : {"abc", "???", "12.5"}) {
        SchemeObject o = valueText();
        // With SetDecim off and no levels, the text is shown as given, even when it is a number,
        // and no Color property is written.
        o.setBoolean(u"SetDecim", false);
        rules.updateObject(o, QString::fromUtf8(t), QStringLiteral("P"));
        EXPECT_EQ(o.caption(), QString::fromUtf8(t));
        EXPECT_FALSE(o.has(u"Color")) << t;
    }
}

TEST_F(DisplayFixture, ValueTextDecimalsAndFormula) {
    SchemeObject o = valueText();
    rules.updateObject(o, QStringLiteral("3.14159"), QStringLiteral("P"));
    EXPECT_EQ(o.caption(), QStringLiteral("3.14"));
    // Decnimal sets the number of decimals; with none, 2.5 shows as 3.
    o.setInteger(u"Decnimal", 0);
    rules.updateObject(o, QStringLiteral("2.5"), QStringLiteral("P"));
    EXPECT_EQ(o.caption(), QStringLiteral("3")); // fixed form rounds half away from zero

    o.setString(u"Formula", QStringLiteral("x*10+1"));
    o.setBoolean(u"SetDecim", false);
    // The formula takes the value as x: 2.5*10+1 is 26.
    rules.updateObject(o, QStringLiteral("2.5"), QStringLiteral("P"));
    EXPECT_EQ(o.caption(), QStringLiteral("26"));
    // The formula result is what the levels see.
    o.setReal(u"LoLoLevel", 0);
    o.setReal(u"LoLevel", 5);
    o.setReal(u"HiLevel", 20);
    o.setReal(u"HiHiLevel", 25);
    // 26 is above HiHi 25, so the colour is alarm red, though the raw 2.5 would only warn.
    rules.updateObject(o, QStringLiteral("2.5"), QStringLiteral("P"));
    EXPECT_EQ(o.colorValue(), kRed);
    // A value that is no number skips the formula.
    rules.updateObject(o, QStringLiteral("??"), QStringLiteral("P"));
    EXPECT_EQ(o.caption(), QStringLiteral("??"));
}

TEST_F(DisplayFixture, ValueTextFormulaErrorDoesNotStopTheList) {
    SchemeObject bad = valueText();
    bad.setString(u"Formula", QStringLiteral("(0-x)^0.5"));
    SchemeObject good = valueText();
    // The square root of -4 fails for bad, whose caption falls back to the raw text. good, later
    // in the list, is still updated with two decimals.
    rules.updateObjects({&bad, &good}, QStringLiteral("4"), QStringLiteral("P"));
    EXPECT_EQ(bad.caption(), QStringLiteral("4"));
    EXPECT_EQ(good.caption(), QStringLiteral("4.00"));
}

TEST_F(DisplayFixture, ValueTextDiscreteMode) {
    struct Case {
        const char* text;
        const char* caption;
        qint32 colour;
    };
    const Case cases[] = {
        {"1", "Авария", kRed},      {"-1", "Авария", kRed},  {"True", "Авария", kRed}, {"0", "Норма", kGreen},
        {"False", "Норма", kGreen}, {"abc", "Авария", kRed}, {"???", "???", kRed},     {"??", "??", kRed},
    };
    for (const Case& c : cases) {
        SchemeObject o = valueText();
        o.setReal(u"LoLoLevel", 0);
        o.setReal(u"HiHiLevel", 1);
        o.setBoolean(u"SetDecim", false);
        o.setString(u"AlarmText", QStringLiteral("Авария"));
        o.setString(u"NormalText", QStringLiteral("Норма"));
        o.setString(u"AlarmLevWave", QStringLiteral("a.wav"));
        out.sounds.clear();
        rules.updateObject(o, QString::fromUtf8(c.text), QStringLiteral("P"));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(o.caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(o.colorValue(), c.colour);
        EXPECT_EQ(out.sounds.size(), c.colour == kRed ? 1u : 0u);
    }
    // With decimals on, "1" is shown as "1.00" and still reads as 1.
    SchemeObject o = valueText();
    o.setReal(u"HiHiLevel", 1);
    o.setString(u"AlarmText", QStringLiteral("Авария"));
    rules.updateObject(o, QStringLiteral("1"), QStringLiteral("P"));
    EXPECT_EQ(o.caption(), QStringLiteral("Авария"));
}

TEST_F(DisplayFixture, TwoStatePicture) {
    SchemeObject o(QStringLiteral("TimageVS"), QStringLiteral("ImgVS1"));
    o.setNamePerem(QStringLiteral("Q1"));
    o.setString(u"RegName", QStringLiteral("Журнал"));
    // No hint yet, so the journal message starts with the variable name.
    rules.updateObject(o, QStringLiteral("1"), QStringLiteral("Q1"));
    EXPECT_EQ(o.shownPicture(), SchemeObject::ShownPicture::On);
    EXPECT_EQ(o.onOff(), 1);
    rules.updateObject(o, QStringLiteral("1"), QStringLiteral("Q1")); // again: logged again
    // From here on the message starts with the hint.
    o.setHint(QStringLiteral("Выключатель Q1"));
    rules.updateObject(o, QStringLiteral("False"), QStringLiteral("Q1"));
    EXPECT_EQ(o.shownPicture(), SchemeObject::ShownPicture::Off);
    EXPECT_EQ(o.onOff(), 0);
    // The three updates give three journal lines, the repeated 1 included.
    ASSERT_EQ(out.journal.size(), 3u);
    EXPECT_EQ(out.journal[0].journal, QStringLiteral("Журнал"));
    EXPECT_EQ(out.journal[0].message, QStringLiteral("Q1 Включен"));
    EXPECT_EQ(out.journal[0].value, QStringLiteral("1"));
    EXPECT_EQ(out.journal[2].message, QStringLiteral("Выключатель Q1 Отключен"));
    EXPECT_EQ(out.journal[2].value, QStringLiteral("0"));

    rules.updateObject(o, QStringLiteral("-1"), QStringLiteral("Q1"));
    EXPECT_EQ(o.onOff(), 1);
    // "2" is neither state: the placeholder, OnOff kept, nothing logged.
    rules.updateObject(o, QStringLiteral("2"), QStringLiteral("Q1"));
    EXPECT_EQ(o.shownPicture(), SchemeObject::ShownPicture::Placeholder);
    EXPECT_EQ(o.onOff(), 1);
    // -1 added the fourth line; 2 added none.
    EXPECT_EQ(out.journal.size(), 4u);

    SchemeObject o2(QStringLiteral("TImageVS2"), QStringLiteral("ImgVS21"));
    // TImageVS2 follows the value the same way, even with no variable name of its own.
    rules.updateObject(o2, QStringLiteral("0"), QStringLiteral("Q1"));
    EXPECT_EQ(o2.shownPicture(), SchemeObject::ShownPicture::Off);
}

TEST_F(DisplayFixture, SlidersAreMovedUnderTheSuppressionTag) {
    SchemeObject s(QStringLiteral("TPTrackBarVs"), QStringLiteral("PTrckBr1"));
    // 7.5 rounds to 8.
    rules.updateObject(s, QStringLiteral("7.5"), QStringLiteral("P"));
    EXPECT_EQ(s.position(), 8);
    rules.updateObject(s, QStringLiteral("15"), QStringLiteral("P"));
    EXPECT_EQ(s.position(), 10); // Max 10
    SchemeObject dial(QStringLiteral("TAbDial"), QStringLiteral("vsDial1"));
    dial.setTag(5);
    rules.updateObject(dial, QStringLiteral("42.5"), QStringLiteral("P"));
    EXPECT_DOUBLE_EQ(dial.real(u"Value"), 42.5);
    // Each of the three moves, two on the slider and one on the dial, is reported with the tag set
    // to 1234.
    EXPECT_EQ(out.tagsWhenChanged, (std::vector<qint64>{1234, 1234, 1234}));
    // Afterwards the tag is 0 again, and a tag that was not stored stays unstored.
    EXPECT_EQ(dial.tag(), 0);
    EXPECT_FALSE(s.has(u"Tag"));
}

TEST_F(DisplayFixture, PositionsValuesAndStatuses) {
    struct Case {
        const char* cls;
        const char* text;
        const char16_t* prop;
        double expected;
    };
    // Halves go to the even neighbour on the track bar, 2.5 to 2 and 3.5 to 4. Text that is no
    // number gives 0, and the cylinder is clamped at 100. The meter keeps the value at float
    // precision, and the LED and the toggle take 1 and 0.
    const Case cases[] = {
        {"TTrackBarVs", "2.5", u"Position", 2},
        {"TTrackBarVs", "3.5", u"Position", 4},
        {"TProgressBarVs", "abc", u"Position", 0},
        {"TProgressCyl", "150", u"Position", 100},
        {"TAbVMeter", "0.1", u"Value", double(0.1f)},
        {"TAbTank", "???", u"Value", 0},
        {"TAbLED", "1", u"Status", 1},
        {"TAbToggleSwitch", "0.4", u"Status", 0},
    };
    for (const Case& c : cases) {
        SchemeObject o(QString::fromLatin1(c.cls), QStringLiteral("X"));
        // Set to 77 first, so a 0 in the table shows the property was overwritten and not left as
        // it was.
        o.setReal(c.prop, 77);
        rules.updateObject(o, QString::fromUtf8(c.text), QStringLiteral("P"));
        EXPECT_EQ(o.real(c.prop), c.expected) << c.cls << " " << c.text;
    }
    SchemeObject other(QStringLiteral("TButton"), QStringLiteral("bt1"));
    rules.updateObject(other, QStringLiteral("5"), QStringLiteral("P"));
    // A class the rules do not handle gets no properties at all.
    EXPECT_TRUE(other.properties().empty());
}

TEST_F(DisplayFixture, TrendChannels) {
    SchemeObject t(QStringLiteral("TAbTrend"), QStringLiteral("vsTrend1"));
    t.setNamePerem(QStringLiteral("A"), 1);
    // P sits on channels 3 and 5, but only channel 3 receives the value; channel 1 holds another
    // variable.
    t.setNamePerem(QStringLiteral("P"), 3);
    t.setNamePerem(QStringLiteral("P"), 5);
    rules.updateObject(t, QStringLiteral("12"), QStringLiteral("P"));
    EXPECT_EQ(t.real(u"Value3"), 12);
    EXPECT_FALSE(t.has(u"Value5"));
    EXPECT_FALSE(t.has(u"Value1"));

    SchemeObject m(QStringLiteral("TAbMiniTrend"), QStringLiteral("mtrend1"));
    m.setNamePerem(QStringLiteral("A"), 1);
    m.setNamePerem(QStringLiteral("B"), 2);
    rules.updateObject(m, QStringLiteral("4"), QStringLiteral("B"));
    EXPECT_EQ(m.real(u"Value2"), 4);
    EXPECT_FALSE(m.has(u"Value1"));
    // Text that is no number puts 0 into the channel.
    rules.updateObject(m, QStringLiteral("x"), QStringLiteral("A"));
    EXPECT_EQ(m.real(u"Value1"), 0);
}

TEST_F(DisplayFixture, RxSwitch) {
    struct Case {
        bool inRegion;
        const char* text;
        int expected; // -1 unchanged
    };
    // With Lo 10 and Hi 90, InRegion turns the switch on strictly between the levels, so 10 and 90
    // are off. Without InRegion the result is the inverse. Text that is no number leaves StateOn
    // unstored.
    const Case cases[] = {
        {true, "50", 1},  {true, "10", 0},  {true, "90", 0},  {true, "95", 0},
        {false, "50", 0}, {false, "10", 1}, {false, "90", 1}, {false, "abc", -1},
    };
    for (const Case& c : cases) {
        SchemeObject o(QStringLiteral("TRxSwitch"), QStringLiteral("swtch1"));
        o.setBoolean(u"InRegion", c.inRegion);
        o.setReal(u"LoLevel", 10);
        o.setReal(u"HiLevel", 90);
        rules.updateObject(o, QString::fromUtf8(c.text), QStringLiteral("P"));
        if (c.expected < 0)
            EXPECT_FALSE(o.has(u"StateOn"));
        else
            EXPECT_EQ(o.boolean(u"StateOn"), c.expected == 1) << c.inRegion << " " << c.text;
    }
    SchemeObject flat(QStringLiteral("TRxSwitch"), QStringLiteral("swtch2"));
    rules.updateObject(flat, QStringLiteral("5"), QStringLiteral("P")); // Hi = Lo: unchanged
    EXPECT_FALSE(flat.has(u"StateOn"));
}

TEST(DisplayRules, ElementStateFromText) {
    int s = 7;
    // -1 and False map to states 1 and 0; 2 is no state, so the call returns false.
    EXPECT_TRUE(DisplayRules::elementStateFromText(QStringLiteral("-1"), &s));
    EXPECT_EQ(s, 1);
    EXPECT_TRUE(DisplayRules::elementStateFromText(QStringLiteral("False"), &s));
    EXPECT_EQ(s, 0);
    EXPECT_FALSE(DisplayRules::elementStateFromText(QStringLiteral("2"), &s));
    EXPECT_EQ(s, 0);
}

TEST(DisplayRules, ElementStateFromDde) {
    struct Case {
        const char* data;
        int state, shown;
        int newState;
        bool handedOn;
    };
    // The first line of the data is read, and when it is no state the old state is kept. The call
    // returns true when the resulting state differs from the shown one, and sets both to it. In
    // the fourth row, state 1 was not yet shown, so it is handed on.
    const Case cases[] = {
        {"1\r\nxyz", 0, 0, 1, true}, {"0", 1, 1, 0, true},
        {"1", 1, 1, 1, false},       {"x\n1", 1, 0, 1, true}, // kept, but not yet shown
        {"", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        int state = c.state, shown = c.shown;
        EXPECT_EQ(DisplayRules::elementStateFromDde(QString::fromUtf8(c.data), state, shown), c.handedOn)
            << c.data;
        EXPECT_EQ(state, c.newState) << c.data;
        EXPECT_EQ(shown, c.newState) << c.data;
    }
}
