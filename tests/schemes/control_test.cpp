// Operator control from the schemes: every action ends in exactly one write
// or none. Writes are recorded where they leave the engine (the OPC write of
// the variables, all of them OPC-sourced here), together with the journal and
// the questions asked, in order.
#include "common/clock.h"
#include "host/workstation.h"
#include "model/schemes/scheme.h"
#include "model/schemes/schemeset.h"
#include "printers.h"
#include "schemes/control.h"
#include "schemes/display.h"
#include "schemes/displayservice.h"
#include "scripts/interpreter.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

void ensureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_schemes";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Where the writes and journal entries of the engine go.
struct Outside : OpcWriter, HistoryService, DatabaseJournal, ArchiveViews, SimplePollerLink {
    // Each list keeps the calls in arrival order as text: OPC writes as name=text, journal lines
    // as index, event, free flag and value, database records joined by |, archive openings as
    // index and day, and poller calls as pause, resume or device n.
    QStringList writes, journal, records, archives, poller;
    // What showVariableArchive answers, so showHistory can be checked on both outcomes.
    bool archiveHasData = true;
    int busySteps = 0; // how many busy() calls still answer true
    // Mailboxes that the poller path fills; the tests read their pending flag, device, register
    // and value.
    SimpleWriteMailbox coils, registers;

    void writeOPC(const QString& name, const QString& text) override { writes << name + "=" + text; }
    void historyRecord(const QString&, int, int, double) override {}
    void journalRecord(const QString&, int, const QString&) override {}
    void writeJournal(int index, const QString& event, bool free, const QString& value) override {
        journal << QString("%1 %2 %3 %4").arg(index).arg(event).arg(int(free)).arg(value);
    }
    void record(const QStringList& fields) override { records << fields.join('|'); }
    bool showVariableArchive(int index, const QDate& day) override {
        archives << QString("%1 %2").arg(index).arg(day.toString("dd.MM.yyyy"));
        return archiveHasData;
    }
    // busy() is const in the interface, so the count is lowered through const_cast. With busySteps
    // 5 it answers true five times, then false from then on.
    bool busy() const override {
        auto* self = const_cast<Outside*>(this);
        if (busySteps <= 0) return false;
        --self->busySteps;
        return true;
    }
    void setPause(bool on) override { poller << (on ? "pause" : "resume"); }
    // Only Dev2 is found, as device 2; every other name gets 0, which the drawn-element test uses
    // as an unknown device.
    int findDevice(const QString& name) const override { return name == "Dev2" ? 2 : 0; }
    void setCurrentDevice(int device) override { poller << QString("device %1").arg(device); }
    SimpleWriteMailbox& coilMailbox() override { return coils; }
    SimpleWriteMailbox& registerMailbox() override { return registers; }
};

class Control : public ::testing::Test {
protected:
    Control() {
        ensureApp();
        // The clock is fixed so the times in the expected log lines and database records are known
        // in advance.
        Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5))));
        ws.setPrompts(&prompts);
        ws.setLog([this](const QString& line) { log << line; });
        Services& s = ws.services();
        s.opc = &out;
        s.history = &out;
        s.database = &out;
        s.archiveViews = &out;
        s.poller = &out;
        // The five variables get the numbers 1 to 5 in this order, so the tests reach Q1 as
        // perem(1), Q2 as 3 and SP as perem(5). All are OPC-sourced, so every write shows up in
        // out.writes.
        addVar("Q1", u8("Выключатель Q1"));
        addVar("Q1_TU");
        addVar("Q2");
        addVar("Pre");
        addVar("SP");
        scheme = &addProjectScheme(ws.project(), std::make_unique<Scheme>());
        scheme->name = u8("Подстанция");
    }
    ~Control() override {
        // The body runs before the members are destroyed, so the service and prompt pointers into
        // out and prompts are cleared while those still live. The shared clock is reset so later
        // tests do not see the fixed time.
        ws.services() = Services{};
        ws.setPrompts(nullptr);
        Clock::setInstance(nullptr);
    }
    int addVar(const char* name, const QString& description = QString()) {
        Tx2 v;
        v.Perem = QString::fromUtf8(name);
        v.slot = Slot_OPC;
        v.Rus_name = description;
        return ws.vars().append(v);
    }
    SchemeObject* add(SchemeObject o) { return scheme->addObject(std::move(o)); }
    // A two-state picture that the operator may switch, bound to Q1; its name SW1 appears in the
    // operator log lines.
    SchemeObject* breaker(const QString& name = "SW1") {
        SchemeObject o("TimageVS", name);
        o.setBoolean(u"Switch", true);
        o.setNamePerem("Q1");
        return add(std::move(o));
    }

    // Declared first, so it is built before display and control, which take it in their
    // constructors, and destroyed after them.
    Workstation ws;
    SchemeDisplay display{ws};
    ScriptedPrompts prompts;
    Outside out;
    QStringList log;
    Scheme* scheme = nullptr;
    SchemeControl control{ws};
};

