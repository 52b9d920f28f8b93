// Value propagation: the change handling, writes by name, deliveries from
// sources and the processing cycle, observed through the service interfaces.
#include "common/inifile.h"
#include "common/textfile.h"
#include "engine_recorder.h"
#include "host/workstation.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;
using kordan::test::makeVar;
using kordan::test::Recorder;

namespace {

// Shared fixture. The Recorder attached to ws logs each service call as a text, such as "display
// tag 5". programFolder points at a temporary directory, so file writes stay inside it.
class Propagation : public ::testing::Test {
protected:
    Workstation ws;
    Recorder rec;
    QTemporaryDir dir;

    void SetUp() override {
        kordan::test::ensureApp();
        rec.attachTo(ws);
        ws.settings().programFolder = dir.path();
    }
    // Returns the 1-based index that append assigns.
    int add(Tx2 v) { return ws.vars().append(std::move(v)); }
    Tx2& var(int i) { return ws.vars().perem(i); }
    // Runs the change handling for slot i with its current name, value, stored old text and
    // script.
    void change(int i) {
        ws.ProcessChange(var(i).Perem, i, var(i).Value, ws.vars().oldValue(i), var(i).Script);
    }
};

// --- conversion ---

struct ConversionCase {
    // raw is the text put into the variable, stored is what remains in it afterwards, and handed
    // is what display and script receive.
    const char* formula;
    int slot;
    const char* raw;
    const char* stored;
    const char* handed;
};

// Gives each parameter a readable name in gtest failure output.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.formula << " slot " << c.slot << " raw " << c.raw;
}

class ConversionTest : public Propagation, public ::testing::WithParamInterface<ConversionCase> {};

// With formula "x" the stored value is cut to two decimals, while display and script get the uncut
// text, so 12.3456 is stored as 12.34 and handed on as 12.3456. The script text is longer than
// five characters, so the script runs.
TEST_P(ConversionTest, StoresCutValueAndHandsFullValue) {
    const ConversionCase c = GetParam();
    Tx2 v = makeVar("tag", c.slot, c.raw);
    v.Conv_Formula = c.formula;
    v.Arch_Izmen = 1;
    v.Script = "\"Всегда\"";
    const int i = add(v);
    change(i);
    EXPECT_EQ(var(i).Value, c.stored);
    EXPECT_EQ(rec.only("display"), QStringList{QString("display tag ") + c.handed});
    EXPECT_EQ(rec.only("script"), QStringList{QString("script ") + c.handed});
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionTest,
                         ::testing::Values(ConversionCase{"x", Slot_OPC, "12.3456", "12.34", "12.3456"},
                                           ConversionCase{"x", Slot_OPC, "-0.5", "-0.5", "-0.5"},
                                           ConversionCase{"x", Slot_OPC, "7", "7", "7"},
                                           // A raw text that is no number stays raw and hands on "???" ...
                                           ConversionCase{"x", Slot_OPC, "abc", "abc", "???"},
                                           // ... except for ini-file variables, which hand on the raw text.
                                           ConversionCase{"x", Slot_IniFile, "abc", "abc", "abc"},
                                           // Needs the full evaluator (fails with the placeholder):
                                           ConversionCase{"x*2", Slot_OPC, "12.3456", "24.69", "24.6912"}));

// cutDecimals truncates rather than rounds: 12.3456 becomes 12.34 in the conversion cases. It
// keeps an exponent suffix after the cut mantissa (1.23456E-7 becomes 1.23E-7) and leaves shorter
// fractions as they are.
TEST_F(Propagation, CutKeepsTheExponent) {
    for (auto [in, out] : {std::pair{"24.6912", "24.69"},
                           {"24.6", "24.6"},
                           {"5", "5"},
                           {"1.23456E-7", "1.23E-7"},
                           {"-3.14159", "-3.14"}}) {
        QString t = in;
        Workstation::cutDecimals(t);
        EXPECT_EQ(t, out) << in;
    }
}

