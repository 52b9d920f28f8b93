/*
 * Tests the main window TMain on top of a Workstation engine by triggering its menu items,
 * switching modes and reading back what the user would see. The MainWindow fixture builds a fresh
 * window for each test in a temporary directory and hands it ScriptedPrompts. Tests queue answers
 * in prompts.texts or prompts.answers and then read every question from prompts.asked. Menu checks
 * walk the live menu bar, so they only see the items of the current mode. Later tests run the
 * built binary as a process and check that the engine keeps working after the window is destroyed.
 */
#include "ui/tmain.h"

#include "common/clock.h"
#include "host/workstation.h"
#include "ui/treshetka.h"
#include "uitest.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

// Every action reachable from the menu bar now, submenus included.
void collect(const QList<QAction*>& actions, QList<QAction*>& out) {
    // Depth first: each action is listed before the items of its submenu, and the recursion
    // follows nested menus to any depth.
    for (QAction* a : actions) {
        out << a;
        if (a->menu()) collect(a->menu()->actions(), out);
    }
}

// Members are destroyed in reverse order, so the window goes first, before the prompts and engine
// it was given, and the application guard outlives everything.
class MainWindow : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    ScriptedPrompts prompts;
    std::unique_ptr<TMain> w;

    void SetUp() override {
        // The window gets the temporary directory; the help test later writes the manual file
        // there and expects it to be opened from that path.
        w = std::make_unique<TMain>(ws, dir.path());
        // Prompts are installed before any item is triggered, so no test ever opens a real message
        // box through the window.
        w->setPrompts(&prompts);
    }
    // WindowListStatusPanelsAndHelp installs a FixedClock; without this reset the fixed time would
    // carry over into every later test.
    void TearDown() override { Clock::setInstance(nullptr); }

    // Only top-level titles, in bar order, so a list comparison checks both which menus exist and
    // their sequence.
    QStringList barTitles() {
        QStringList out;
        for (QAction* a : w->menuBar()->actions())
            out << a->text();
        return out;
    }
    QList<QAction*> reachable() {
        QList<QAction*> out;
        collect(w->menuBar()->actions(), out);
        return out;
    }
    // The visible, enabled item that owns this short-cut in the menu bar now.
    QString byShortcut(const QKeySequence& key) {
        // Only reachable, enabled items count, so a key bound to an item of the other mode's menus
        // is not found.
        QStringList found;
        for (QAction* a : reachable())
            if (a->shortcut() == key && a->isEnabled()) found << a->text();
        // With two owners "A" and "B" the result is "A|B", so a clash shows in the failure; with
        // no owner the join of an empty list gives "", which the run-mode Ctrl+B check relies on.
        return found.size() == 1 ? found[0] : found.join("|");
    }
    // Edit mode is expected to paint this role yellow; run mode restores the application's Button
    // colour.
    QColor statusColor() { return w->statusBar()->palette().color(QPalette::Window); }
};