// ------------------------------------------------------------------ switching

struct SwitchCase {
    const char* what;
    // Sets Ask_before_Switch, which opens the switching dialog instead of going by OnOff.
    bool dialog;
    const char* command; // NamePeremTU
    // Current state: 1 means the click switches off and 0 that it switches on; any other value
    // switches nothing.
    int onOff;
    const char* interlock; // for the direction taken
    const char* question;  // ActionMessageON/OFF for the direction taken
    // Answers handed to the prompts in the order the questions come.
    std::vector<Answer> answers;
    // Expected questions in order, in the form ScriptedPrompts records them, like the constants
    // below.
    QStringList asked;
    QStringList writes;
    QStringList journal;
};

// Recorded question texts have a kind, a title in brackets and the text; the switching dialog
// shows the variable's description.
const QString kLock = u8("ask [Блокировка]: Недопустимая операция. Вы действительно хотите продолжить?");
const QString kAskOff = u8("ask [Подтверждение операции]: Отключить Q1?");
const QString kAskOn = u8("ask [Подтверждение операции]: Включить Q1?");
const QString kDialog = u8("switch: Выключатель Q1");

class Switching : public Control, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switching, EndsInOneWriteOrNone) {
    const SwitchCase& c = GetParam();
    SchemeObject* o = breaker();
    o->setBoolean(u"Ask_before_Switch", c.dialog);
    o->setNamePeremTU(QString::fromUtf8(c.command));
    o->setOnOff(c.onOff);
    // The dialog's direction comes from the first answer; otherwise from OnOff.
    const bool on = c.dialog ? (!c.answers.empty() && c.answers.front() == Answer::Yes) : c.onOff == 0;
    o->setString(on ? u"BlokirovkaON" : u"BlokirovkaOFF", QString::fromUtf8(c.interlock));
    // If the control read the wrong side, this holding interlock would add an unexpected kLock
    // question to asked.
    o->setString(on ? u"BlokirovkaOFF" : u"BlokirovkaON", "1"); // the other direction never counts
    o->setString(on ? u"ActionMessageON" : u"ActionMessageOFF", QString::fromUtf8(c.question));
    prompts.answers.assign(c.answers.begin(), c.answers.end());

    control.objectClicked(scheme, *o);

    EXPECT_EQ(prompts.asked, c.asked) << c.what;
    EXPECT_EQ(out.writes, c.writes) << c.what;
    EXPECT_EQ(out.journal, c.journal) << c.what;
    // The control's own write counter must agree with what reached OPC.
    EXPECT_EQ(control.writes(), int(c.writes.size())) << c.what;
    // On the command and dialog paths the picture waits for the state variable.
    EXPECT_EQ(o->onOff(), c.onOff) << c.what;
}