// When the stored value equals the old text, the handling stops before any service call, even with
// history and a script configured.
TEST_F(Propagation, UnchangedStoredValueStopsEverything) {
    Tx2 v = makeVar("tag", Slot_Constant, "5");
    v.Arch_Izmen = 1;
    v.Script = "\"Всегда\"";
    const int i = add(v);
    ws.vars().oldValue(i) = "5";
    change(i);
    EXPECT_TRUE(rec.calls.isEmpty()) << rec.calls.join("; ").toStdString();
}

// --- order of effects ---

TEST_F(Propagation, EffectsOfAChangeComeInOrder) {
    rec.iecOn = true;
    rec.dmzMaster = true;
    ws.Run_Mode = 1;
    ws.project().TempFilesForDb = true;
    Tx2 v = makeVar("Q1", Slot_Constant, "1");
    v.Slave_Type = 1;
    v.Slave_Addr = 7;
    v.Reg_Name = "reg";
    v.Obj_Rus_Name = "ПС";
    v.Obj_Eng_Name = "PS";
    v.Arch_Izmen = 1;
    v.Arch_Ghurnal = 1;
    v.Script = "\"Всегда\"";
    const int i = add(v);
    ws.vars().oldValue(i) = "0";
    rec.onScript = [&](const QString&, const QString&) {
        EXPECT_EQ(ws.scriptContext().Cur_Index, i);
        EXPECT_EQ(ws.scriptContext().Cur_Old_Value, "0");
        EXPECT_EQ(ws.scriptContext().Cur_Value, "1");
    };
    change(i);
    EXPECT_TRUE(ws.dmzQueue().contains(i));
    EXPECT_EQ(rec.calls, (QStringList{"display Q1 1", "findSignal 7", "point 1 0 1", "database 1|reg|PS|ПС|1",
                                      "history Q1 1 1 1", "journal Q1 1 1", "script 1"}));
    EXPECT_EQ(ws.slaveImages().discrete(7), 1);
}

// appendChange adds an index only if it is not queued yet and the queue holds fewer than 10001
// entries. appendAlways skips the duplicate test, so after takeFirst of one 3 another 3 is still
// queued.
TEST_F(Propagation, DmzQueueKeepsOneEntryPerVariableAndALimit) {
    DmzChangeQueue q;
    q.appendChange(3);
    q.appendChange(3);
    q.appendChange(4);
    EXPECT_EQ(q.size(), 2);
    q.appendAlways(3); // a full refresh does not test
    EXPECT_EQ(q.size(), 3);
    EXPECT_EQ(q.takeFirst(), 3);
    EXPECT_TRUE(q.contains(3));
    q.clear();
    for (int i = 1; i <= 10001; ++i)
        q.appendChange(i);
    q.appendChange(20000);
    EXPECT_EQ(q.size(), 10001);
    EXPECT_FALSE(q.contains(20000));
}

// --- scripts ---

TEST_F(Propagation, WritingTheSameValueTwiceRunsTheScriptOnce) {
    // WriteValue stores the value and runs the change handling; the second write of the same text
    // finds no change, so the script runs once.
    Tx2 v = makeVar("c", Slot_Constant, "0");
    v.Script = "\"Всегда\"";
    add(v);
    ws.WriteValue("c", "1");
    ws.WriteValue("c", "1");
    EXPECT_EQ(rec.only("script").size(), 1);
}

TEST_F(Propagation, ScriptsOfFiveCharactersOrLessDoNotRun) {
    // Script texts of five characters or fewer are skipped: the quoted blank (3), the empty text
    // (0) and "12345" (5) do not run, while "123456" (6) does. Each variable is named after its
    // script's length, so the names stay distinct.
    for (QString script : {QString("\" \""), QString(), QString("12345"), QString("123456")}) {
        rec.calls.clear();
        Tx2 v = makeVar("s" + QString::number(script.size()), Slot_Constant, "0");
        v.Script = script;
        add(v);
        ws.WriteValue(v.Perem, "1");
        EXPECT_EQ(rec.only("script").size(), script.size() > 5 ? 1 : 0) << script.toStdString();
    }
}

