// Operator control on the desktop: real scheme windows and widgets report
// presses, clicks and values set by hand; the switching dialog and the
// titled questions are real Qt dialogs; the "Уставка" track bar asks for
// rights. The writes are recorded where they leave the engine (OPC writes).
#include "engine/setpoint.h"
#include "host/workstation.h"
#include "model/schemes/schemefile.h"
#include "model/schemes/schemeset.h"
#include "schemes/control.h"
#include "schemes/displayservice.h"
#include "ui/qtprompts.h"
#include "ui/tdialogswitch.h"
#include "ui/tform1.h"
#include "ui/tmain.h"
#include "ui/tustavka.h"
#include "ui/widgets/ptrackbarvs.h"
#include "ui/widgets/standardwidgets.h"
#include "uitest.h"

#include <QAbstractButton>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::sendMouse;
using kordan::uitest::u8;

namespace {

// Stands in as the OPC writer and keeps each write as "name=text" in arrival order, so a test can
// compare the exact sequence that left the engine.
struct OpcRecorder : OpcWriter {
    QStringList writes;
    void writeOPC(const QString& name, const QString& text) override { writes << name + "=" + text; }
};

// Builds one running workstation per test: three OPC variables, a scheme saved to a file and read
// back, and a shown main window with one scheme window, left in run mode.
class ControlDesktop : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    SchemeDisplay display{ws};
    ScriptedPrompts prompts;
    OpcRecorder out;
    std::unique_ptr<TMain> w;

    void SetUp() override {
        // Every OPC write from the engine now lands in the recorder; TearDown clears this pointer
        // because out is declared after ws and is therefore destroyed before it.
        ws.services().opc = &out;
        for (const char* name : {"Q1", "Pre", "Set"}) {
            Tx2 v;
            v.Perem = name;
            v.slot = Slot_OPC;
            if (QByteArray(name) == "Q1") v.Rus_name = u8("Выключатель Q1");
            ws.vars().append(v);
        }
        // The fixture scheme goes through its file, as a project's does.
        Scheme s;
        s.name = u8("Подстанция");
        // The breaker switches and asks first; its off question and its one-line script, which
        // writes 7 to Pre, supply the prompt and the first write the click test expects.
        SchemeObject q("TimageVS", "SW1");
        q.setBoolean(u"Switch", true);
        q.setBoolean(u"Ask_before_Switch", true);
        q.setNamePerem("Q1");
        q.setString(u"ActionMessageOFF", u8("Отключить Q1?"));
        q.setScriptLines({u8("Записать_значение_в_переменную(\"Всегда\",\"Pre\",\"7\")")});
        q.setLeft(10), q.setTop(10), q.setWidth(24), q.setHeight(24);
        s.addObject(std::move(q));
        // The track bar, the plain slider and the dial are all bound to Set, so one delivered
        // value must reach all three views.
        SchemeObject bar("TPTrackBarVs", "Bar1");
        bar.setNamePerem("Set");
        bar.setInteger(u"Max", 100);
        bar.setLeft(0), bar.setTop(60), bar.setWidth(220), bar.setHeight(30);
        s.addObject(std::move(bar));
        SchemeObject tb("TTrackBarVs", "Track1");
        tb.setNamePerem("Set");
        tb.setInteger(u"Max", 100);
        tb.setLeft(0), tb.setTop(100), tb.setWidth(220), tb.setHeight(30);
        s.addObject(std::move(tb));
        SchemeObject dial("TAbDial", "Dial1");
        dial.setNamePerem("Set");
        dial.setLeft(240), dial.setTop(60), dial.setWidth(100), dial.setHeight(100);
        s.addObject(std::move(dial));
        const QString path = dir.filePath("control.shm");
        ASSERT_TRUE(writeSchemeFile(s, path).ok);
        auto loaded = std::make_unique<Scheme>();
        ASSERT_TRUE(readSchemeFile(*loaded, path).ok);
        addProjectScheme(ws.project(), std::move(loaded));

        w = std::make_unique<TMain>(ws, dir.path());
        w->setPrompts(&prompts);
        w->show();
        ASSERT_EQ(w->schemeWindows().size(), 1);
        ws.startRunMode();
        ASSERT_TRUE(ws.isRunMode());
    }
    // Leaves run mode only when still in it, since the click test has already returned to edit
    // mode; closing is set first, in the same order the tests use.
    void TearDown() override {
        if (ws.isRunMode()) {
            ws.closing = true;
            ws.returnToEditMode();
        }
        w.reset();
        ws.services().opc = nullptr;
    }
    TForm1* form() { return w->schemeWindows().value(0); }
    SchemeObject* object(const char* name) { return form()->scheme().findObject(QString::fromLatin1(name)); }
    QWidget* widget(const char* name) { return form()->widgetFor(object(name)); }
};