// Reading the rows: the confirmation question comes first and the interlock warning second, and No
// or Cancel at either ends with no write. An interlock warns only when it gives 1 or cannot be
// evaluated, so 0 and 1+1, which is 2, pass silently. Without the dialog, the command variable
// gets True or False. The dialog writes Q1 itself even when a command variable is set, and only
// the dialog path adds a journal line, where 1 is Q1's number. OnOff 2 asks and writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Paths, Switching,
    ::testing::Values(
        // command variable, switching off, interlock holding
        SwitchCase{"off, interlock, No",
                   false,
                   "Q1_TU",
                   1,
                   "1",
                   "Отключить Q1?",
                   {Answer::Yes, Answer::No},
                   {kAskOff, kLock},
                   {},
                   {}},
        SwitchCase{"off, interlock, Yes",
                   false,
                   "Q1_TU",
                   1,
                   "1",
                   "Отключить Q1?",
                   {Answer::Yes, Answer::Yes},
                   {kAskOff, kLock},
                   {"Q1_TU=False"},
                   {}},
        SwitchCase{
            "off, confirmation No", false, "Q1_TU", 1, "1", "Отключить Q1?", {Answer::No}, {kAskOff}, {}, {}},
        SwitchCase{"on, interlock 0",
                   false,
                   "Q1_TU",
                   0,
                   "0",
                   "Включить Q1?",
                   {Answer::Yes},
                   {kAskOn},
                   {"Q1_TU=True"},
                   {}},
        SwitchCase{"on, no question, no interlock", false, "Q1_TU", 0, "", "", {}, {}, {"Q1_TU=True"}, {}},
        SwitchCase{
            "on, interlock 2 is no interlock", false, "Q1_TU", 0, "1+1", "", {}, {}, {"Q1_TU=True"}, {}},
        // an interlock that cannot be evaluated warns like one that holds
        SwitchCase{"unevaluable, No",
                   false,
                   "Q1_TU",
                   0,
                   "Нет_такой_переменной*2",
                   "",
                   {Answer::No},
                   {kLock},
                   {},
                   {}},
        SwitchCase{"unevaluable, Yes",
                   false,
                   "Q1_TU",
                   1,
                   "Нет_такой_переменной",
                   "",
                   {Answer::Yes},
                   {kLock},
                   {"Q1_TU=False"},
                   {}},
        SwitchCase{"OnOff neither 0 nor 1", false, "Q1_TU", 2, "", "", {}, {}, {}, {}},
        // the switching dialog
        SwitchCase{"dialog, cancel", true, "", 1, "0", "", {Answer::Cancel}, {kDialog}, {}, {}},
        SwitchCase{"dialog, on",
                   true,
                   "",
                   0,
                   "0",
                   "Включить Q1?",
                   {Answer::Yes, Answer::Yes},
                   {kDialog, kAskOn},
                   {"Q1=True"},
                   {u8("1 Команда Включить 0 True")}},
        SwitchCase{"dialog, off, question No",
                   true,
                   "",
                   1,
                   "",
                   "Отключить Q1?",
                   {Answer::No, Answer::No},
                   {kDialog, kAskOff},
                   {},
                   {}},
        SwitchCase{"dialog, off, interlock No",
                   true,
                   "",
                   1,
                   "1",
                   "",
                   {Answer::No, Answer::No},
                   {kDialog, kLock},
                   {},
                   {}},
        SwitchCase{"dialog, off, interlock Yes",
                   true,
                   "Q1_TU",
                   1,
                   "1",
                   "",
                   {Answer::No, Answer::Yes},
                   {kDialog, kLock},
                   {"Q1=False"},
                   {u8("1 Команда Отключить 0 False")}},
        SwitchCase{"dialog, off, unevaluable No",
                   true,
                   "",
                   0,
                   "(",
                   "",
                   {Answer::No, Answer::No},
                   {kDialog, kLock},
                   {},
                   {}}));

