/*
 * Runs the scheme editor's commands from the main window's menus and the canvas context menus,
 * follows each to its effect on the scheme or the variable table, and undoes it where undo
 * applies. The fixture builds the main window on a temporary folder, routes its prompts to a
 * ScriptedPrompts, installs scheme editing and opens a new scheme. It then replaces the edit
 * view's popup hook so that a right click records its menu instead of showing it. Modal dialogs
 * are answered by onNextModal lambdas set up before the action that opens them, and labels are
 * placed by writing variable rectangles into the workstation's table.
 */
#include "host/workstation.h"
#include "model/projectfile.h"
#include "model/schemes/colors.h"
#include "schemes/displayservice.h"
#include "ui/editor/editmenus.h"
#include "ui/editor/schemecommands.h"
#include "ui/editor/schemeeditview.h"
#include "ui/loadingwindow.h"
#include "ui/tform1.h"
#include "ui/tmain.h"
#include "ui/treshetka.h"
#include "uitest.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

// Presses the dialog's Ok button, so the dialog's own accept handling runs.
void clickOk(QWidget* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

class SchemeCommands : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    SchemeDisplay display{ws};
    ScriptedPrompts prompts;
    std::unique_ptr<TMain> w;
    TForm1* form = nullptr;
    SchemeEditView* view = nullptr;
    // The menu last handed to the view's popup hook; nullptr when none was.
    QMenu* shown = nullptr;

    void SetUp() override {
        w = std::make_unique<TMain>(ws, dir.path());
        // Messages and questions then land in prompts.asked as "message: " and "ask: " lines that
        // tests compare.
        w->setPrompts(&prompts);
        installSchemeEditing(*w, nullptr);
        form = w->newScheme();
        ASSERT_NE(form, nullptr);
        view = editViewOf(form);
        ASSERT_NE(view, nullptr);
        // The menu is stored instead of executed, so a test can pick one of its actions and
        // trigger it.
        view->popup = [this](QMenu* m) { shown = m; };
    }
    Scheme& scheme() { return form->scheme(); }
    // A right press on the canvas at an unscaled point opens the menu of what is there.
    QMenu* rightPress(QPoint at) {
        // Cleared first, so a press that opens no menu returns nullptr.
        shown = nullptr;
        uitest::sendMouse(form->canvas(), QEvent::MouseButtonPress, at, Qt::RightButton);
        uitest::sendMouse(form->canvas(), QEvent::MouseButtonRelease, at, Qt::RightButton);
        return shown;
    }
    QAction* action(QMenu* menu, const char* text) {
        // Matches the action's visible text; a missing text or null menu records a test failure
        // and returns nullptr.
        for (QAction* a : menu ? menu->actions() : QList<QAction*>())
            if (a->text() == u8(text)) return a;
        ADD_FAILURE() << text;
        return nullptr;
    }
    // Adds a label 40 wide and 16 high with its top-left corner at the point and value "30", and
    // returns the index the table gives it.
    int labelVariable(const char* name, int slot, QPoint at) {
        Tx2 v;
        v.Perem = QString::fromUtf8(name);
        v.slot = uint8_t(slot);
        v.Value = QStringLiteral("30");
        v.Left = at.x();
        v.Top = at.y();
        v.Right = at.x() + 40;
        v.Bottom = at.y() + 16;
        return ws.vars().append(v);
    }
};

} // namespace

