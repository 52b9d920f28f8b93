// The desktop as an engineer uses it: unsaved schemes are asked about before
// a project replaces them, run mode makes the inspector read-only at once,
// commands act on what shows the handles, the inspector follows every change,
// and typed names, formulas and numbers are checked with a clear word.
#include "host/workstation.h"
#include "schemes/displayservice.h"
#include "ui/creationtool.h"
#include "ui/editor/editmenus.h"
#include "ui/editor/propertyinspector.h"
#include "ui/editor/schemeeditview.h"
#include "ui/editor/twopicturedialog.h"
#include "ui/rangespinbox.h"
#include "ui/tform1.h"
#include "ui/tmain.h"
#include "ui/tredtxtdlg.h"
#include "ui/treshetka.h"
#include "ui/tsearchperem.h"
#include "uitest.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::sendMouse;
using kordan::uitest::u8;

namespace {

// The demo project in the source tree; SetUp copies four of its files into a fresh temporary
// folder so that saving, loading and run mode never write into the source tree.
const QString kDemoDir = QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo");

// Each test gets its own application guard, temporary folder, workstation, display, scripted
// prompts, main window and inspector. TearDown resets the window while the workstation it was
// built on still exists.
class Engineer : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    // Declared before the window so that it is destroyed after it, as on the desktop.
    SchemeDisplay display{ws};
    // Answers and typed texts are handed out in order to whatever the desktop asks. Each question
    // is recorded in asked as "ask: ..." or "message: ...", which is what the tests compare.
    ScriptedPrompts prompts;
    std::unique_ptr<TMain> w;
    // Created with the main window as its Qt parent, so the window owns and deletes it and this
    // pointer is never deleted here.
    PropertyInspector* inspector = nullptr;

    void SetUp() override {
        // QFile::copy refuses to overwrite an existing file, so a fresh temporary folder is
        // needed. A failed copy stops SetUp and names the file.
        for (const char* f : {"demo.kpr", "substation.shm", "demo.ini", "t_oil.txt"})
            ASSERT_TRUE(QFile::copy(kDemoDir + "/" + f, dir.filePath(f))) << f;
        ws.settings().programFolder = dir.path();
        w = std::make_unique<TMain>(ws, dir.path());
        // Set before anything in the window can ask a question, so no real message box appears
        // during these tests.
        w->setPrompts(&prompts);
        inspector = new PropertyInspector(w.get());
        // The edit commands are bound together with the inspector, so commands like undo and bind
        // can refresh it.
        bindEditActions(*w, inspector);
        // The hook runs for every scheme window the main window makes, whether from a new scheme
        // or from a project. Each window gets editing, the inspector and the self-answering
        // picture dialog.
        w->setSchemeWindowHook([this](TForm1* f) {
            attachEditing(f, &ws.vars(), inspector);
            // The two-picture dialog answers by itself here: OK with what it was given.
            editViewOf(f)->twoPictures = [this, f](SchemeObject* o, int kind) {
                // Records the kind of each object that opened the dialog, for the two-picture
                // test.
                pictureDialogs << kind;
                TwoPictureDialog dlg(*editViewOf(f)->editor(), o);
                // Two 4 x 4 pictures are preset and accepted, so the object gets both pictures
                // without anyone choosing files.
                dlg.preset(QImage(4, 4, QImage::Format_RGB32), QImage(4, 4, QImage::Format_RGB32));
                dlg.accept();
            };
        });
        w->resize(1000, 700);
        w->show();
    }
    void TearDown() override {
        // Run mode is left with closing set before the window goes, so the return to edit mode
        // happens while the window still exists.
        if (ws.isRunMode()) {
            ws.closing = true;
            ws.returnToEditMode();
        }
        w.reset();
    }
    QList<int> pictureDialogs;