TEST_F(Propagation, AScriptWritingItsOwnVariableIsCutAtTheDepthBound) {
    // The script writes its own variable plus one, which re-enters the change handling. Nesting is
    // cut after kMaxChangeDepth script runs, with one log line naming the variable. Run k receives
    // k and writes k + 1, so the last stored value is kMaxChangeDepth + 1.
    QStringList logged;
    ws.setLog([&](const QString& l) { logged << l; });
    Tx2 v = makeVar("loop", Slot_Constant, "0");
    v.Script = "\"Всегда\"";
    add(v);
    int runs = 0;
    rec.onScript = [&](const QString&, const QString& value) {
        ++runs;
        ws.WriteValue("loop", QString::number(value.toInt() + 1));
    };
    ws.WriteValue("loop", "1");
    EXPECT_EQ(runs, Workstation::kMaxChangeDepth);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("loop"));
    // The last write is stored even though its change handling was cut.
    EXPECT_EQ(ws.vars().perem(1).Value, QString::number(Workstation::kMaxChangeDepth + 1));
    // A fresh change starts a fresh chain.
    rec.onScript = nullptr;
    ws.WriteValue("loop", "x");
    EXPECT_EQ(runs, Workstation::kMaxChangeDepth);
    // The hook is cleared, so runs stays put; the recorded "script x" shows that the depth count
    // was reset after the cut chain.
    EXPECT_EQ(rec.only("script").last(), "script x");
}

// --- archives and journal ---

TEST_F(Propagation, JournalNeedsValidOldAndNewTexts) {
    struct Case {
        const char* old;
        const char* now;
        bool history, journal;
    } cases[] = {{"1", "2", true, true}, {"???", "5", true, false},  {"??", "5", true, false},
                 {"", "5", true, false}, {"5", "???", false, false}, {"5", "??", false, false}};
    for (const Case& c : cases) {
        rec.calls.clear();
        Tx2 v = makeVar("j", Slot_Constant, c.now);
        v.Arch_Izmen = 1;
        v.Arch_Ghurnal = 1;
        const int i = add(v);
        ws.vars().oldValue(i) = c.old;
        change(i);
        EXPECT_EQ(rec.only("history").size(), c.history ? 1 : 0) << c.old << " -> " << c.now;
        EXPECT_EQ(rec.only("journal").size(), c.journal ? 1 : 0) << c.old << " -> " << c.now;
    }
}

// The database journal is sent only when Obj_Eng_Name is non-empty and the project's
// TempFilesForDb is on; the three calls vary one condition at a time.
TEST_F(Propagation, DatabaseJournalNeedsNamesAndTheSwitch) {
    Tx2 v = makeVar("d", Slot_Constant, "1");
    v.Reg_Name = "r";
    v.Obj_Rus_Name = "о";
    v.Obj_Eng_Name = "";
    const int i = add(v);
    ws.project().TempFilesForDb = true;
    change(i);
    EXPECT_TRUE(rec.only("database").isEmpty());
    var(i).Obj_Eng_Name = "e";
    ws.project().TempFilesForDb = false;
    change(i);
    EXPECT_TRUE(rec.only("database").isEmpty());
    ws.project().TempFilesForDb = true;
    change(i);
    EXPECT_EQ(rec.only("database"), QStringList{"database 1|r|e|о|1"});
}

// --- slave images and IEC signals ---