TEST_F(SchemeCommands, BackgroundColourPictureAndGridFromTheEditMenu) {
    const auto colourDialog = uitest::onNextModal([](QWidget* d) {
        auto* c = qobject_cast<QColorDialog*>(d);
        ASSERT_NE(c, nullptr);
        c->setCurrentColor(QColor(0, 0, 255));
        c->accept();
    });
    w->item("N_BackColor")->trigger();
    EXPECT_EQ(scheme().backgroundColor, 0xFF0000); // blue as a Windows colour value
    EXPECT_TRUE(scheme().modified);

    const QString png = dir.filePath("plan.png");
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(png));
    // The hook replaces the file dialog and returns the freshly saved 30 by 20 picture.
    w->choosePictureFile = [png] { return png; };
    w->item("N_BackPicture")->trigger();
    EXPECT_TRUE(scheme().hasBackground);
    EXPECT_EQ(scheme().backgroundName, "plan.png");
    const QImage painted = form->canvas()->grab().toImage();
    // A pixel inside the picture reads green, so the picture is painted over the background
    // colour.
    EXPECT_EQ(painted.pixelColor(5, 5), QColor(Qt::green));

    QAction* grid = w->item("N_Grid");
    EXPECT_TRUE(grid->isCheckable());
    grid->trigger();
    EXPECT_TRUE(scheme().gridVisible);
    EXPECT_TRUE(grid->isChecked());

    // Each one is undone on its own, the grid first.
    w->item("N_Undo")->trigger();
    EXPECT_FALSE(scheme().gridVisible);
    w->item("N_Undo")->trigger();
    EXPECT_FALSE(scheme().hasBackground);
    w->item("N_Undo")->trigger();
    // The third undo returns the colour to the default kClBtnFace.
    EXPECT_EQ(scheme().backgroundColor, kClBtnFace);
}

TEST_F(SchemeCommands, SettingsDialogFromTheOpcMenuSetsTheActiveGrid) {
    QAction* item = w->item("N_SettingsOpc");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), u8("Параметры ОРС, запуска, список пользователей"));
    EXPECT_TRUE(item->isEnabled());
    QStringList seen;
    const auto settingsDialog = uitest::onNextModal([&](QWidget* d) {
        ASSERT_NE(qobject_cast<TReshetka*>(d), nullptr);
        auto* step = d->findChild<QSpinBox*>("GridStep");
        // The dialog opens with grid step 40, the value the undo below brings back.
        seen << QString::number(step->value()) << (step->isEnabled() ? "enabled" : "disabled");
        // Without an OPC client its page says what it needs; the user list works.
        auto* opc = d->findChild<QCheckBox*>("ReadSynchronously");
        seen << (opc->isEnabled() ? "opc enabled" : "opc disabled") << opc->toolTip();
        auto* add = d->findChild<QToolButton*>("BtnAddUser");
        seen << (add->isEnabled() ? "users enabled" : "users disabled");
        step->setValue(25);
        // The DMZ page's button asks through the program's prompts.
        prompts.answers.push_back(Answer::No);
        d->findChild<QPushButton*>("BtnConvertForSlave")->click();
        clickOk(d);
    });
    item->trigger();
    EXPECT_EQ(seen, (QStringList{"40", "enabled", "opc disabled",
                                 u8("Недоступно: в программе нет связи с OPC-серверами"), "users enabled"}));
    EXPECT_EQ(prompts.asked,
              QStringList{u8(
                  "ask: Продолжить? После этой процедуры все переменные станут DMZ, обратно не вернёшь.")});
    EXPECT_EQ(scheme().gridStep, 25);
    EXPECT_EQ(scheme().gridColor, 15780030);
    // Undoing the dialog's change restores step 40.
    w->item("N_Undo")->trigger();
    EXPECT_EQ(scheme().gridStep, 40);
}