// Checks edit mode first, then switches to run mode with N_Pusk, then comes back with N_Stop and
// checks that everything is restored.
TEST_F(MainWindow, ModeChangeSwapsMenusCaptionStatusColourAndShortcuts) {
    EXPECT_EQ(w->windowTitle(), u8(" Редактирование процесса"));
    EXPECT_EQ(statusColor(), QColor(Qt::yellow));
    EXPECT_EQ(barTitles(),
              (QStringList{u8("Файл"), u8("Правка"), u8("Создать"), u8("Объекты"), u8("Ещё объекты"),
                           u8("Процесс"), u8("Настройки"), u8("Отобразить"), u8("Окна"), u8("Справка")}));
    EXPECT_EQ(byShortcut(QKeySequence(Qt::CTRL | Qt::Key_B)), u8("Пуск"));
    EXPECT_EQ(byShortcut(QKeySequence(Qt::CTRL | Qt::Key_E)), u8("Редактировать"));
    EXPECT_EQ(byShortcut(QKeySequence(Qt::CTRL | Qt::Key_O)), u8("Открыть проект"));
    EXPECT_EQ(byShortcut(QKeySequence(Qt::CTRL | Qt::Key_S)), u8("Сохранить проект"));
    // Moving objects belongs to scheme editing: the items and keys are there.
    const std::pair<const char*, Qt::Key> moves[] = {
        {"N_Up", Qt::Key_Up}, {"N_Down", Qt::Key_Down}, {"N_Left", Qt::Key_Left}, {"N_Right", Qt::Key_Right}};
    // item() finds these by object name, so the keys are checked even though the items sit in
    // submenus.
    for (const auto& [name, key] : moves)
        EXPECT_EQ(w->item(name)->shortcut(), QKeySequence(Qt::CTRL | key));
    // Each listed text must belong to at least one enabled reachable item; streaming t into the
    // failure names the text that was missing.
    for (const char* t :
         {"Импорт перемнных из файла без замены", "Импорт переменных из файла с заменой",
          "Сохранить переменные в tag.csv", "Список переменных", "Список массивов", "Параметры окружения"}) {
        bool present = false;
        for (QAction* a : reachable())
            present |= a->text() == u8(t) && a->isEnabled();
        EXPECT_TRUE(present) << t;
    }

    // Triggering the item has the same effect as the menu click: the engine enters run mode and
    // the window swaps its menus.
    w->item("N_Pusk")->trigger();
    EXPECT_TRUE(ws.isRunMode());
    EXPECT_EQ(w->windowTitle(), u8(" Процесс"));
    EXPECT_EQ(statusColor(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(barTitles(), (QStringList{u8("Действие"), u8("Оператор"), u8("Перейти на схему"), u8("Архив"),
                                        u8("О программе")}));
    EXPECT_EQ(byShortcut(QKeySequence(Qt::CTRL | Qt::Key_E)), u8("Остановить"));
    // No enabled reachable item owns Ctrl+B in run mode, so the helper returns the empty string.
    EXPECT_EQ(byShortcut(QKeySequence(Qt::CTRL | Qt::Key_B)), "");
    EXPECT_EQ(w->item("N_OpcView")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(w->item("N_GotoWindow")->shortcut(), QKeySequence(Qt::Key_F9));
    // item() still returns this action while it is hidden in run mode.
    EXPECT_FALSE(w->item("N_IecQuality")->isVisible());

    // "Пуск" again does nothing; "Остановить" without an edit password returns at once.
    w->startRun();
    // No edit password hash has been set, so stopping needs no prompt, which the empty asked list
    // below confirms.
    w->item("N_Stop")->trigger();
    EXPECT_FALSE(ws.isRunMode());
    EXPECT_EQ(w->windowTitle(), u8(" Редактирование процесса"));
    EXPECT_EQ(statusColor(), QColor(Qt::yellow));
    EXPECT_EQ(barTitles().first(), u8("Файл"));
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(MainWindow, EditPasswordGuardsTheReturnToEditMode) {
    // The single queued text becomes the new edit password; only its PasswordHash is stored in the
    // project's users.
    prompts.texts = {"secret"};
    w->item("N_EditPassword")->trigger();
    EXPECT_EQ(ws.project().Users.EditPasswordHash, PasswordHash("secret"));
    w->startRun();
    // Three wrong answers are queued, and after the trigger the window is still in run mode with
    // the run-mode bar.
    prompts.texts = {"a", "b", "c"};
    w->item("N_Stop")->trigger();
    EXPECT_TRUE(ws.isRunMode());
    EXPECT_EQ(barTitles().first(), u8("Действие"));
    prompts.texts = {"secret"};
    w->item("N_Stop")->trigger();
    EXPECT_FALSE(ws.isRunMode());
    // Cancel keeps the password; an empty one removes it.
    prompts.texts = {QString()};
    w->setEditPassword();
    EXPECT_FALSE(ws.project().Users.EditPasswordHash.isEmpty());
    prompts.texts = {""};
    w->setEditPassword();
    EXPECT_TRUE(ws.project().Users.EditPasswordHash.isEmpty());
}

TEST_F(MainWindow, ClosingInRunModeAsksAndNoOrCancelKeepsRunning) {
    // The window must be visible so that close() goes through the close event the run-mode
    // question hangs on.
    w->show();
    ws.project().Users.EditPasswordHash = PasswordHash("secret");
    w->startRun();
    // One answer is used for each close() call; close() returns false because the close is
    // refused.
    prompts.answers = {Answer::No, Answer::Cancel};
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(ws.isRunMode());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(prompts.asked, (QStringList{u8("ask: Вы действительно хотите выйти? "),
                                          u8("ask: Вы действительно хотите выйти? ")}));
    // "Yes" leaves run mode without asking the edit password.
    prompts.answers = {Answer::Yes};
    // Yes both closes the window and returns the engine to edit mode; only the exit question is
    // added to the log.
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(ws.isRunMode());
    const QStringList threeQuestions = {u8("ask: Вы действительно хотите выйти? "),
                                        u8("ask: Вы действительно хотите выйти? "),
                                        u8("ask: Вы действительно хотите выйти? ")};
    EXPECT_EQ(prompts.asked, threeQuestions);
    // In edit mode the window closes without a question.
    w->show();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(prompts.asked, threeQuestions);
}

TEST_F(MainWindow, TrayHideRestoreAndHideWhenRunStarts) {
    // Forced on so the tray path can be tested without a real notification area.
    w->trayAvailable = true;
    w->show();
    EXPECT_EQ(w->item("N_Restore")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(w->item("N_Hide")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_EQ(w->item("N_TrayExit")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    QStringList texts;
    // Separators have no text, so they are written as "-" to check their place between the items.
    for (QAction* a : w->PopupMenu1->actions())
        texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, (QStringList{u8("&Восстановить"), u8("&Скрыть"), "-", u8("В&ыход")}));
    // Restore and Hide are enabled in turn: while the window is visible only Hide can be used.
    EXPECT_FALSE(w->item("N_Restore")->isEnabled());

    w->item("N_Hide")->trigger();
    EXPECT_TRUE(w->isHiddenInTray());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->item("N_Hide")->isEnabled());
    EXPECT_TRUE(w->item("N_Restore")->isEnabled());
    w->item("N_Restore")->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->item("N_Hide")->isEnabled());

    // With HideToTray set, entering run mode hides the window at once.
    ws.project().HideToTray = true;
    w->startRun();
    EXPECT_TRUE(w->isHiddenInTray());
    // Restored and returned to edit mode so the minimise check starts from a visible window in
    // edit mode.
    w->restoreFromTray();
    w->returnToEdit();

    // With the option on, minimising hides to the tray as well.
    w->showMinimized();
    // The minimised state is delivered through the event loop, so events are processed before
    // isHiddenInTray is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isHiddenInTray());
    w->restoreFromTray();
    // Without a notification area the window is only minimised, never lost.
    w->trayAvailable = false;
    w->hideToTray();
    EXPECT_FALSE(w->isHiddenInTray());
}

// Two MDI subwindows are added directly, one with a Cyrillic and one with a Latin title, to see
// both in the window lists.
TEST_F(MainWindow, WindowListStatusPanelsAndHelp) {
    for (const QString& t : {u8("Панель 1"), QString("scheme2")}) {
        auto* sub = w->mdiArea()->addSubWindow(new QWidget);
        sub->setWindowTitle(t);
        sub->show();
    }
    QMenu* windows = w->findChild<QMenu*>("N_Windows");
    // The list is read right after aboutToShow is emitted, so it depends on the menu filling
    // itself at that signal rather than on the menu being opened.
    emit windows->aboutToShow();
    QStringList titles;
    for (QAction* a : windows->actions())
        titles << a->text();
    EXPECT_TRUE(titles.contains(u8("Панель 1")));
    EXPECT_TRUE(titles.contains("scheme2"));
    w->startRun();
    QMenu* gotoScheme = w->findChild<QMenu*>("N_GotoScheme");
    emit gotoScheme->aboutToShow();
    // Exactly one entry per subwindow, in the order they were added, so the first entry activates
    // "Панель 1".
    ASSERT_EQ(gotoScheme->actions().size(), 2);
    gotoScheme->actions()[0]->trigger();
    EXPECT_EQ(w->mdiArea()->activeSubWindow()->windowTitle(), u8("Панель 1"));
    w->returnToEdit();

    // With a fixed time, panel 1 shows the date as day.month.year and panel 2 the time as
    // hours:minutes:seconds, as checked below.
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))));
    TUsers ivanov;
    ivanov.Login = "ivanov";
    ivanov.PasswordHash = PasswordHash("1");
    ws.project().Users.Users = {ivanov};
    // The queued login and password match the single user, so registration succeeds and panel 5
    // names the operator.
    prompts.registrations.push_back(RegistrationAnswer{"ivanov", "1"});
    w->item("N_Register")->trigger();
    // Cleared so that the help check below counts only its own message.
    prompts.asked.clear();
    EXPECT_EQ(w->panelText(1), "05.03.2024");
    EXPECT_EQ(w->panelText(2), "07:08:09");
    EXPECT_EQ(w->panelText(5), u8("Оператор: ivanov"));

    QList<QUrl> opened;
    // Replaced so that opening the manual is recorded instead of starting a real viewer.
    w->openUrl = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    w->item("N_Help")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].startsWith(u8("message: Не найдено руководство пользователя")));
    // An empty file is enough: the second trigger opens it, so only its existence is checked.
    QFile manual(dir.filePath(TMain::kManualFile));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    w->item("N_Help")->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath(TMain::kManualFile)));
}