// With neither a dialog nor a command variable, the click flips OnOff and the picture at once and
// writes the new state straight to Q1, with no question and no journal line.
TEST_F(Control, LocalSwitchingTogglesThePictureAndWritesTheState) {
    SchemeObject* o = breaker();
    o->setOnOff(1);
    control.objectClicked(scheme, *o);
    EXPECT_EQ(o->onOff(), 0);
    EXPECT_EQ(o->shownPicture(), SchemeObject::ShownPicture::Off);
    control.objectClicked(scheme, *o);
    EXPECT_EQ(o->onOff(), 1);
    EXPECT_EQ(o->shownPicture(), SchemeObject::ShownPicture::On);
    EXPECT_EQ(out.writes, (QStringList{"Q1=False", "Q1=True"}));
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_TRUE(out.journal.isEmpty());
    // One line per write: time, operator, scheme, object, variable and value.
    EXPECT_EQ(log.filter("operator write"),
              (QStringList{u8("operator write 2026-03-14 09:30:05; -; Подстанция; SW1; Q1 := False"),
                           u8("operator write 2026-03-14 09:30:05; -; Подстанция; SW1; Q1 := True")}));

    // Without Switch the picture is not operable.
    o->setBoolean(u"Switch", false);
    control.objectClicked(scheme, *o);
    EXPECT_EQ(out.writes.size(), 2);
}

// The object's script writes Pre before any registration is asked, so it runs on both clicks; the
// switching itself waits for a registered operator.
TEST_F(Control, ObjectScriptRunsBeforeTheSwitchingAndRegistrationGuardsIt) {
    SchemeObject* o = breaker();
    o->setOnOff(0);
    o->setNamePeremTU("Q1_TU");
    o->setScriptLines({u8("Записать_значение_в_переменную(\"Всегда\",\"Pre\",\"7\")")});
    ws.project().Users.ControlRequiresOperator = true;
    ws.project().Users.Users.push_back(TUsers{"ivanov", PasswordHash("secret"), {}, {}});

    // Cancel at the registration: the script ran, nothing was switched.
    control.objectClicked(scheme, *o);
    // No registration is queued, so the prompt is cancelled and only the script's write goes out.
    EXPECT_EQ(prompts.asked, QStringList{"registration: ivanov"});
    EXPECT_EQ(out.writes, QStringList{"Pre=7"});

    prompts.asked.clear();
    // Matches the user added above, whose hash was made from the same password.
    prompts.registrations.push_back({"ivanov", "secret"});
    control.objectClicked(scheme, *o);
    EXPECT_EQ(prompts.asked, QStringList{"registration: ivanov"});
    // OnOff 0 with a command variable set, so the switch-on goes to Q1_TU.
    EXPECT_EQ(out.writes, (QStringList{"Pre=7", "Pre=7", "Q1_TU=True"}));
    // Only the switching is logged as an operator write, now under the registered name; the
    // script's write to Pre is not.
    EXPECT_EQ(log.filter("operator write"),
              QStringList{u8("operator write 2026-03-14 09:30:05; ivanov; Подстанция; SW1; Q1_TU := True")});
}

TEST_F(Control, DatePickerBecomesTheCurrentOne) {
    SchemeObject* p = add(SchemeObject("TDateTimePicker", "DateTimePicker1"));
    control.objectClicked(scheme, *p);
    // Clicking a date picker stores its name as the interpreter's current one.
    EXPECT_EQ(ws.interpreter().Cur_Date_Picker, "DateTimePicker1");
}

TEST_F(Control, CommandJournalReachesTheDatabaseWhenSetUp) {
    // With this flag set, the command journal also goes to the database as a record built from
    // perem(1), which is Q1.
    ws.project().TempFilesForDb = true;
    Tx2& v = ws.vars().perem(1);
    v.Reg_Name = "REG";
    v.Obj_Rus_Name = u8("ПС Южная");
    v.Obj_Eng_Name = "PS_South";
    SchemeObject* o = breaker();
    o->setBoolean(u"Ask_before_Switch", true);
    // No in the dialog switches off. The record fields are a leading 2, the register name, the
    // English and Russian object names, the event, the description and the time.
    prompts.answers = {Answer::No};
    control.objectClicked(scheme, *o);
    EXPECT_EQ(
        out.records,
        QStringList{u8("2|REG|PS_South|ПС Южная|Команда Отключить|Выключатель Q1|14.03.2026 09:30:05")});
    // A name without description shows itself in the dialog.
    o->setNamePerem("Q2");
    prompts.answers = {Answer::Cancel};
    control.objectClicked(scheme, *o);
    EXPECT_EQ(prompts.asked.last(), "switch: Q2");
}