TEST_F(ControlDesktop, AClickOnABreakerRunsItsScriptThenSwitchesThroughTheDialog) {
    // Answers are used in the order asked: No picks the off operation in the switching dialog,
    // then Yes confirms the off question.
    prompts.answers = {Answer::No, Answer::Yes}; // "Отключить", then Yes to the question
    QWidget* sw = widget("SW1");
    sendMouse(sw, QEvent::MouseButtonPress, QPoint(5, 5));
    sendMouse(sw, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(prompts.asked,
              (QStringList{u8("switch: Выключатель Q1"), u8("ask [Подтверждение операции]: Отключить Q1?")}));
    // Pre=7 goes out before Q1=False, so the object's script runs ahead of the switch write.
    EXPECT_EQ(out.writes, (QStringList{"Pre=7", "Q1=False"}));
    // The control counts one write although the recorder holds two.
    EXPECT_EQ(w->control().writes(), 1);

    // In edit mode a click only selects.
    ws.closing = true;
    ASSERT_TRUE(ws.returnToEditMode());
    sendMouse(sw, QEvent::MouseButtonPress, QPoint(5, 5));
    sendMouse(sw, QEvent::MouseButtonRelease, QPoint(5, 5));
    EXPECT_EQ(out.writes.size(), 2);
}

TEST_F(ControlDesktop, DisplayedValuesMoveTheSlidersADragWrites) {
    auto* bar = dynamic_cast<TPTrackBarVs*>(widget("Bar1"));
    auto* track = qobject_cast<QSlider*>(widget("Track1"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(track);
    // A value coming from the source moves all three views and the dial's stored Value, and
    // nothing is written back.
    ws.DeliverSourceValue(3, "Set", "40");
    EXPECT_EQ(bar->position(), 40);
    EXPECT_EQ(track->value(), 40);
    EXPECT_EQ(object("Dial1")->real(u"Value"), 40.0);
    EXPECT_TRUE(out.writes.isEmpty());

    // Usable length 200 between paddings of 10: two pixels a step.
    sendMouse(bar, QEvent::MouseButtonPress, QPoint(60, 15));
    sendMouse(bar, QEvent::MouseMove, QPoint(160, 15));
    sendMouse(bar, QEvent::MouseButtonRelease, QPoint(160, 15));
    EXPECT_EQ(out.writes, (QStringList{"Set=25", "Set=75"}));
    // The source reports the value back: the other views follow, nothing goes out again.
    ws.DeliverSourceValue(3, "Set", "75");
    EXPECT_EQ(track->value(), 75);
    EXPECT_EQ(bar->position(), 75);
    EXPECT_EQ(out.writes.size(), 2);
}

TEST_F(ControlDesktop, SwitchingDialogAndTitledQuestionsAreQtDialogs) {
    QtPrompts qt(w.get());
    QString title, label;
    int points = 0;
    bool onIsDefault = false;
    {
        // Each handler object sits in its own block, so it exists only around the one prompt call
        // made in that block.
        auto modal = uitest::onNextModal([&](QWidget* m) {
            auto* d = qobject_cast<TdialogSwitch*>(m);
            ASSERT_TRUE(d);
            title = d->windowTitle();
            label = d->Label1->text();
            points = d->Label1->font().pointSize();
            onIsDefault = d->ButtonOn->isDefault();
            // Pressing the off button yields Answer::No, the same answer the scripted tests give
            // for the off operation.
            d->ButtonOff->click();
        });
        EXPECT_EQ(qt.chooseSwitching(u8("Выключатель Q1")), Answer::No);
    }
    EXPECT_EQ(title, u8("Выберите операцию"));
    EXPECT_EQ(label, u8("Выключатель Q1"));
    EXPECT_EQ(points, 19);
    EXPECT_TRUE(onIsDefault);
    {
        auto modal = uitest::onNextModal([](QWidget* m) {
            // Escape closes the switching dialog without a choice, which comes back as
            // Answer::Cancel.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(m, &esc);
        });
        EXPECT_EQ(qt.chooseSwitching("Q2"), Answer::Cancel);
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    {
        auto modal = uitest::onNextModal([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            ASSERT_TRUE(box);
            title = box->windowTitle();
            label = box->text();
            icon = box->icon();
            box->button(QMessageBox::Yes)->click();
        });
        // Icon::Error must appear as a critical message box, and its Yes button must come back as
        // Answer::Yes.
        EXPECT_EQ(qt.ask(SchemeControl::kInterlockTitle, SchemeControl::kInterlockText, Buttons::YesNo,
                         Icon::Error),
                  Answer::Yes);
    }
    EXPECT_EQ(title, u8("Блокировка"));
    EXPECT_EQ(label, u8("Недопустимая операция. Вы действительно хотите продолжить?"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// Runs the set-point dialog alone, on a table of its own, with its run-mode check, movement
// permission and message output replaced by lambdas.
TEST(SetPointDialog, TrackBarAsksForRightsAndLimitsMustBeInOrder) {
    uitest::AppGuard guard;
    VariableTable table;
    Tx2 v;
    v.Perem = "U_set";
    v.slot = Slot_SetPoint;
    v.Value = "30";
    table.append(v);
    setSetPointRange(table.perem(1), {0, 100});
    bool allowed = false;
    QStringList messages;
    TUstavka dlg(table);
    dlg.isRunMode = [] { return true; };
    // Read by reference on each move, so flipping allowed later changes the answer without
    // rebuilding the dialog.
    dlg.mayMove = [&] { return allowed; };
    dlg.message = [&](const QString& m) { messages << m; };
    dlg.loadFrom(1);
    auto* bar = dlg.findChild<QSlider*>("TrackBar1");
    ASSERT_TRUE(bar);
    // The bar runs upside down: with range 0..100 and value 30 it shows 100 + 0 - 30 = 70; after
    // the allowed move to 20 the value becomes 100 + 0 - 20 = 80.
    EXPECT_EQ(bar->value(), 70); // upper + lower - value

    // With moving refused, the variable keeps 30 and the bar is put back to 70.
    bar->setValue(20);
    EXPECT_EQ(table.perem(1).Value, "30"); // refused: the bar goes back
    EXPECT_EQ(bar->value(), 70);
    allowed = true;
    bar->setValue(20);
    EXPECT_EQ(table.perem(1).Value, "80");

    dlg.findChild<QSpinBox*>("LowLimit")->setValue(150);
    EXPECT_EQ(setPointRange(table.perem(1)), (SetPointRange{0, 100})); // crossed limits are not taken
    // Shown first, so isVisible tells whether accept closed the dialog: with crossed limits it
    // stays open and reports the error once.
    dlg.show();
    dlg.accept();
    EXPECT_EQ(messages, QStringList{u8("Нижний предел больше верхнего")});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(setPointRange(table.perem(1)), (SetPointRange{0, 100}));
    dlg.findChild<QSpinBox*>("LowLimit")->setValue(10);
    dlg.accept();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(setPointRange(table.perem(1)), (SetPointRange{10, 100}));
}

} // namespace

namespace {

// The demo's feeder Ф-4 is commanded through its variable and may not be
// switched on while Q1 is off; Q1 goes through the switching dialog.
TEST(DemoControl, FeederInterlockAndBreakerDialog) {
    uitest::AppGuard guard;
    QTemporaryDir dir;
    // Every one of the four demo files must copy into the temporary folder, so the run works on
    // copies rather than on the source tree's files.
    for (const char* f : {"demo.kpr", "substation.shm", "demo.ini", "t_oil.txt"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo/") + f, dir.filePath(f)));
    Workstation ws;
    ws.settings().programFolder = dir.path();
    SchemeDisplay display{ws};
    ScriptedPrompts prompts;
    // Prompts go to the workstation here, with no main window; they are cleared at the end because
    // prompts is declared after ws and is destroyed first.
    ws.setPrompts(&prompts);
    ASSERT_TRUE(ws.openProjectFile(dir.filePath("demo.kpr")));
    ws.startRunMode();
    ASSERT_TRUE(ws.isRunMode());
    Scheme& s = ws.project().openSchemes.scheme(0);
    SchemeObject* q1 = s.findObject(u"ImgVS1");
    SchemeObject* q6 = s.findObject(u"ImgVS6");
    ASSERT_TRUE(q1 && q6);
    SchemeControl control(ws);

    prompts.answers = {Answer::No, Answer::Yes}; // "Отключить", confirmed
    control.objectClicked(&s, *q1);
    EXPECT_EQ(ws.vars().perem(ws.vars().FindPerem(u"Q1")).Value, "False");
    // Confirms switching Ф-4 on, then answers No to the interlock question that follows, since Q1
    // is now off.
    prompts.answers = {Answer::Yes, Answer::No}; // switching Ф-4 on: confirmed, then the interlock: No
    control.objectClicked(&s, *q6);
    // The first two prompts belong to Q1, so mid(2) keeps only those asked for Ф-4.
    EXPECT_EQ(prompts.asked.mid(2),
              (QStringList{u8("ask [Подтверждение операции]: Включить фидер Ф-4?"),
                           u8("ask [Блокировка]: Недопустимая операция. Вы действительно "
                              "хотите продолжить?")}));
    // Refused at the interlock, Q6 keeps 0 and the control's count stays at the single Q1 write.
    EXPECT_EQ(ws.vars().perem(ws.vars().FindPerem(u"Q6")).Value, "0");
    EXPECT_EQ(control.writes(), 1);
    ws.closing = true;
    ws.returnToEditMode();
    ws.setPrompts(nullptr);
}

} // namespace
