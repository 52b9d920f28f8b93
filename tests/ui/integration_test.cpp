// The desktop as a whole: the main window over the engine with the demo
// project, its scheme windows, menus, run mode and the snapshot command.
#include "host/workstation.h"
#include "model/schemes/objectkinds.h"
#include "schemes/displayservice.h"
#include "ui/creationtool.h"
#include "ui/editor/editmenus.h"
#include "ui/editor/schemeeditview.h"
#include "ui/tform1.h"
#include "ui/tmain.h"
#include "uitest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

const QString kDemoDir = QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo");
const QStringList kDemoFiles = {"demo.kpr", "substation.shm", "demo.ini", "t_oil.txt"};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Desktop : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    SchemeDisplay display{ws}; // outlives the window, as on the desktop
    ScriptedPrompts prompts;
    std::unique_ptr<TMain> w;

    void SetUp() override {
        // A copy of the demo: run mode writes its archives beside the project.
        for (const QString& f : kDemoFiles)
            ASSERT_TRUE(QFile::copy(kDemoDir + "/" + f, dir.filePath(f))) << qPrintable(f);
        ws.settings().programFolder = dir.path();
        w = std::make_unique<TMain>(ws, dir.path());
        w->setPrompts(&prompts);
        // Editing as the desktop wires it: every scheme window gets its editor.
        bindEditActions(*w, nullptr);
        w->setSchemeWindowHook([this](TForm1* f) { attachEditing(f, &ws.vars()); });
        w->show();
    }
    void TearDown() override {
        if (ws.isRunMode()) {
            ws.closing = true;
            ws.returnToEditMode();
        }
        w.reset();
    }
    void openDemo() {
        ASSERT_TRUE(w->openProjectFile(dir.filePath("demo.kpr")));
        ASSERT_EQ(w->schemeWindows().size(), 1);
    }
    TForm1* form() { return w->schemeWindows().value(0); }
    SchemeObject* bound(const char* cls, const QString& var) {
        for (const auto& o : form()->scheme().objects())
            if (o->className() == QLatin1String(cls) && o->string(u"NamePerem") == var) return o.get();
        return nullptr;
    }
    // The short-cut as the menu bar offers it now: the one enabled item of
    // the menus in the bar that owns the key sequence is triggered.
    void press(Qt::Key key, Qt::KeyboardModifiers mods) {
        const QKeySequence seq(QKeyCombination(mods, key));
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
};

TEST_F(Desktop, ProjectSchemesBecomeWindowsAndAreSavedWithTheProject) {
    // The empty first scheme, then the project's schemes in its place.
    TForm1* first = w->newScheme();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->windowTitle().startsWith(u8("Панель ")));
    EXPECT_EQ(ws.project().openSchemes.count(), 1);

    EXPECT_TRUE(editViewOf(first));
    openDemo();
    EXPECT_TRUE(editViewOf(form()));
    EXPECT_EQ(ws.project().openSchemes.count(), 1);
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(form()->windowTitle(), u8("ПС 110/10 кВ Северная"));
    EXPECT_GT(form()->scheme().objects().size(), 30u);
    QMenu* windows = w->findChild<QMenu*>("N_Windows");
    emit windows->aboutToShow();
    QStringList titles;
    for (QAction* a : windows->actions())
        titles << a->text();
    EXPECT_TRUE(titles.contains(u8("ПС 110/10 кВ Северная")));
    EXPECT_FALSE(titles.join("|").contains(u8("Панель")));

    // Opening again replaces the windows rather than adding to them.
    openDemo();
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);

    // Saving writes the scheme beside the project, byte for byte as it came.
    QDir(dir.path()).mkdir("out");
    ASSERT_TRUE(w->saveProjectTo(dir.filePath("out/demo.kpr")));
    EXPECT_EQ(fileBytes(dir.filePath("out/substation.shm")), fileBytes(kDemoDir + "/substation.shm"));
    EXPECT_EQ(fileBytes(dir.filePath("out/demo.kpr")), fileBytes(kDemoDir + "/demo.kpr"));
}