TEST_F(MainWindow, ProjectSaveOpenAndImportReportErrors) {
    Tx2 v;
    v.Perem = "P1";
    v.slot = 1;
    ws.vars().append(v);
    // A missing nested directory makes the save fail; the failure reaches the user as a single
    // message.
    EXPECT_FALSE(w->saveProjectTo(dir.filePath("no/such/dir/station")));
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].startsWith(u8("message: Не удалось сохранить проект")))
        << prompts.asked[0].toStdString();

    ASSERT_TRUE(w->saveProjectTo(dir.filePath("station")));
    // The save appends ".kpr" to the given base name.
    EXPECT_TRUE(QFile::exists(dir.filePath("station.kpr")));
    EXPECT_FALSE(w->openProjectFile(dir.filePath("missing.kpr")));
    // Building the expected tail from qt_error_string keeps the test valid whatever language the
    // system uses for error texts.
    const QString noSuchFile = qt_error_string(ENOENT); // the system's words, in its language
    EXPECT_EQ(prompts.asked.value(1),
              u8("message: Не удалось открыть проект ") + dir.filePath("missing.kpr") +
                  u8(": Не удалось открыть файл проекта ") + dir.filePath("missing.kpr") + ": " + noSuchFile);
    ws.vars().clear();
    // The list was cleared first, so finding P1 proves that the reloaded file brought the variable
    // back.
    ASSERT_TRUE(w->openProjectFile(dir.filePath("station.kpr")));
    EXPECT_EQ(ws.vars().FindPerem(u"P1"), 1);

    // Opening is refused in run mode.
    w->startRun();
    EXPECT_FALSE(w->openProjectFile(dir.filePath("station.kpr")));
    EXPECT_EQ(prompts.asked.value(2), u8("message: Проект можно открыть только в режиме редактирования"));
    w->returnToEdit();

    EXPECT_FALSE(w->importVariablesFrom(dir.filePath("none.csv"), false));
    EXPECT_EQ(prompts.asked.value(3),
              u8("message: Не удалось прочитать файл ") + dir.filePath("none.csv") + ": " + noSuchFile);
    // Four failures, four messages: nothing else was reported along the way.
    EXPECT_EQ(prompts.asked.size(), 4);
}

} // namespace