TEST_F(Propagation, CoilAndDiscreteBitRule) {
    for (auto [text, bit] : {std::pair{"True", 1},
                             {"1", 1},
                             {"-1", 1},
                             {"1.0", 1},
                             {"2", 0},
                             {"0", 0},
                             {"False", 0},
                             {"abc", 0},
                             {"??", 0}}) {
        EXPECT_EQ(SlaveImages::isOnText(text), bit == 1) << text;
    }
    Tx2 v = makeVar("c", Slot_Constant, "True");
    v.Slave_Type = 0;
    v.Slave_Addr = 65535;
    const int i = add(v);
    change(i);
    // Slave_Type 0 writes the coil image, and address 65535 lies inside it.
    EXPECT_EQ(ws.slaveImages().coil(65535), 1);
    var(i).Slave_Addr = 70000; // outside the image: dropped, no crash
    var(i).Value = "0";
    change(i);
    EXPECT_EQ(ws.slaveImages().coil(65535), 1);
}

struct DiscreteCase {
    // sent is the expected recorded point line.
    const char* text;
    int iecType;
    const char* sent;
};

class DiscreteIec : public Propagation, public ::testing::WithParamInterface<DiscreteCase> {};

TEST_P(DiscreteIec, SendsValueAndQuality) {
    const DiscreteCase c = GetParam();
    rec.iecOn = true;
    ws.Run_Mode = 1;
    Tx2 v = makeVar("ts", Slot_Constant, c.text);
    v.Slave_Type = 1;
    v.Slave_Addr = 3;
    v.IEC_Type = c.iecType;
    const int i = add(v);
    ws.vars().oldValue(i) = "x";
    change(i);
    EXPECT_EQ(rec.only("point"), QStringList{c.sent});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscreteIec,
    ::testing::Values(DiscreteCase{"True", 1, "point 1 0 1"}, DiscreteCase{"??", 1, "point 0 128 1"},
                      DiscreteCase{"???", 0, "point 0 128 1"}, DiscreteCase{"0", 1, "point 0 0 1"},
                      DiscreteCase{"1", 2, "point 2 0 2"}, DiscreteCase{"0", 2, "point 1 0 2"}));

// The first change happens in edit mode and the second with the IEC server off; neither sends a
// point.
TEST_F(Propagation, DiscreteIecOnlyInRunModeWithTheServerOn) {
    Tx2 v = makeVar("ts", Slot_Constant, "1");
    v.Slave_Type = 1;
    v.Slave_Addr = 3;
    const int i = add(v);
    rec.iecOn = true;
    change(i); // edit mode
    ws.Run_Mode = 1;
    rec.iecOn = false;
    var(i).Value = "0";
    change(i);
    EXPECT_TRUE(rec.only("point").isEmpty());
    EXPECT_EQ(ws.slaveImages().discrete(3), 0); // the image is written regardless
}

// With Block_Value and Block_Quality set, Blocked_Value -1.4 and Blocked_Quality 0x30 (48) replace
// what is sent, which gives "point 1 48 1" for a stored "0".
TEST_F(Propagation, SubstitutionReplacesValueAndQualitySentToIec) {
    rec.iecOn = true;
    ws.Run_Mode = 1;
    Tx2 v = makeVar("ts", Slot_Constant, "0");
    v.Slave_Type = 1;
    v.Slave_Addr = 3;
    v.Block_Value = 1;
    v.Blocked_Value = -1.4;
    v.Block_Quality = 1;
    v.Blocked_Quality = 0x30;
    const int i = add(v);
    change(i);
    EXPECT_EQ(rec.only("point"), QStringList{"point 1 48 1"});
    // The signal is looked up once and kept.
    var(i).Value = "1";
    change(i);
    EXPECT_EQ(rec.only("findSignal").size(), 1);
}