TEST_F(SchemeCommands, LabelMenusOpenTheVariableEditorTheSetPointDialogAndTheFont) {
    // Index 1, the first variable in the table; the press at 110,105 falls inside its 100..140 by
    // 100..116 rectangle.
    const int plain = labelVariable("L1", Slot_File, {100, 100});
    QString opened;
    const auto textEditor = uitest::onNextModal([&](QWidget* d) {
        opened = d->objectName() + " " + d->findChild<QLineEdit*>("Peremennaia")->text();
        d->close();
    });
    action(rightPress({110, 105}), "Редактировать текст")->trigger();
    EXPECT_EQ(opened, "RedTxtDlg L1");
    EXPECT_EQ(plain, 1);

    const int sp = labelVariable("SP", Slot_SetPoint, {200, 200});
    QMenu* numeric = rightPress({210, 205});
    // A set-point label opens the numeric-label menu.
    ASSERT_EQ(numeric, view->canvasMenu(CanvasMenu::NumericLabel));
    QStringList seen;
    const auto numbersDialog = uitest::onNextModal([&](QWidget* d) {
        seen << d->objectName() << d->windowTitle();
        auto* bar = d->findChild<QSlider*>("TrackBar1");
        seen << QString::number(bar->minimum()) + ".." + QString::number(bar->maximum()) + " at " +
                    QString::number(bar->value());
        d->findChild<QSpinBox*>("HighLimit")->setValue(50);
        d->findChild<QSpinBox*>("LowLimit")->setValue(10);
        bar->setValue(45); // value 10 + 50 - 45
        d->findChild<QLineEdit*>("PeremName")->setText("SP2");
        clickOk(d);
    });
    action(numeric, "Редактировать  числовые значения")->trigger();
    EXPECT_EQ(seen, (QStringList{"Ustavka", u8("Уставка"), "0..100 at 70"}));
    EXPECT_EQ(ws.vars().perem(sp).Node_Begin, 10);
    EXPECT_EQ(ws.vars().perem(sp).Node_End, 50);
    // With the new limits 10 and 50 and the bar at 45, the stored value is 10 + 50 - 45 = 15.
    EXPECT_EQ(ws.vars().perem(sp).Value, "15");
    EXPECT_EQ(ws.vars().perem(sp).Perem, "SP2");

    const auto fontDialog = uitest::onNextModal([](QWidget* d) {
        d->findChild<QSpinBox*>("FontSize")->setValue(16);
        d->findChild<QComboBox*>("FontStyle")->setCurrentIndex(1);
        clickOk(d);
    });
    action(rightPress({210, 205}), "Редактировать цвет и шрифт")->trigger();
    EXPECT_EQ(ws.vars().perem(sp).Font.Size, 16);
    EXPECT_EQ(ws.vars().perem(sp).Font.Style, 1);
}

TEST_F(SchemeCommands, SetPointLabelPressedInRunModeSetsTheValueAsTheBarMoves) {
    const int sp = labelVariable("SP", Slot_SetPoint, {200, 200});
    ws.vars().perem(sp).Node_Begin = 0;
    ws.vars().perem(sp).Node_End = 10;
    ws.vars().perem(sp).Visible = 1;
    ws.startRunMode();
    QStringList seen;
    const auto setPointDialog = uitest::onNextModal([&](QWidget* d) {
        auto* bar = d->findChild<QSlider*>("TrackBar1");
        // Each change is read back from the table while the dialog is still open, so the value and
        // the upper limit are written as they move.
        seen << QString::number(bar->value());
        bar->setValue(2);
        seen << ws.vars().perem(sp).Value;
        d->findChild<QSpinBox*>("HighLimit")->setValue(20);
        seen << QString::number(ws.vars().perem(sp).Node_End);
        auto* name = d->findChild<QLineEdit*>("PeremName");
        seen << (name->isReadOnly() ? "name fixed" : "name editable");
        d->close();
    });
    // A plain left press in run mode opens the set-point dialog directly, without a menu.
    uitest::sendMouse(form->canvas(), QEvent::MouseButtonPress, {210, 205});
    uitest::sendMouse(form->canvas(), QEvent::MouseButtonRelease, {210, 205});
    // "30" stands beyond the upper limit 10: at the top. Position 2 gives 0 + 10 - 2.
    EXPECT_EQ(seen, (QStringList{"0", "8", "20", "name fixed"}));
    ws.returnToEditMode();
}

TEST_F(SchemeCommands, SubstationMenuBringsItsSchemeForward) {
    DrawnElement e;
    e.kind = 50;
    e.x1 = 300;
    e.y1 = 50;
    e.x2 = 340;
    e.y2 = 90;
    e.name = u8("ПС Северная");
    scheme().elements.push_back(e);
    scheme().resizeIncidence();
    TForm1* other = w->newScheme();
    other->scheme().name = u8("ПС Северная");
    // Each newScheme becomes active, so form must be activated again before its canvas is pressed.
    TForm1* third = w->newScheme(); // the active one now
    ASSERT_EQ(w->activeScheme(), third);

    w->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(form->parentWidget()));
    // 320,70 is the centre of the element's 300..340 by 50..90 box, so the press hits it and its
    // name picks the window.
    action(rightPress({320, 70}), "Зайти на эту подстанцию")->trigger();
    EXPECT_EQ(w->activeScheme(), other);

    w->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(form->parentWidget()));
    // No window carries this name, so the command only reports that the panel was not found.
    scheme().elements[0].name = u8("ПС Южная");
    action(rightPress({320, 70}), "Зайти на эту подстанцию")->trigger();
    EXPECT_EQ(prompts.asked, QStringList{u8("message: Панель ПС Южная не найдена.")});
}