namespace {

QPushButton* buttonNamed(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QLatin1String(name));
}

// The outer handler arms the editor handler before clicking OK, because OK opens the variable
// editor as a nested modal dialog.
TEST_F(MainWindow, ListBindAndArrayDialogsWorkOnTheEngineTables) {
    for (const char* n : {"P1", "P2"}) {
        Tx2 v;
        v.Perem = n;
        v.slot = 1;
        ws.vars().append(v);
    }
    // "Список переменных" -> OK on "P2" -> the variable editor on P2 -> OK.
    QString listTitle, editorTitle;
    const auto varList = uitest::onNextModal([&](QWidget* list) {
        listTitle = list->windowTitle();
        list->findChild<QListWidget*>("ListBoxPerems")->setCurrentRow(1);
        const auto varEditor = uitest::onNextModal([&](QWidget* editor) {
            editorTitle = editor->windowTitle();
            editor->findChild<QLineEdit*>("Edt")->setText("42");
            editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        buttonNamed(list, "BtnOK")->click();
    });
    w->item("N_VarList")->trigger();
    EXPECT_EQ(listTitle, u8("Список переменных:"));
    EXPECT_EQ(editorTitle, u8("Редактор переменной"));
    // Row 1 of the list is P2, and its value lands in perem(2), so the table is counted from 1
    // here.
    EXPECT_EQ(ws.vars().perem(2).Value, "42");

    QStringList bound;
    // Replaced so that the chosen name is recorded instead of being bound to a scheme object.
    w->bindSelectedObject = [&](const QString& n) { bound << n; };
    const auto bindList = uitest::onNextModal([&](QWidget* list) {
        listTitle = list->windowTitle();
        list->findChild<QListWidget*>("ListBoxPerems")->setCurrentRow(0);
        buttonNamed(list, "BtnOK")->click();
    });
    w->item("N_Bind")->trigger();
    EXPECT_EQ(listTitle, u8("Cвязать объект с переменной:"));
    EXPECT_EQ(bound, QStringList{"P1"});

    // The array list asks through the prompts.
    prompts.texts = {"Arr"};
    const auto arrays = uitest::onNextModal([&](QWidget* dlg) {
        // BtnAdd asks for the name through the prompts, takes "Arr" and adds the array; reject
        // then closes the dialog without further changes.
        buttonNamed(dlg, "BtnAdd")->click();
        static_cast<QDialog*>(dlg)->reject();
    });
    w->item("N_ArrList")->trigger();
    EXPECT_EQ(prompts.asked, QStringList{u8("input: Введите название")});
    // The new array is reached as array(1), which also counts from 1.
    ASSERT_EQ(ws.vars().ArrayCount(), 1);
    EXPECT_EQ(ws.vars().array(1).Arr_Name, "Arr");
}

// QtPrompts shows real modal boxes; each block arms a handler that answers the next dialog and
// keeps it in scope only for that call.
TEST(QtPromptsTest, ButtonsMapToAnswersAndClosingDeclines) {
    uitest::app();
    QtPrompts p;
    auto press = [](QMessageBox::StandardButton b) {
        return uitest::onNextModal([b](QWidget* w) { static_cast<QMessageBox*>(w)->button(b)->click(); });
    };
    {
        const auto no = press(QMessageBox::No);
        EXPECT_EQ(p.ask(u8("Вы действительно хотите выйти? "), Buttons::YesNoCancel), Answer::No);
    }
    {
        const auto yes = press(QMessageBox::Yes);
        EXPECT_EQ(p.ask("q", Buttons::YesNo), Answer::Yes);
    }
    {
        // Closing the box without a button gives Cancel when Cancel is among the buttons.
        const auto close = uitest::onNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        EXPECT_EQ(p.ask("q", Buttons::YesNoCancel), Answer::Cancel);
    }
    {
        const auto typed = uitest::onNextModal([](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>();
            // The password prompt must hide what is typed.
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            edit->setText("secret");
            static_cast<QDialog*>(w)->accept();
        });
        EXPECT_EQ(p.password(u8("Введите пароль"), u8("Введите пароль:")), std::optional<QString>("secret"));
    }
    const auto cancelled = uitest::onNextModal([](QWidget* w) {
        // The default value "1000" is put into the field beforehand; rejecting returns nullopt
        // instead of that default.
        EXPECT_EQ(w->findChild<QLineEdit*>()->text(), "1000");
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(p.input(u8("Введите длину"), u8("Длина"), "1000"), std::nullopt);
}

// `kordan PROJECT` opens the desktop with the project and keeps running;
// sub-commands still print.
TEST(DesktopStart, ProjectArgumentOpensTheDesktop) {
    // A fresh directory for --home, so the run touches no existing settings.
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    const QString demo = QStringLiteral(KORDAN_SOURCE_DIR "/examples/demo/demo.kpr");
    p.start(QStringLiteral(KORDAN_BINARY), {demo, "--home", home.path()});
    ASSERT_TRUE(p.waitForStarted(10000));
    const QByteArray opened =
        "kordan: project " + QFileInfo(demo).absoluteFilePath().toUtf8() + ": 15 variables\n";
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    // Reads stderr in 100 ms steps until the project line appears, the process ends, or 30 s pass,
    // whichever comes first.
    while (!err.contains(opened) && p.state() == QProcess::Running && clock.elapsed() < 30000) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    EXPECT_TRUE(err.contains(opened)) << err.constData();
    EXPECT_FALSE(err.contains("scheme: ")) << err.constData(); // its scheme was read too
    EXPECT_EQ(p.state(), QProcess::Running) << err.constData();
    // The window never exits by itself, so it is killed and reaped before the second run.
    p.kill();
    p.waitForFinished(5000);

    QProcess help;
    // --help prints usage to stdout and exits with code 0 without opening a window.
    help.start(QStringLiteral(KORDAN_BINARY), {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().contains("kordan [PROJECT]"));
}

} // namespace

namespace {

TEST(MainWindowLifetime, EngineOutlivesTheWindow) {
    uitest::app();
    Workstation ws;
    QStringList log;
    ws.setLog([&](const QString& l) { log << l; });
    {
        // While the window exists it adds its own steps to the engine's mode changes; the log
        // shows them in between the engine's entries.
        TMain w(ws, QDir::tempPath());
        ws.startRunMode();
        ASSERT_TRUE(ws.returnToEditMode());
        EXPECT_EQ(log, (QStringList{"mode: run", "start desktop", "start desktop", "start scheme windows",
                                    "start scheme redraw", "start processing cycle (1000 ms)", "mode: edit",
                                    "stop desktop", "stop processing cycle", "stop desktop",
                                    "stop scheme windows"}));
    }
    // The window's parts of the mode sequence are gone with it.
    log.clear();
    // After the window is destroyed, switching modes still works and only the engine's own entries
    // are logged.
    ws.startRunMode();
    EXPECT_TRUE(ws.isRunMode());
    EXPECT_TRUE(ws.returnToEditMode());
    EXPECT_EQ(log, (QStringList{"mode: run", "start processing cycle (1000 ms)", "mode: edit",
                                "stop processing cycle"}));
}

} // namespace