// ------------------------------------------------------------------ set-points and archives

TEST_F(Control, SetPointEntry) {
    struct Case {
        QString typed;
        QStringList writes;
        QStringList messages;
    };
    // Comma and point both work as the decimal separator, leading blanks are dropped and exponents
    // are read. Text that is no number, overflows or holds more than one comma gives the error
    // message, and -1234567 is refused too. Empty text and a cancelled input write nothing and
    // show no message.
    const std::vector<Case> cases{
        {"12,5", {"SP=12.5"}, {}},
        {" 7.25", {"SP=7.25"}, {}},
        {"1e3", {"SP=1000"}, {}},
        {"abc", {}, {u8("message: Неверное значение!")}},
        {"1e999", {}, {u8("message: Неверное значение!")}},
        {"1,2,3", {}, {u8("message: Неверное значение!")}},
        {"-1234567", {}, {u8("message: Неверное значение!")}},
        {"", {}, {}},
        {QString(), {}, {}}, // cancelled
    };
    SchemeObject t("TStaticTextVs", "Set1");
    // Ustavka makes the text a set-point, so a press of either button asks for a new value instead
    // of opening an archive.
    t.setBoolean(u"Ustavka", true);
    t.setNamePerem("SP");
    SchemeObject* o = add(std::move(t));
    for (const Case& c : cases) {
        out.writes.clear();
        prompts.asked.clear();
        prompts.texts = QStringList{c.typed};
        control.objectPressed(scheme, *o, false); // any button
        EXPECT_EQ(out.writes, c.writes) << c.typed.toStdString();
        EXPECT_EQ(prompts.asked, QStringList{u8("input: Введите новое значение")} + c.messages)
            << c.typed.toStdString();
    }
    // Set-point presses never opened an archive, whatever the button.
    EXPECT_TRUE(out.archives.isEmpty());

    // Registration required: nothing is asked of an unregistered operator who cancels.
    ws.project().Users.ControlRequiresOperator = true;
    prompts.asked.clear();
    prompts.texts = QStringList{"5"};
    out.writes.clear();
    // No registrations are queued, so the registration prompt is cancelled and no value is asked
    // for. Its name is empty because the project has no users.
    control.objectPressed(scheme, *o, true);
    EXPECT_EQ(prompts.asked, QStringList{"registration: "});
    EXPECT_TRUE(out.writes.isEmpty());
}

TEST_F(Control, LeftPressOnAValueOpensItsArchiveOfToday) {
    SchemeObject t("TStaticTextVs", "Val1");
    t.setNamePerem("SP");
    SchemeObject* o = add(std::move(t));
    control.objectPressed(scheme, *o, true);
    EXPECT_TRUE(out.archives.isEmpty()); // SP keeps no archive
    // Arch_Izmen on SP, variable 5, lets a left press open that variable's archive for the clock's
    // current day.
    ws.vars().perem(5).Arch_Izmen = 1;
    control.objectPressed(scheme, *o, false);
    EXPECT_TRUE(out.archives.isEmpty()); // right button
    control.objectPressed(scheme, *o, true);
    EXPECT_EQ(out.archives, QStringList{"5 14.03.2026"});
    out.archiveHasData = false;
    // showHistory returns what the archive view answers; false here means no data.
    EXPECT_FALSE(control.showHistory(*o));
    ws.services().archiveViews = nullptr;
    // Without an archive view it returns false and calls nothing, so only two openings were
    // recorded.
    EXPECT_FALSE(control.showHistory(*o));
    EXPECT_EQ(out.archives.size(), 2);
    EXPECT_TRUE(out.writes.isEmpty());
}