// Both variables use address 9 with IEC_Type 3, and the inverse one names the direct one in
// Pair_Index. No point is sent until the inverse member changes. After that the value sent is
// 2·direct + inverse, so 1 and 0 give 2, and 1 and 1 give 3.
TEST_F(Propagation, DoublePointFromTwoVariablesWaitsForBothMembers) {
    rec.iecOn = true;
    ws.Run_Mode = 1;
    Tx2 direct = makeVar("on", Slot_Constant, "1");
    direct.Slave_Type = 1;
    direct.Slave_Addr = 9;
    direct.IEC_Type = 3;
    direct.Pair_Wait = {1, 1};
    const int d = add(direct);
    Tx2 inverse = makeVar("off", Slot_Constant, "0");
    inverse.Slave_Type = 1;
    inverse.Slave_Addr = 9;
    inverse.IEC_Type = 3;
    inverse.Inverse = 1;
    inverse.Pair_Index = d;
    inverse.Pair_Wait = {0, 1};
    const int n = add(inverse);
    ws.vars().oldValue(n) = "x";
    change(d); // the inverse member has not reported yet
    EXPECT_TRUE(rec.only("point").isEmpty());
    change(n);
    EXPECT_EQ(rec.only("point"), QStringList{"point 2 0 3"}); // on = 2·1 + 0
    var(n).Value = "1";
    change(n);
    EXPECT_EQ(rec.only("point").last(), "point 3 0 3");
}

struct RegisterCase {
    // a and a1 are the expected images at registers 100 and 101.
    int format;
    const char* value;
    int32_t a, a1;
};

class RegisterFormats : public Propagation, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterFormats, WriteTheImage) {
    const RegisterCase c = GetParam();
    // Slave_Type 4 writes the register image at Slave_Addr 100, and two-register formats also
    // write 101.
    ws.slaveImages().setReg(101, 0x7777); // "unchanged" for the one-register formats
    Tx2 v = makeVar("r", Slot_Constant, c.value);
    v.Slave_Type = 4;
    v.Slave_Addr = 100;
    v.Reg_Format = c.format;
    const int i = add(v);
    change(i);
    EXPECT_EQ(ws.slaveImages().reg(100), c.a) << c.format << " " << c.value;
    EXPECT_EQ(ws.slaveImages().reg(101), c.a1) << c.format << " " << c.value;
}

// Traced from the cases. Format 2 writes the magnitude split low then high (70000 = 0x11170 gives
// 0x1170 and 1). Format 3 writes the 32-bit two's complement low then high (-2 gives 0xFFFE,
// 0xFFFF). Format 4 adds 32768 (-5 gives 32763). Format 5 writes the float bits low word first.
// Format 6 does the same after reversing the bytes (0x3FC00000 becomes 0x0000C03F, giving 0xC03F,
// 0). Non-numeric text and the unknown format 9 write 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterFormats,
    ::testing::Values(RegisterCase{0, "123.5", 124, 0x7777}, // ties to even
                      RegisterCase{0, "122.5", 122, 0x7777}, RegisterCase{1, "-5", -5, 0x7777},
                      RegisterCase{0, "abc", 0, 0x7777}, RegisterCase{2, "-70000", 70000 & 0xFFFF, 1},
                      RegisterCase{3, "-2", 0xFFFE, 0xFFFF}, RegisterCase{3, "65536", 0, 1},
                      RegisterCase{4, "-5", 32763, 0x7777}, RegisterCase{4, "0", 32768, 0x7777},
                      // 1.5f = 0x3FC00000; -2.5f = 0xC0200000
                      RegisterCase{5, "1.5", 0x0000, 0x3FC0}, RegisterCase{6, "1.5", 0xC03F, 0x0000},
                      RegisterCase{5, "-2.5", 0x0000, 0xC020}, RegisterCase{6, "-2.5", 0x20C0, 0x0000},
                      RegisterCase{9, "5", 0, 0x7777}));

// In run mode a register variable's value goes to IEC as quality then value: the non-number sends
// quality 128 with 0, and 12.5 sends quality 0 with 12.5.
TEST_F(Propagation, RegisterGoesToIecWithQuality) {
    rec.iecOn = true;
    ws.Run_Mode = 1;
    Tx2 v = makeVar("m", Slot_Constant, "abc");
    v.Slave_Type = 4;
    v.Slave_Addr = 5;
    const int i = add(v);
    change(i);
    var(i).Value = "12.5";
    change(i);
    EXPECT_EQ(rec.only("measured"), (QStringList{"measured 128 0", "measured 0 12.5"}));
}