    // All helpers work on the active scheme window, so the tests create or open one first.
    TForm1* form() { return w->activeScheme(); }
    SchemeEditor* editor() { return editViewOf(form())->editor(); }
    // objectChanged follows createObject so the form is told of the new object before a test
    // clicks or selects it.
    SchemeObject* add(int kind, int left, int top) {
        SchemeObject* o = form()->createObject(kind, left, top);
        form()->objectChanged(o);
        return o;
    }
    void click(SchemeObject* o) {
        // Press and release at (3, 3) in the object's own widget coordinates, so the click lands
        // inside any widget at least 4 pixels wide and high.
        QWidget* widget = form()->widgetFor(o);
        sendMouse(widget, QEvent::MouseButtonPress, {3, 3});
        sendMouse(widget, QEvent::MouseButtonRelease, {3, 3});
    }
    void band(QPoint from, QPoint to) {
        // A press, one move and a release on the empty canvas draw a selection band from `from` to
        // `to`.
        QWidget* c = form()->canvas();
        sendMouse(c, QEvent::MouseButtonPress, from);
        sendMouse(c, QEvent::MouseMove, to);
        sendMouse(c, QEvent::MouseButtonRelease, to);
    }
    // The one enabled item of the menu bar with this short-cut is triggered.
    void press(const QKeySequence& seq) {
        // The menus are walked recursively through every submenu. Exactly one enabled match is
        // required, so a short-cut owned by two enabled items, or by none, fails the test.
        // processEvents lets queued work from the command finish before the test checks its
        // result.
        QList<QAction*> found;
        std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
            for (QAction* a : actions) {
                if (a->shortcut() == seq && a->isEnabled()) found << a;
                if (a->menu()) walk(a->menu()->actions());
            }
        };
        walk(w->menuBar()->actions());
        ASSERT_EQ(found.size(), 1) << seq.toString().toStdString();
        found[0]->trigger();
        QCoreApplication::processEvents();
    }
    // Object names in scheme order, used to see which objects a delete left.
    QStringList names() {
        QStringList out;
        for (const auto& o : form()->scheme().objects())
            out << o->name();
        return out;
    }
};

// Copy and paste of the first object make one unsaved edit: count + 1 objects and the modified
// flag set.
TEST_F(Engineer, ReplacingModifiedSchemesAsksAndCancelKeepsTheEdits) {
    ASSERT_TRUE(w->openProjectFile(dir.filePath("demo.kpr")));
    TForm1* before = form();
    const size_t count = before->scheme().objects().size();
    click(before->scheme().objects().front().get());
    press(QKeySequence::Copy);
    press(QKeySequence::Paste);
    ASSERT_EQ(before->scheme().objects().size(), count + 1);
    ASSERT_TRUE(before->scheme().modified);

    // Ctrl+O leads here: Cancel keeps the window, the scheme and its edit.
    prompts.answers = {Answer::Cancel};
    // Cancel makes the open fail and leaves the recorded question about the modified scheme, with
    // the scheme title in it.
    EXPECT_FALSE(w->openProjectFile(dir.filePath("demo.kpr")));
    EXPECT_EQ(prompts.asked, QStringList{u8("ask: Соханить измененения в файле ПС 110/10 кВ Северная ?")});
    // The list holds only `before`: no second window was added and the old one was not replaced.
    ASSERT_EQ(w->schemeWindows(), QList<TForm1*>{before});
    EXPECT_EQ(before->scheme().objects().size(), count + 1);
    EXPECT_TRUE(before->scheme().modified);

    // The autorun load asks the same; Cancel keeps everything and run mode is not started.
    ws.setAutorun(dir.filePath("demo.kpr"), true);
    prompts.answers = {Answer::Cancel};
    // secondTick is where the autorun load happens. The same Cancel keeps the window, and run mode
    // is not entered.
    ws.secondTick();
    EXPECT_EQ(w->schemeWindows(), QList<TForm1*>{before});
    EXPECT_FALSE(ws.isRunMode());

    // "No" drops the edit: the project comes back as saved.
    prompts.answers = {Answer::No};
    // With No the scheme is dropped unsaved and the project is read again, so the pasted copy is
    // gone.
    ASSERT_TRUE(w->openProjectFile(dir.filePath("demo.kpr")));
    EXPECT_EQ(form()->scheme().objects().size(), count);
}