// ------------------------------------------------------------------ sliders and dials

TEST_F(Control, ValuesSetByHandAreWrittenDisplayedOnesAreNot) {
    struct Case {
        const char* cls;
        std::function<void(SchemeObject&)> set;
        QString write;
    };
    // valueChanged writes the slider position or the dial Value as text; large numbers come out in
    // exponent form, as 1E20.
    const std::vector<Case> cases{
        {"TTrackBarVs", [](SchemeObject& o) { o.setPosition(7); }, "SP=7"},
        {"TPTrackBarVs", [](SchemeObject& o) { o.setPosition(-3); }, "SP=-3"},
        {"TAbDial", [](SchemeObject& o) { o.setReal(u"Value", 12.5); }, "SP=12.5"},
        {"TAbGearDial", [](SchemeObject& o) { o.setReal(u"Value", 0.1); }, "SP=0.1"},
        {"TAbHSlider", [](SchemeObject& o) { o.setReal(u"Value", 1e20); }, "SP=1E20"},
        {"TAbVSlider", [](SchemeObject& o) { o.setReal(u"Value", -2); }, "SP=-2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SchemeObject x(c.cls, QString("S%1").arg(++n));
        x.setNamePerem("SP");
        SchemeObject* o = add(std::move(x));
        out.writes.clear();
        c.set(*o);
        control.valueChanged(scheme, *o);
        EXPECT_EQ(out.writes, QStringList{c.write}) << c.cls;
        EXPECT_FALSE(o->has(u"Tag")) << c.cls; // as it was
        // Under the suppression tag the same change writes nothing, so the count stays at one.
        o->setTag(kSuppressTag);
        control.valueChanged(scheme, *o);
        EXPECT_EQ(out.writes.size(), 1) << c.cls;
        // Cleared so the next round, and the registration check below, start unsuppressed.
        o->setTag(0);
    }
    // Registration required: sliders are refused without a login offer.
    ws.project().Users.ControlRequiresOperator = true;
    // S1 is the first slider. Its change is refused without a prompt, so the one write left from
    // the last round is all there is.
    SchemeObject* o = scheme->findObject(u"S1");
    control.valueChanged(scheme, *o);
    EXPECT_EQ(out.writes.size(), 1);
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_FALSE(control.maySetValueByHand());
}

// A view that reports every repaint as a change (as a careless widget would):
// the values the display shows must not travel back to their variables.
struct EchoingViews : DisplayOutput {
    SchemeControl* control = nullptr;
    Scheme* scheme = nullptr;
    void objectChanged(SchemeObject& o) override { control->valueChanged(scheme, o); }
};

TEST_F(Control, DisplayedValuesDoNotEchoBack) {
    EchoingViews views;
    views.control = &control;
    views.scheme = scheme;
    display.setOutput(&views);
    for (const char* cls : {"TTrackBarVs", "TPTrackBarVs", "TAbDial"}) {
        SchemeObject x(cls, cls);
        x.setNamePerem("Q2");
        add(std::move(x));
    }
    // Bindings are built after the objects exist, so all three follow Q2.
    display.buildBindings();
    // Q2 is variable 3; the track bar rounds 12.7 to 13 and the dial takes the value as it is.
    ws.DeliverSourceValue(3, "Q2", "12.7");
    EXPECT_EQ(scheme->findObject(u"TTrackBarVs")->position(), 13);
    EXPECT_EQ(scheme->findObject(u"TAbDial")->real(u"Value"), 12.7);
    // The display moves the objects under the tag that valueChanged skips, so the echoed changes
    // write nothing.
    EXPECT_TRUE(out.writes.isEmpty());
    EXPECT_EQ(control.writes(), 0);
    // Unhooked before views goes out of scope at the end of the test.
    display.setOutput(nullptr);
}

// ------------------------------------------------------------------ drawn elements

TEST_F(Control, DrawnElementsSwitchThroughOpcAndThePoller) {
    // With sourceType 14, a switch element writes through OPC under its name. With 11 it goes to
    // the poller: the device comes from server and the register from item, and topic 4 picks the
    // register mailbox while 0 picks the coil one.
    DrawnElement opc;
    opc.name = "E1";
    opc.subtype = 2;
    opc.sourceType = 14;
    DrawnElement serial;
    serial.name = "E2";
    serial.subtype = 2;
    serial.sourceType = 11;
    serial.server = "Dev2";
    serial.topic = "4";
    serial.item = "17";
    DrawnElement picture;
    picture.name = "E3";
    // No subtype set, so this is a picture, starting in state 1.
    picture.state = 1;
    scheme->elements = {opc, serial, picture};
    QStringList changes, redraws;
    // elementChanged and redraw are called on each state change; pollerWaitStep is called once for
    // each busy answer while waiting.
    control.elementChanged = [&](Scheme&, int e, int old, int now) {
        changes << QString("%1: %2->%3").arg(e).arg(old).arg(now);
    };
    control.redraw = [&](Scheme& s) { redraws << s.name; };
    int waited = 0;
    control.pollerWaitStep = [&] { ++waited; };

    control.elementPressed(*scheme, 0);
    control.elementPressed(*scheme, 0);
    // The on state is written as -1, the off state as 0.
    EXPECT_EQ(out.writes, (QStringList{"E1=-1", "E1=0"}));

    out.busySteps = 5;
    control.elementPressed(*scheme, 1);
    EXPECT_EQ(waited, 5);
    // The poller is paused, waited for, pointed at device 2 and resumed. The command sits in the
    // register mailbox with register 17 and the new state 1.
    EXPECT_EQ(out.poller, (QStringList{"pause", "device 2", "resume"}));
    EXPECT_TRUE(out.registers.pending);
    EXPECT_EQ(out.registers.device, 2);
    EXPECT_EQ(out.registers.reg, 17);
    EXPECT_EQ(out.registers.value, 1);
    EXPECT_FALSE(out.coils.pending);

    // A poller that stays busy is waited for 3000 steps, then the command goes in.
    out.busySteps = 100000;
    waited = 0;
    scheme->elements[1].topic = "0";
    control.elementPressed(*scheme, 1);
    // Topic 0 selects the coil mailbox, and the switch-off carries 0.
    EXPECT_EQ(waited, 3000);
    EXPECT_TRUE(out.coils.pending);
    EXPECT_EQ(out.coils.value, 0);

    // A picture (not a switch) always goes to state 0; no source, no write.
    control.elementPressed(*scheme, 2);
    EXPECT_EQ(scheme->elements[2].state, 0);
    // An unknown device: the state changes, nothing is sent.
    scheme->elements[1].server = "Other";
    control.elementPressed(*scheme, 1);
    // Still the six entries of the two earlier sends: an unknown device is not even paused for.
    EXPECT_EQ(out.poller.size(), 6);

    // Every press changed a state, giving six changes and six redraws. Only the two OPC writes and
    // the two mailbox commands count as writes.
    EXPECT_EQ(changes, (QStringList{"0: 0->1", "0: 1->0", "1: 0->1", "1: 1->0", "2: 1->0", "1: 0->1"}));
    EXPECT_EQ(redraws.size(), 6);
    EXPECT_EQ(control.writes(), 4);

    // Registration required and cancelled: nothing changes.
    ws.project().Users.ControlRequiresOperator = true;
    control.elementPressed(*scheme, 0);
    // No registration is queued, so the press is cancelled before the state changes.
    EXPECT_EQ(scheme->elements[0].state, 0);
    EXPECT_EQ(out.writes.size(), 2);
}

} // namespace