// --- writes by name ---

TEST_F(Propagation, WriteValueForwardsToTheSource) {
    // OPC writes are forwarded, and the local value and old text stay unchanged. Modbus-master
    // writes are forwarded with the index and set the old text to the written value. Ini writes go
    // to AppName under programFolder, with the backslash taken as a folder separator. They turn
    // "True" into 1, can be read back with a lower-case section and key, and skip non-numbers. A
    // name with no variable is passed on as an element write.
    const int opc = add(makeVar("opc", Slot_OPC, "old"));
    const int mb = add(makeVar("mb", Slot_ModbusMaster, "0"));
    add(makeVar("ini", Slot_IniFile, "0"));
    ws.vars().perem(3).AppName = "sub\\station.ini";
    ws.vars().perem(3).TopicName = "Q1";
    ws.vars().perem(3).ItemName = "State";
    QDir(dir.path()).mkpath("sub");

    ws.WriteValue("opc", "5");
    EXPECT_EQ(var(opc).Value, "old"); // an OPC value comes back from the server
    EXPECT_TRUE(rec.only("opc").contains("opc opc 5"));
    EXPECT_EQ(ws.vars().oldValue(opc), "old");

    ws.WriteValue("mb", "7");
    EXPECT_EQ(rec.only("modbus"), QStringList{QString("modbus %1 7").arg(mb)});
    EXPECT_EQ(ws.vars().oldValue(mb), "7");

    const QString ini = dir.filePath("sub/station.ini");
    ws.WriteValue("ini", "True");
    EXPECT_EQ(IniFile(ini).readString(u"q1", u"state", "none"), "1");
    ws.WriteValue("ini", "12.5");
    EXPECT_EQ(IniFile(ini).readString(u"Q1", u"State", "none"), "12.5");
    ws.WriteValue("ini", "abc"); // not a number: not written
    EXPECT_EQ(IniFile(ini).readString(u"Q1", u"State", "none"), "12.5");

    ws.WriteValue("nothing", "1");
    EXPECT_EQ(rec.only("element"), QStringList{"element nothing 1"});
}

// Test poller: only "dev" resolves, to device 2, and pause calls are counted so the test can see
// whether a write paused it.
class FakePoller : public SimplePollerLink {
public:
    SimpleWriteMailbox coil, reg;
    int current = 0;
    int pauses = 0;
    bool paused = false;
    bool busy() const override { return false; }
    void setPause(bool on) override {
        paused = on;
        if (on) ++pauses;
    }
    int findDevice(const QString& name) const override { return name == "dev" ? 2 : 0; }
    void setCurrentDevice(int d) override { current = d; }
    SimpleWriteMailbox& coilMailbox() override { return coil; }
    SimpleWriteMailbox& registerMailbox() override { return reg; }
};