TEST_F(Desktop, ShortcutsSwitchModesAndMenusCreateObjects) {
    openDemo();
    press(Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(ws.isRunMode());
    EXPECT_TRUE(form()->runMode());
    EXPECT_TRUE(CreationTool::instance().runMode());
    // Creation entries do nothing in run mode.
    QMenu* create = w->findChild<QMenu*>("N_Create");
    ASSERT_TRUE(create);
    QAction* text = nullptr;
    for (QAction* a : create->actions())
        if (a->data().toInt() == 135) text = a;
    ASSERT_TRUE(text);
    text->trigger();
    EXPECT_FALSE(CreationTool::instance().isSet());

    press(Qt::Key_E, Qt::ControlModifier);
    ASSERT_FALSE(ws.isRunMode());
    EXPECT_FALSE(form()->runMode());
    EXPECT_FALSE(CreationTool::instance().runMode());

    // "Создать" / "Текст", a press on the scheme, the text asked for.
    for (const char* name : {"N_Objects", "N_MoreObjects"})
        EXPECT_FALSE(w->findChild<QMenu*>(name)->actions().isEmpty()) << name;
    text->trigger();
    ASSERT_EQ(CreationTool::instance().kind(), 135);
    prompts.texts << u8("Ввод 10 кВ");
    const size_t before = form()->scheme().objects().size();
    const QPoint at(40, 560);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(form()->canvas()->mapToGlobal(at)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form()->canvas(), &e);
    ASSERT_EQ(form()->scheme().objects().size(), before + 1);
    const SchemeObject& made = *form()->scheme().objects().back();
    EXPECT_EQ(made.className(), "TStaticText");
    EXPECT_EQ(made.caption(), u8("Ввод 10 кВ"));
    EXPECT_EQ(made.left(), 40);
    EXPECT_TRUE(prompts.asked.join("|").contains(u8("Введите текст")));
    EXPECT_FALSE(CreationTool::instance().isSet());
    ASSERT_TRUE(form()->widgetFor(&made));
}

TEST_F(Desktop, RunModeValuesRepaintTheirWidgets) {
    openDemo();
    // A bar on T_oil, added in edit mode like any object.
    SchemeObject* bar = form()->createObject(128, 700, 480);
    ASSERT_TRUE(bar);
    bar->setString(u"NamePerem", "T_oil");
    form()->objectChanged(bar);
    SchemeObject* text = bound("TStaticTextVs", "U_110");
    SchemeObject* breaker = bound("TimageVS", "Q1");
    ASSERT_TRUE(text && breaker);
    EXPECT_EQ(text->caption(), "0000"); // until the first value

    w->startRun();
    ASSERT_TRUE(ws.isRunMode());
    auto change = [&](const QString& name, const QString& value) {
        const int i = ws.vars().FindPerem(name);
        ASSERT_GT(i, 0) << qPrintable(name);
        const QString old = ws.vars().perem(i).Value;
        ws.vars().perem(i).Value = value;
        ws.ProcessChange(name, i, value, old, QString());
    };
    change("U_110", "121.04");
    change("T_oil", "71");
    EXPECT_EQ(text->caption(), "121.0");
    EXPECT_EQ(bar->position(), 71);
    auto* barWidget = qobject_cast<QProgressBar*>(form()->widgetFor(bar));
    ASSERT_TRUE(barWidget);
    EXPECT_EQ(barWidget->value(), 71);

    // The breaker's picture: the demo draws closed as a red square, open as
    // a white one in a green frame; the centre pixel tells which is shown.
    auto centre = [&] {
        QWidget* widget = form()->widgetFor(breaker);
        return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2);
    };
    change("Q1", "0");
    EXPECT_EQ(breaker->shownPicture(), SchemeObject::ShownPicture::Off);
    EXPECT_EQ(centre(), QColor(255, 255, 255));
    change("Q1", "1");
    EXPECT_EQ(breaker->shownPicture(), SchemeObject::ShownPicture::On);
    EXPECT_EQ(centre(), QColor(230, 20, 20));
    // An undefined state shows the placeholder picture.
    change("Q1", "2");
    EXPECT_EQ(breaker->shownPicture(), SchemeObject::ShownPicture::Placeholder);
}

TEST_F(Desktop, BindingAndRenamingReachTheObjectsOnTheScheme) {
    openDemo();
    SchemeObject* text = bound("TStaticTextVs", "T_oil");
    ASSERT_TRUE(text);
    // "Связать с переменой" binds the object last pressed in edit mode.
    QWidget* widget = form()->widgetFor(text);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))),
                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &r);
    ASSERT_TRUE(w->bindSelectedObject);
    w->bindSelectedObject("P_T1");
    EXPECT_EQ(text->string(u"NamePerem"), "P_T1");
    EXPECT_TRUE(form()->scheme().modified);

    // A renamed variable takes its objects along.
    const int i = ws.vars().FindPerem(u"U_110");
    ASSERT_GT(i, 0);
    ws.vars().rename(i, "U_bus");
    EXPECT_FALSE(bound("TStaticTextVs", "U_110"));
    EXPECT_TRUE(bound("TStaticTextVs", "U_bus"));
    EXPECT_TRUE(bound("TAb180Meter", "U_bus"));
    ASSERT_TRUE(w->schemeElementNames);
    EXPECT_TRUE(w->schemeElementNames().isEmpty()); // the demo draws with objects only
}

TEST(SnapshotCommand, WritesOnePicturePerSchemeAndRefusesMissingProjects) {
    QTemporaryDir dir;
    for (const QString& f : kDemoFiles)
        ASSERT_TRUE(QFile::copy(kDemoDir + "/" + f, dir.filePath(f)));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM"); // chosen by the command itself
    env.remove("KORDAN_HOME");
    p.setProcessEnvironment(env);
    p.start(KORDAN_BINARY,
            {"snapshot", dir.filePath("demo.kpr"), "--out", dir.filePath("png"), "--run", "1"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QImage image(dir.filePath(u8("png/ПС 110_10 кВ Северная.png")));
    ASSERT_FALSE(image.isNull()) << QDir(dir.filePath("png")).entryList().join(" ").toStdString();
    EXPECT_GE(image.width(), 900);
    EXPECT_GE(image.height(), 450);

    p.start(KORDAN_BINARY, {"snapshot", dir.filePath("none.kpr"), "--out", dir.filePath("png2")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("cannot open"));
    EXPECT_FALSE(QDir(dir.filePath("png2")).exists());
}

} // namespace