// A password is set on editing, so leaving run mode needs one; prompts.texts supplies "pw" before
// Ctrl+E.
TEST_F(Engineer, InspectorIsReadOnlyFromTheSwitchToRunMode) {
    ws.project().Users.EditPasswordHash = PasswordHash("pw");
    w->newScheme();
    SchemeObject* text = add(133, 40, 40);
    text->setNamePerem("U_110");
    click(text);
    // The inspector is opened on the clicked object, and its Caption row starts enabled in edit
    // mode.
    w->item("N_Inspector")->trigger();
    ASSERT_EQ(inspector->object(), text);
    auto* caption = qobject_cast<QLineEdit*>(inspector->editorFor("Caption"));
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->isEnabled());

    // Ctrl+B starts run mode. No further click follows, so the read-only state must come from the
    // switch itself.
    press(QKeySequence(Qt::CTRL | Qt::Key_B));
    ASSERT_TRUE(ws.isRunMode());
    // No click on the scheme in between: the rows and every edit command are read-only now.
    EXPECT_TRUE(editor()->runMode());
    EXPECT_FALSE(caption->isEnabled());
    // Typing into the disabled row and finishing the edit is attempted anyway. The caption stays
    // "0000" and the binding stays U_110.
    caption->setText("hacked");
    emit caption->editingFinished();
    EXPECT_FALSE(inspector->editProperty("NamePerem", "other"));
    EXPECT_EQ(text->caption(), "0000");
    EXPECT_EQ(text->namePerem(), "U_110");
    // In run mode, moving the selection is refused as well.
    EXPECT_FALSE(editor()->nudge(Direction::Right));

    prompts.texts = {"pw"};
    // Ctrl+E uses the scripted password to return to edit mode, and the row becomes editable
    // again.
    press(QKeySequence(Qt::CTRL | Qt::Key_E));
    ASSERT_FALSE(ws.isRunMode());
    EXPECT_TRUE(caption->isEnabled());
}