// TopicName "0x" routes to the coil mailbox and "4" to the register mailbox, with ItemName as the
// register number. pending is cleared by hand between writes because the fake never consumes a
// mailbox. "maybe" is neither on nor off, so nothing is written.
TEST_F(Propagation, SimpleModbusWriteFillsTheMailboxes) {
    FakePoller poller;
    ws.services().poller = &poller;
    Tx2 c = makeVar("coil", Slot_SimpleModbus, "0");
    c.AppName = "dev";
    c.TopicName = "0x";
    c.ItemName = "17";
    add(c);
    Tx2 r = makeVar("reg", Slot_SimpleModbus, "0");
    r.AppName = "dev";
    r.TopicName = "4";
    r.ItemName = "40";
    add(r);

    ws.WriteValue("coil", "True");
    EXPECT_TRUE(poller.coil.pending);
    EXPECT_EQ(poller.coil.device, 2);
    EXPECT_EQ(poller.coil.reg, 17);
    EXPECT_EQ(poller.coil.value, 1);
    poller.coil.pending = false;
    ws.WriteValue("coil", "False");
    EXPECT_EQ(poller.coil.value, 0);
    poller.coil.pending = false;
    ws.WriteValue("coil", "maybe");
    EXPECT_FALSE(poller.coil.pending);

    ws.WriteValue("reg", "12.5");
    EXPECT_TRUE(poller.reg.pending);
    EXPECT_EQ(poller.reg.value, 12); // ties to even
    EXPECT_EQ(poller.pauses, 0);     // only the cycle pauses the poller

    // Out_Kind 11 writes from the cycle, pausing the poller around it.
    poller.reg.pending = false;
    ws.vars().perem(2).Out_Kind = 11;
    ws.vars().perem(2).Value = "300";
    ws.MainCycle();
    EXPECT_TRUE(poller.reg.pending);
    EXPECT_EQ(poller.reg.value, 300);
    EXPECT_EQ(poller.pauses, 1);
    EXPECT_FALSE(poller.paused);

    // Register number 0 means no write; an unknown device is not written.
    poller.reg.pending = false;
    ws.vars().perem(2).ItemName = "0";
    ws.WriteValue("reg", "5");
    ws.vars().perem(2).ItemName = "40";
    ws.vars().perem(2).AppName = "other";
    ws.WriteValue("reg", "6");
    EXPECT_FALSE(poller.reg.pending);
}

// --- deliveries from sources ---

TEST_F(Propagation, DeliverSourceValue) {
    // DeliverSourceValue sets value and old text together, so repeating 3.5 runs no second script,
    // and 1.5E-9 is stored as "0". A name that does not match the slot, or an index past the
    // table, goes to the object service instead; index 0 is dropped. Block_Value makes the
    // delivery store Blocked_Value 42 instead of 7.
    Tx2 v = makeVar("t", Slot_OPC, "");
    v.Script = "\"Всегда\"";
    const int i = add(v);
    ws.DeliverSourceValue(i, "t", "3.5");
    EXPECT_EQ(var(i).Value, "3.5");
    EXPECT_EQ(ws.vars().oldValue(i), "3.5");
    ws.DeliverSourceValue(i, "t", "3.5");
    EXPECT_EQ(rec.only("script").size(), 1);
    ws.DeliverSourceValue(i, "t", "1.5E-9");
    EXPECT_EQ(var(i).Value, "0");
    ws.DeliverSourceValue(i, "other", "1");
    ws.DeliverSourceValue(99, "t", "1");
    EXPECT_EQ(rec.only("object"), (QStringList{QString("object %1 other 1").arg(i), "object 99 t 1"}));
    ws.DeliverSourceValue(0, "t", "1");
    EXPECT_EQ(var(i).Value, "0");
    var(i).Block_Value = 1;
    var(i).Blocked_Value = 42;
    ws.DeliverSourceValue(i, "t", "7");
    EXPECT_EQ(var(i).Value, "42");
}

TEST_F(Propagation, DdeItemsReachVariablesBelowIndex1000Only) {
    // The DDE item number is used as the variable index, and only 999 gets through here: it
    // updates value, old text and display, while 1000 and 0 are ignored.
    for (int i = 1; i <= 1000; ++i)
        add(makeVar(QString("d%1").arg(i), Slot_DDE, "0"));
    ws.DeliverDdeValue(999, "5");
    ws.DeliverDdeValue(1000, "5");
    ws.DeliverDdeValue(0, "5");
    EXPECT_EQ(var(999).Value, "5");
    EXPECT_EQ(ws.vars().oldValue(999), "5");
    EXPECT_EQ(var(1000).Value, "0");
    EXPECT_EQ(rec.only("display"), QStringList{"display d999 5"});
}

TEST_F(Propagation, DeliveredValueIsConvertedOnceOnly) {
    Tx2 v = makeVar("t", Slot_OPC, "");
    v.Conv_Formula = "x";
    v.Script = "\"Всегда\"";
    const int i = add(v);
    // The delivery stores the cut 1.23 and sets the old text to it, so the following cycle sees no
    // change and does not run the script again.
    ws.DeliverSourceValue(i, "t", "1.23456");
    EXPECT_EQ(var(i).Value, "1.23");
    ws.MainCycle(); // the stored value is not seen as a new change
    EXPECT_EQ(rec.only("script").size(), 1);
}