TEST_F(SchemeCommands, EditVariableRunsTheBindingStepAsAnUndoableEdit) {
    SchemeObject* o = form->createObject(133, 40, 40);
    ASSERT_NE(o, nullptr);
    view->editor()->setCurrentObject(o);
    // The scripted text names the variable the binding step creates and assigns.
    prompts.texts = {"I1"};
    QString opened;
    const auto variableEditor = uitest::onNextModal([&](QWidget* d) {
        opened = d->findChild<QLineEdit*>("Peremennaia")->text();
        d->close();
    });
    // The binding adds variable "I1" as entry 1 and opens its editor; undo clears the object's
    // name again.
    action(view->objectMenu(), "Редактировать переменную")->trigger();
    EXPECT_EQ(o->namePerem(), "I1");
    EXPECT_EQ(opened, "I1");
    ASSERT_EQ(ws.vars().PeremCount(), 1);
    EXPECT_EQ(ws.vars().perem(1).Perem, "I1");
    w->item("N_Undo")->trigger();
    EXPECT_EQ(o->namePerem(), "");

    // "История изменения" asks for the archive window of the object's variable today.
    struct Views : ArchiveViews {
        QStringList calls;
        // Records the index and day and returns false, which leads to the "Нет данных" message
        // checked below.
        bool showVariableArchive(int index, const QDate& day) override {
            calls << QString("%1 %2").arg(index).arg(day.toString(Qt::ISODate));
            return false;
        }
    } views;
    ws.services().archiveViews = &views;
    o->setNamePerem("I1");
    action(view->objectMenu(), "История изменения")->trigger();
    // Cleared right after the call, so services never keep a pointer to this stack object.
    ws.services().archiveViews = nullptr;
    EXPECT_EQ(views.calls, QStringList{"1 " + QDate::currentDate().toString(Qt::ISODate)});
    ASSERT_FALSE(prompts.asked.isEmpty());
    EXPECT_EQ(prompts.asked.last(), u8("message: Нет данных"));
}

TEST_F(SchemeCommands, LoadingWindowShowsWhileAProjectOpens) {
    LoadingWindow loading(ws, nullptr);
    const QString path = dir.filePath("p.kpr");
    ASSERT_TRUE(saveProject(ws.project(), path));
    QStringList during;
    // Records the window's state at the moment the project starts opening.
    QObject::connect(&ws, &Workstation::projectAboutToOpen, [&] {
        during << (loading.window()->isVisible() ? "shown" : "hidden")
               << loading.window()->findChild<QLabel*>("LoadingText")->text();
    });
    ASSERT_TRUE(w->openProjectFile(path));
    EXPECT_EQ(during, (QStringList{"shown", u8("Идет загрузка проекта")}));
    // Once the project is open, the loading window is hidden again.
    EXPECT_FALSE(loading.window()->isVisible());
}

TEST_F(SchemeCommands, CanvasHeldWhileAutorunWaitsAndInRunModeWithNothingOnIt) {
    ws.autorun = true;
    form->canvas()->grab();
    // While autorun waits, a grab paints nothing, so the redraw count stays 0.
    EXPECT_EQ(form->redrawCount(), 0);
    ws.autorun = false;
    form->canvas()->grab();
    EXPECT_EQ(form->redrawCount(), 1);

    // The scheme has nothing to show: in run mode its canvas is hidden and left alone.
    ws.startRunMode();
    EXPECT_FALSE(scheme().canvasVisible);
    form->canvas()->grab();
    // In run mode the hidden canvas is not redrawn; back in edit mode the next grab redraws it.
    EXPECT_EQ(form->redrawCount(), 1);
    ws.returnToEditMode();
    form->canvas()->grab();
    EXPECT_EQ(form->redrawCount(), 2);
}