TEST_F(Engineer, ClickSelectsShowsHandlesAndDeleteTakesWhatIsShown) {
    w->newScheme();
    // A at (100, 100) and B at (400, 300). The band from (50, 50) to (250, 250) encloses A only.
    SchemeObject* a = add(135, 100, 100);
    SchemeObject* b = add(135, 400, 300);
    a->setName("A");
    b->setName("B");
    SchemeEditView* view = editViewOf(form());

    band({50, 50}, {250, 250});
    EXPECT_EQ(editor()->frame(), std::vector<SchemeObject*>{a});
    EXPECT_TRUE(view->frameRect().contains(form()->widgetFor(a)->geometry()));
    // A click on B moves the handles to B; "Удалить" (the Delete key) takes B.
    click(b);
    // After the click, the handles frame exactly B's widget, not a box around A and B.
    EXPECT_EQ(view->frameRect(), form()->widgetFor(b)->geometry());
    press(QKeySequence::Delete);
    EXPECT_EQ(names(), QStringList{"A"});
    // Once the framed object is deleted, no handles remain: the frame rectangle is invalid.
    EXPECT_FALSE(view->frameRect().isValid());

    // Band over A, Delete: A goes.
    band({50, 50}, {250, 250});
    press(QKeySequence::Delete);
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(Engineer, InspectorShowsTheBindingAfterBindUndoAndRedo) {
    w->newScheme();
    Tx2 v;
    v.Perem = "T_oil";
    // T_oil is added to the variables so that the bind dialog has it in its list.
    ws.vars().append(v);
    SchemeObject* text = add(133, 40, 40);
    click(text);
    w->item("N_Inspector")->trigger();
    ASSERT_EQ(inspector->object(), text);
    EXPECT_EQ(inspector->captionText(), "");

    // "Связать с переменой": the list, T_oil chosen, OK.
    auto modal = uitest::onNextModal([](QWidget* dlg) {
        auto* list = dlg->findChild<QListWidget*>("ListBoxPerems");
        list->setCurrentItem(list->findItems("T_oil", Qt::MatchExactly).value(0));
        dlg->findChild<QPushButton*>("BtnOK")->click();
    });
    w->item("N_Bind")->trigger();
    // Lets the closed dialog's work finish before the binding is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(text->namePerem(), "T_oil");
    auto* namePerem = qobject_cast<QLineEdit*>(inspector->editorFor("NamePerem"));
    ASSERT_TRUE(namePerem);
    EXPECT_EQ(inspector->captionText(), "T_oil");
    EXPECT_EQ(namePerem->text(), "T_oil");

    // Undo removes the binding, and the inspector's caption and NamePerem row follow at once.
    press(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(text->namePerem(), "");
    EXPECT_EQ(inspector->captionText(), "");
    // The row editor is looked up again rather than reusing namePerem, since the rows may have
    // been rebuilt by the undo.
    EXPECT_EQ(qobject_cast<QLineEdit*>(inspector->editorFor("NamePerem"))->text(), "");
    press(QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(inspector->captionText(), "T_oil");

    // A button has no NamePerem: nothing is written and the engineer is told.
    SchemeObject* button = add(105, 300, 300);
    click(button);
    // Cleared so that only the refusal message is compared.
    prompts.asked.clear();
    w->bindSelectedObject("T_oil");
    EXPECT_FALSE(button->has(u"NamePerem"));
    EXPECT_EQ(
        prompts.asked,
        QStringList{"message: " + u8("У объекта %1 (TButton) нет свойства NamePerem").arg(button->name())});
}

TEST_F(Engineer, InspectorListsTheClassPropertiesWithWholeNames) {
    w->newScheme();
    // Every name checked below must appear among the inspector's rows for an object of kind 140.
    SchemeObject* text = add(140, 40, 40);
    click(text);
    w->item("N_Inspector")->trigger();
    const QStringList names = inspector->propertyNames();
    for (const char* p :
         {"NamePerem", "HiHiLevel", "HiLevel", "LoLevel", "LoLoLevel", "LevelWave", "AlarmLevWave",
          "Decnimal", "SetDecim", "AlarmText", "NormalText", "PredupredText", "AlarmColor", "NormalColor",
          "PredLevelColor", "TextRegim", "Formula", "HintOnStatusBar", "Ustavka"})
        EXPECT_TRUE(names.contains(QLatin1String(p))) << p;
    // A class property is edited in place like any other, and can be undone.
    ASSERT_TRUE(inspector->editProperty("HiLevel", "12.5"));
    EXPECT_EQ(text->real(u"HiLevel"), 12.5);
    // A width of 99999999999 is outside 0..20000, so the edit is refused and lastError names the
    // property and the range.
    ASSERT_TRUE(inspector->editProperty("Width", "99999999999") == false);
    EXPECT_EQ(inspector->lastError(), u8("Width: допустимо от 0 до 20000"));
    // Names are not cut: the name column is as wide as its longest name.
    auto* table = inspector->findChild<QTableWidget*>();
    ASSERT_TRUE(table);
    // HintOnStatusBar is the longest of the names checked above. The name column must be at least
    // its width in the table's font, and the user can still resize it.
    const int needed = table->fontMetrics().horizontalAdvance("HintOnStatusBar");
    EXPECT_GE(table->columnWidth(0), needed);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

TEST_F(Engineer, ShortcutsCopyPasteSelectAllAndNewScheme) {
    // Copy, paste, delete and select all use the platform's standard key sequences; undo and redo
    // are fixed at Ctrl+Z and Ctrl+Y.
    EXPECT_EQ(w->item("N_Copy")->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(w->item("N_Paste")->shortcut(), QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(w->item("N_Delete")->shortcut(), QKeySequence(QKeySequence::Delete));
    EXPECT_EQ(w->item("N_SelectAll")->shortcut(), QKeySequence(QKeySequence::SelectAll));
    EXPECT_EQ(w->item("N_Undo")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(w->item("N_Redo")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));

    // With no scheme open, Ctrl+N makes the first window.
    press(QKeySequence::New);
    ASSERT_EQ(w->schemeWindows().size(), 1);
    SchemeObject* a = add(133, 40, 40);
    a->setNamePerem("U_110");
    click(a);
    press(QKeySequence::Copy);
    press(QKeySequence::Paste);
    ASSERT_EQ(form()->scheme().objects().size(), 2u);
    SchemeObject* copy = form()->scheme().objects().back().get();
    // Kind 133 is copied with its class and binding but gets a name of its own.
    EXPECT_EQ(copy->className(), "TStaticTextVs");
    EXPECT_EQ(copy->namePerem(), "U_110");
    EXPECT_NE(copy->name(), a->name());
    // The copy joins the handles of what was copied.
    EXPECT_EQ(editor()->frame(), (std::vector<SchemeObject*>{a, copy}));

    press(QKeySequence::SelectAll);
    EXPECT_EQ(editor()->frame().size(), 2u);
    press(QKeySequence::Delete);
    EXPECT_TRUE(form()->scheme().objects().empty());
}

TEST_F(Engineer, DiscreteInputAndSwitchOpenTheTwoPictureDialog) {
    w->newScheme();
    for (int kind : {132, 136}) {
        // Each kind is armed on the creation tool, and one press and release on the canvas places
        // it. Placing it is what calls the two-picture hook set in SetUp.
        CreationTool::instance().set(kind);
        sendMouse(form()->canvas(), QEvent::MouseButtonPress, {60, 60});
        sendMouse(form()->canvas(), QEvent::MouseButtonRelease, {60, 60});
    }
    EXPECT_EQ(pictureDialogs, (QList<int>{132, 136}));
    ASSERT_EQ(form()->scheme().objects().size(), 2u);
    // The PicOn picture was stored by the preset dialog, so each object has a picture format other
    // than None.
    for (const auto& o : form()->scheme().objects())
        EXPECT_NE(o->pictureFormat(u"PicOn"), PictureFormat::None);
}

TEST_F(Engineer, VariableEditorAsksAboutNamesAndFormulasAndRefusesAnEmptyName) {
    w->newScheme();
    // Variables are numbered from 1, so perem(1) is U_110 and openVariableEditor(1) edits it. Q1
    // exists for the duplicate-name case.
    for (const char* n : {"U_110", "Q1"}) {
        Tx2 v;
        v.Perem = QString::fromLatin1(n);
        v.slot = Slot_Constant;
        ws.vars().append(v);
    }
    // The modal handler is set before the editor opens, because the editor blocks until its dialog
    // closes.
    auto inEditor = [&](std::function<void(TRedTxtDlg*)> act) {
        auto modal = uitest::onNextModal([act](QWidget* d) { act(qobject_cast<TRedTxtDlg*>(d)); });
        w->openVariableEditor(1);
    };
    auto ok = [](TRedTxtDlg* d) { d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); };

    // An empty name: a clear word, the dialog stays open, nothing changes.
    inEditor([&](TRedTxtDlg* d) {
        // With an empty name, OK gives a message and leaves the dialog open. Reject then closes it
        // without any change.
        d->findChild<QLineEdit*>("Peremennaia")->setText("");
        ok(d);
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    EXPECT_EQ(ws.vars().perem(1).Perem, "U_110");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].startsWith(u8("message: Укажите название переменной")));

    // A formula that cannot be worked out: "No" keeps the dialog open, "Yes" stores it.
    prompts.asked.clear();
    // The answers are used in order. No to the first question leaves the dialog open, and the
    // second OK asks again and gets Yes, which stores the formula.
    prompts.answers = {Answer::No, Answer::Yes};
    inEditor([&](TRedTxtDlg* d) {
        d->findChild<QLineEdit*>("FormulV")->setText("10.5+*sin(");
        ok(d);
        EXPECT_TRUE(d->isVisible());
        ok(d);
    });
    EXPECT_EQ(ws.vars().perem(1).Path, "10.5+*sin(");
    // The same question is asked twice, once for each OK.
    EXPECT_EQ(prompts.asked,
              QStringList(2, u8("ask: Формулу \"10.5+*sin(\" нельзя вычислить: два знака операции подряд: "
                                "\"+*\".\nСохранить её такой?")));

    // A name a formula cannot use, then the name of another variable: each asked; "No" keeps the old name.
    const std::pair<const char*, const char*> names[] = {
        {"U 110",
         "ask: Имя \"U 110\" нельзя использовать в формулах: в имени есть пробел.\nОставить это имя?"},
        {"Q1", "ask: Переменная с именем \"Q1\" уже есть. Формулы и объекты будут брать первую из них.\n"
               "Оставить второе такое же имя?"},
    };
    // For each name, one question is asked; No keeps the dialog open and the old name U_110.
    for (const auto& [name, question] : names) {
        prompts.asked.clear();
        prompts.answers = {Answer::No};
        inEditor([&](TRedTxtDlg* d) {
            // The formula is emptied so that the name is the only thing asked about.
            d->findChild<QLineEdit*>("FormulV")->setText("");
            d->findChild<QLineEdit*>("Peremennaia")->setText(QString::fromLatin1(name));
            ok(d);
            EXPECT_TRUE(d->isVisible());
            d->reject();
        });
        EXPECT_EQ(prompts.asked, QStringList{u8(question)});
        EXPECT_EQ(ws.vars().perem(1).Perem, "U_110");
    }
}

TEST_F(Engineer, NumberBoxSaysWhenATypedNumberIsOutOfRange) {
    w->newScheme();
    Tx2 v;
    v.Perem = "U_110";
    ws.vars().append(v);
    // Eleven nines are typed into the "time" box one key at a time. Six give 999999. A seventh
    // would make 9999999, above the maximum 3600000, so it is refused, as is every key after it.
    // The value stays 999999 and the refusal gives the allowed range.
    auto modal = uitest::onNextModal([](QWidget* d) {
        auto* time = d->findChild<RangeSpinBox*>("time");
        ASSERT_TRUE(time);
        auto* edit = time->findChild<QLineEdit*>();
        edit->selectAll();
        for (QChar c : QStringLiteral("99999999999")) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &key);
        }
        EXPECT_EQ(time->value(), 999999);
        EXPECT_EQ(time->lastRefusal(), u8("Допустимо от 100 до 3600000"));
        qobject_cast<QDialog*>(d)->reject();
    });
    w->openVariableEditor(1);
}

TEST_F(Engineer, NewSchemeWindowLiesInsideTheWorkspaceAndErrorsShowTheErrorIcon) {
    TForm1* f = w->newScheme();
    // The scheme sits in an MDI subwindow, whose geometry must lie inside the area's viewport.
    QWidget* sub = f->parentWidget();
    const QRect area = w->mdiArea()->viewport()->rect();
    EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().y() << " " << area.height();

    // A failed save is an error box with the error icon.
    w->setPrompts(nullptr);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    auto modal = uitest::onNextModal([&icon](QWidget* box) {
        icon = qobject_cast<QMessageBox*>(box)->icon();
        qobject_cast<QMessageBox*>(box)->accept();
    });
    // The folder does not exist, so the write fails and shows the error box.
    EXPECT_FALSE(w->writeScheme(f, dir.filePath("no/such/folder/s.shm")));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

} // namespace