// --- the processing cycle ---

TEST_F(Propagation, CycleReadsFilesComputesSubstitutesAndHandlesChanges) {
    // In one cycle trends is called first, before any display. File variables read their line: a
    // relative path is taken from the project file's folder, a line past the end gives empty text,
    // and a missing file keeps the value. The setpoint writes its value to its Path. Computed
    // values are cut, and blocked ones substituted. Only values that differ from their old text
    // are displayed, and afterwards each old text equals its value, so a second cycle only calls
    // trends.
    const QString data = dir.filePath("data.txt");
    ASSERT_TRUE(writeTextLines(data, {"first", "second"}));
    ws.project().fileName = dir.filePath("p.kpr");

    Tx2 f2 = makeVar("line2", Slot_File, "old");
    f2.Path = "data.txt"; // relative to the project folder
    f2.Line_No = 2;
    const int a = add(f2);
    Tx2 f3 = makeVar("line3", Slot_File, "old");
    f3.Path = data;
    f3.Line_No = 3; // past the end: empty
    const int b = add(f3);
    Tx2 missing = makeVar("missing", Slot_File, "kept");
    missing.Path = dir.filePath("nope.txt");
    missing.Line_No = 1;
    const int c = add(missing);
    Tx2 sp = makeVar("sp", Slot_SetPoint, "77");
    sp.Path = dir.filePath("out.txt");
    sp.Visible = 1;
    add(sp);
    Tx2 comp = makeVar("comp", Slot_Computed, "");
    comp.Conv_Formula = "12.3456";
    const int d = add(comp);
    Tx2 blocked = makeVar("blk", Slot_Computed, "");
    blocked.Conv_Formula = "1";
    blocked.Block_Value = 1;
    blocked.Blocked_Value = 2.5;
    const int e = add(blocked);
    // b and c start with the old text equal to the value; b then changes to empty and is
    // displayed, while c's missing file leaves it as it was.
    ws.vars().oldValue(b) = "old";
    ws.vars().oldValue(c) = "kept";

    rec.onTrends = [&] { EXPECT_TRUE(rec.only("display").isEmpty()); };
    ws.MainCycle();
    EXPECT_EQ(rec.calls.first(), "trends");
    EXPECT_EQ(var(a).Value, "second");
    EXPECT_EQ(var(b).Value, "");
    EXPECT_EQ(var(c).Value, "kept");
    EXPECT_EQ(*readTextLines(dir.filePath("out.txt")), QStringList{"77"});
    EXPECT_EQ(var(d).Value, "12.34");
    EXPECT_EQ(var(e).Value, "2.5");
    EXPECT_EQ(rec.only("display"), (QStringList{"display line2 second", "display line3 ", "display sp 77",
                                                "display comp 12.34", "display blk 2.5"}));
    for (int i = 1; i <= ws.vars().PeremCount(); ++i)
        EXPECT_EQ(ws.vars().oldValue(i), var(i).Value);

    rec.calls.clear();
    ws.MainCycle(); // nothing changed
    EXPECT_EQ(rec.calls, QStringList{"trends"});
}

TEST_F(Propagation, ComputedVariableNeedsTheEvaluator) {
    // Needs the full evaluator (fails with the placeholder).
    Tx2 comp = makeVar("comp", Slot_Computed, "");
    comp.Conv_Formula = "1/3";
    const int i = add(comp);
    Tx2 bad = makeVar("bad", Slot_Computed, "");
    bad.Conv_Formula = "no_such_name+1";
    const int j = add(bad);
    ws.MainCycle();
    EXPECT_EQ(var(i).Value, "0.33");
    EXPECT_EQ(var(j).Value, "???");
}

} // namespace
