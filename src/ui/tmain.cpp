/*
 * Main window of the program. It builds two menu sets, one for edit mode and one for run mode, and
 * swaps them in the menu bar as the workstation's start and stop sequences run. It shows a status
 * bar with a clock and hides to the system tray. It opens and saves projects and scheme files, and
 * keeps one MDI sub-window per open scheme in windows_, which syncSchemeWindows keeps in step with
 * the project's open-scheme set. The constructor installs callbacks into the workstation, its
 * display service, its script interpreter and its variable table. The destructor clears the ones
 * that capture this and detaches the sequence steps by the same names used to attach them.
 */
#include "ui/tmain.h"

#include "acquisition/modbusmasterservice.h"
#include "acquisition/modbusrows.h"
#include "alarms/alarmengine.h"
#include "common/clock.h"
#include "host/workstation.h"
#include "model/projectfile.h"
#include "model/schemes/objectkinds.h"
#include "model/schemes/picture.h"
#include "model/schemes/schemefile.h"
#include "model/variableio.h"
#include "schemes/bindings.h"
#include "schemes/control.h"
#include "schemes/displayservice.h"
#include "schemes/editing.h"
#include "scripts/interpreter.h"
#include "scripts/scripttimers.h"
#include "scripts/soundplayer.h"
#include "slaves/dmzlinkservice.h"
#include "slaves/iec104station.h"
#include "ui/archivedialogs.h"
#include "ui/creationtool.h"
#include "ui/editor/schemecommands.h"
#include "ui/opcdesktop.h"
#include "ui/scripteditors.h"
#include "ui/talarmdialogs.h"
#include "ui/tdialogregist.h"
#include "ui/tdlgperehod.h"
#include "ui/texcel.h"
#include "ui/tform1.h"
#include "ui/tformalarm.h"
#include "ui/tiec104_vvod.h"
#include "ui/tmodbosproperies.h"
#include "ui/tmodbus_slave.h"
#include "ui/tnabornaimen.h"
#include "ui/topcform.h"
#include "ui/tredtxtdlg.h"
#include "ui/treshetka.h"
#include "ui/tsearchperem.h"
#include "ui/tspisokarrays.h"
#include "ui/tspisokotchet.h"
#include "ui/tustavka.h"
#include "ui/widgets/objectwidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

namespace kordan::ui {

namespace {

// Text shown in both the status tip and the tool tip of each disabled menu item. This covers items
// created without a slot and the three alarm items when no AlarmEngine is present.
const char* kNotYet = "Недоступно в этой сборке программы";
const char* kProjectFilter = "KORDAN-проект *.kpr (*.kpr)";
const char* kPictureFilter = "Рисунки (*.bmp *.jpg *.jpeg *.png *.ico);;Все файлы (*)";

// Schemes made by "Создать..." since the program started: "Панель 1", "Панель 2" ...
int g_schemesCreated = 0;

// Kinds whose creation ends with binding the object to a variable.
bool bindsOnCreation(int kind) {
    // Only the kinds listed here return true. objectCreated then binds the new object through
    // bindObjectToVariable and opens the variable editor when that returns a variable index.
    switch (kind) {
    case 132:
    case 133:
    case 136:
    case 137:
    case 151:
    case 157:
    case 158:
        return true;
    default:
        return false;
    }
}

// A new window lies wholly inside the workspace: no larger than it, moved up and left as needed.
void keepInside(QWidget* window, const QSize& area) {
    // A workspace under 100 points on either side leaves the window untouched. Otherwise the
    // window is resized first so the upper bound given to qBound is never negative. Example: area
    // 800x600, window 1000x400 at (300,250) becomes 800x400, x is bound to [0,0] and becomes 0,
    // and y is bound to [0,200] and becomes 200.
    if (area.width() < 100 || area.height() < 100) return;
    window->resize(qMin(window->width(), area.width()), qMin(window->height(), area.height()));
    window->move(qBound(0, window->x(), area.width() - window->width()),
                 qBound(0, window->y(), area.height() - window->height()));
}

} // namespace

// trayAvailable is read once here, and hideToTray relies on that value for the whole life of the
// window. qtPrompts_ is a member bound to this window and is the fallback whenever no other
// Prompts is set.
TMain::TMain(Workstation& ws, QString programFolder, QWidget* parent)
    : QMainWindow(parent), trayAvailable(QSystemTrayIcon::isSystemTrayAvailable()), ws_(ws),
      programFolder_(std::move(programFolder)), qtPrompts_(this), mdi_(new QMdiArea(this)),
      clock_(new QTimer(this)) {
    setObjectName(QStringLiteral("Main"));
    mdi_->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(mdi_);
    // Passing null selects qtPrompts_ and hands it to the workstation as well, so engine questions
    // go through this window from the start.
    setPrompts(nullptr);
    // Replaceable hook that openHelp uses. It returns false when the URL could not be opened, and
    // openHelp reports that to the user.
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // Replaceable hook used by openSchemeDialog, saveScheme and saveSchemeAs. An empty string
    // means the user cancelled, and each caller stops there.
    chooseSchemeFile = [this](const QString& title, const QString& filter, bool save) {
        // The save dialog asks before overwriting; the open dialog takes existing files only.
        return save ? QFileDialog::getSaveFileName(this, title, QString(), filter)
                    : QFileDialog::getOpenFileName(this, title, QString(), filter);
    };
    // Replaceable hook for the picture kinds in objectCreated, which checks that it is set before
    // calling it.
    choosePictureFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Открыть рисунок"), QString(),
                                            QString::fromUtf8(kPictureFilter));
    };
    // Created hidden and empty: the zoom a user meets is 100 %.
    zoomBox_ = new QLineEdit(this);
    zoomBox_->setObjectName(QStringLiteral("ZoomBox"));
    zoomBox_->setToolTip(QStringLiteral("Масштаб"));
    // The pattern accepts digits only, including no digits at all, so the text the forms read
    // through their zoom provider is either a number or empty.
    zoomBox_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), zoomBox_));
    zoomBox_->hide();
    // Forms read the zoom text when they draw, through the provider set in addSchemeWindow. Each
    // change therefore has to repaint every scheme window.
    connect(zoomBox_, &QLineEdit::textChanged, this, [this] {
        for (TForm1* f : schemeWindows())
            f->redraw();
    });
    // The alarm loop below finds its actions by object name with item(), so the menus must already
    // exist.
    buildMenus();
    // These three entries would do nothing without an AlarmEngine: showAlarmWindow returns null
    // and the acknowledge handler skips. They are disabled like the unfinished items instead.
    if (!dynamic_cast<AlarmEngine*>(ws_.services().alarms))
        for (const char* name : {"N_AlarmWindow", "N_ShowAlarms", "N_AckAlarms"}) {
            QAction* a = item(QLatin1String(name));
            a->setEnabled(false);
            a->setStatusTip(QString::fromUtf8(kNotYet));
            a->setToolTip(QString::fromUtf8(kNotYet));
        }
    buildStatusBar();
    buildTray();
    // The sequence steps call showMenusFor and setStatusColor, so they are attached only after the
    // menus and the status bar exist.
    attachToSequence();

    // The workstation may already be in run mode when the window is built, so the menu set and the
    // status colour are taken from it.
    const bool run = ws_.isRunMode();
    showMenusFor(run);
    setStatusColor(run);
    setWindowTitle(ws_.caption());
    // The caption can depend on the mode, so it is refreshed on each mode change.
    connect(&ws_, &Workstation::runModeChanged, this, [this](bool) { setWindowTitle(ws_.caption()); });
    connect(&ws_, &Workstation::hideToTrayRequested, this, &TMain::hideToTray);
    connect(&ws_, &Workstation::schemeRaiseRequested, this, &TMain::raiseScheme);
    // The clock refreshes the date, time and operator panels once a second. The direct call below
    // fills them before the first tick.
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &TMain::updateStatusBar);
    clock_->start();
    updateStatusBar();
    // The connectControl handlers check control_ for null, and installSchemeHooks, called below,
    // relies on control_ already existing in onElementWritten.
    control_ = std::make_unique<SchemeControl>(ws_);
    // output_ finds the scheme window that shows the changed object and repaints only that one.
    control_->objectChanged = [this](SchemeObject& o) { output_.objectChanged(o); };
    control_->redraw = [this](Scheme& s) {
        if (TForm1* f = formFor(&s)) f->redraw();
    };
    // Logs each state change of a drawn element. onElementWritten calls it too, so writes by name
    // are logged like presses.
    control_->elementChanged = [this](Scheme& s, int element, int old, int now) {
        ws_.log(QStringLiteral("drawn element %1 of \"%2\": state %3 -> %4")
                    .arg(s.elements[size_t(element)].name, s.name)
                    .arg(old)
                    .arg(now));
    };
    installSchemeHooks();
    // Creates windows for the schemes the project already holds.
    syncSchemeWindows();
    installScriptHooks();
    resize(1100, 720);
}

TMain::~TMain() {
    // The engine outlives the window: it must not ask a destroyed window anything.
    if (prompts_ == &qtPrompts_) ws_.setPrompts(nullptr);
    // The display was pointed at output_, a member of this window, in installSchemeHooks, so that
    // link and the element callback are cleared here.
    if (auto* d = dynamic_cast<SchemeDisplay*>(ws_.services().display)) {
        d->setOutput(nullptr);
        d->onElementWritten = nullptr;
    }
    // These interpreter callbacks capture this and were set in installScriptHooks.
    ScriptInterpreter& scripts = ws_.interpreter();
    scripts.fullscreen = nullptr;
    scripts.zoomChanged = nullptr;
    scripts.gotoDialog = nullptr;
    // Cleared only while the service still points at this window's slaveViews_, so a view
    // installed by someone else is left in place.
    if (ws_.services().slaveViews == &slaveViews_) ws_.services().slaveViews = nullptr;
    // Sub-windows and forms go before the project's schemes they draw.
    closeSchemeWindows();
    // These names match the ones used in attachToSequence ("desktop") and installSchemeHooks
    // ("scheme windows", "scheme redraw").
    for (const char* service : {"desktop", "scheme windows", "scheme redraw"})
        ws_.runSequence().detach(QString::fromLatin1(service));
}

// Never null once the constructor has run, because setPrompts replaces null with qtPrompts_.
Prompts& TMain::prompts() {
    return *prompts_;
}

void TMain::setPrompts(Prompts* p) {
    // Null restores the built-in Qt prompts. The same object is handed to the workstation so the
    // engine and the window ask questions the same way.
    prompts_ = p ? p : &qtPrompts_;
    ws_.setPrompts(prompts_);
}

QAction* TMain::item(const QString& objectName) const {
    // Finds an action among this window's children by object name and returns null when none has
    // it. Callers use names set in buildMenus and buildTray.
    return findChild<QAction*>(objectName);
}

QString TMain::panelText(int panel) const {
    // Panels are numbered 1 to 5; any other number gives an empty string. Example: panelText(2)
    // returns the time text that updateStatusBar writes.
    return panel >= 1 && panel <= 5 ? panels_[panel - 1]->text() : QString();
}

void TMain::message(const QString& text) {
    // Goes through prompts(), so a replacement Prompts set with setPrompts also receives plain
    // messages.
    prompts().message(text);
}

// ------------------------------------------------------------------ menus

void TMain::buildMenus() {
    // Shared helper for every menu item. With an empty slot it creates a disabled item carrying
    // the not-yet text. The action is returned so a caller can reuse it (varList) or hide it
    // (N_IecQuality).
    auto add = [this](QMenu* menu, const QString& text, const char* name, const QKeySequence& key,
                      std::function<void()> slot) {
        auto* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) a->setShortcut(key);
        if (slot) {
            connect(a, &QAction::triggered, this, std::move(slot));
        } else {
            // The part behind this item is not built yet.
            a->setEnabled(false);
            a->setStatusTip(QString::fromUtf8(kNotYet));
            a->setToolTip(QString::fromUtf8(kNotYet));
        }
        return a;
    };
    // Empty function passed to add for items that stay disabled.
    auto none = std::function<void()>();

    // Holders: never shown; their actions are the top-level menus of each mode.
    MainMenuNew = new QMenu(this);
    MainMenuNew->setObjectName(QStringLiteral("MainMenuNew"));
    MenuProcess = new QMenu(this);
    MenuProcess->setObjectName(QStringLiteral("MenuProcess"));

    // --- edit mode ---
    auto* file = MainMenuNew->addMenu(QStringLiteral("Файл"));
    // Only the create-scheme item is shown here; newScheme itself refuses to run in run mode.
    add(file, QStringLiteral("Создать..."), "N_NewScheme", {}, [this] { newScheme(); });
    add(file, QStringLiteral("Открыть проект"), "N_OpenProject", QKeySequence(Qt::CTRL | Qt::Key_O),
        [this] { openProjectDialog(); });
    add(file, QStringLiteral("Сохранить проект"), "N_SaveProject", QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { saveProject(); });
    add(file, QStringLiteral("Сохранить проект как..."), "N_SaveProjectAs", {}, [this] { saveProjectAs(); });
    file->addSeparator();
    add(file, QStringLiteral("Открыть схему"), "N_OpenScheme", {}, [this] { openSchemeDialog(); });
    add(file, QStringLiteral("Сохранить схему"), "N_SaveScheme", {}, [this] { saveScheme(activeScheme()); });
    add(file, QStringLiteral("Сохранить как..."), "N_SaveSchemeAs", {},
        [this] { saveSchemeAs(activeScheme()); });
    file->addSeparator();
    add(file, QStringLiteral("Импорт перемнных из файла без замены"), "N_ImportNoReplace", {},
        [this] { importVariables(false); });
    add(file, QStringLiteral("Импорт переменных из файла с заменой"), "N_ImportReplace", {},
        [this] { importVariables(true); });
    add(file, QStringLiteral("Сохранить переменные в tag.csv"), "N_ExportTags", {},
        [this] { exportVariables(); });
    file->addSeparator();
    add(file, QStringLiteral("Выход"), "N_Exit", {}, [this] { close(); });

    auto* edit = MainMenuNew->addMenu(QStringLiteral("Правка"));
    // Every item of this menu is a disabled placeholder except the bind and list items further
    // down.
    add(edit, QStringLiteral("Копировать"), "N_Copy", {}, none);
    add(edit, QStringLiteral("Вставить"), "N_Paste", {}, none);
    add(edit, QStringLiteral("Удалить"), "N_Delete", {}, none);
    edit->addSeparator();
    // The shortcuts are registered even though the items stay disabled.
    add(edit, QStringLiteral("Вверх"), "N_Up", QKeySequence(Qt::CTRL | Qt::Key_Up), none);
    add(edit, QStringLiteral("Вниз"), "N_Down", QKeySequence(Qt::CTRL | Qt::Key_Down), none);
    add(edit, QStringLiteral("Влево"), "N_Left", QKeySequence(Qt::CTRL | Qt::Key_Left), none);
    add(edit, QStringLiteral("Вправо"), "N_Right", QKeySequence(Qt::CTRL | Qt::Key_Right), none);
    edit->addSeparator();
    add(edit, QStringLiteral("Связать с переменой"), "N_Bind", {}, [this] { showBindDialog(); });
    // One action is kept so the same item can also be added to "Настройки" and "Отобразить"; all
    // three entries trigger the same showVariableList.
    auto* varList =
        add(edit, QStringLiteral("Список переменных"), "N_VarList", {}, [this] { showVariableList(); });
    add(edit, QStringLiteral("Список массивов"), "N_ArrList", {}, [this] { showArrayList(); });

    auto* create = MainMenuNew->addMenu(QStringLiteral("Создать"));
    create->setObjectName(QStringLiteral("N_Create"));
    add(create, QStringLiteral("Переменную"), "N_NewVariable", {}, [this] {
        // A label tool rather than an object: the next press on a scheme makes a variable.
        if (ws_.isRunMode()) return;
        // The object-creation tool is cleared so only the label tool is armed for the next press.
        CreationTool::instance().clear();
        // labelTool_ holds a LabelTool as an int, with 0 meaning none. The canvasPressed handler
        // in addSchemeWindow reads it and clears it after one use.
        labelTool_ = int(LabelTool::Variable);
    });
    // The letter chooses which creation entries addCreationEntries puts into each of the three
    // menus.
    addCreationEntries(create, 'C');
    auto* objects = MainMenuNew->addMenu(QStringLiteral("Объекты"));
    objects->setObjectName(QStringLiteral("N_Objects"));
    addCreationEntries(objects, 'O');
    auto* more = MainMenuNew->addMenu(QStringLiteral("Ещё объекты"));
    more->setObjectName(QStringLiteral("N_MoreObjects"));
    addCreationEntries(more, 'E');

    auto* process = MainMenuNew->addMenu(QStringLiteral("Процесс"));
    add(process, QStringLiteral("Пуск"), "N_Pusk", QKeySequence(Qt::CTRL | Qt::Key_B),
        [this] { startRun(); });
    add(process, QStringLiteral("Редактировать"), "N_Edit", QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { returnToEdit(); });
    // Runs only with an active scheme and in edit mode; otherwise the item does nothing.
    add(process, QStringLiteral("Запись процесса в excel"), "N_Excel", QKeySequence(Qt::CTRL | Qt::Key_K),
        [this] {
            TForm1* f = activeScheme();
            if (!f || ws_.isRunMode()) return;
            Ttexcel dlg(ws_, f->scheme(), this);
            dlg.message = [this](const QString& m) { message(m); };
            dlg.exec();
        });
    add(process, QStringLiteral("Архивирование данных"), "N_ArchiveData", {}, [this] {
        // The dialog works on the project and on the workstation's DataToFil.
        TArchiveDataDlg dlg(ws_.project(), ws_.DataToFil, this);
        dlg.exec();
    });
    add(process, QStringLiteral("Запись процесса"), "N_ProcessRecord", {}, [this] {
        TForm1* f = activeScheme();
        if (!f || ws_.isRunMode()) return;
        TProcessRecordDlg dlg(ws_.project(), f->scheme(), ws_.DataToFil, this);
        dlg.exec();
    });

    auto* settings = MainMenuNew->addMenu(QStringLiteral("Настройки"));
    add(settings, QStringLiteral("Параметры окружения"), "N_Settings", {}, [this] { showSettings(); });
    // Both settings items open the same dialog.
    add(settings, QStringLiteral("Параметры ОРС, запуска, список пользователей"), "N_SettingsOpc", {},
        [this] { showSettings(); });
    add(settings, QStringLiteral("Параметры связи с OPC-серверами и внешними устройствами"), "N_Sources", {},
        [this] {
            // Edits the project's OPC server list together with the poller's meters. Server names
            // for a computer come from opcServerNames.
            TModBosProperies dlg(ws_.project().OpcServers, prompts(), this, &ws_.project().Poller.Meters);
            dlg.serverNames = [](const QString& computer) { return opcServerNames(computer); };
            dlg.exec();
        });
    add(settings, QStringLiteral("Настройка протокола ModBus"), "N_ModbusSetup", {},
        [this] { showModbusWindow(true); });
    add(settings, QStringLiteral("Параметры ModBus-Slave, МЭК 60870-5-104 Slave"), "N_ModbusSlave", {},
        [this] {
            // reopenSerial is set only when the workstation has a Modbus slave link; otherwise the
            // dialog is left without it.
            Tmodbus_slave dlg(ws_.project(), this);
            if (ModbusSlaveLink* link = ws_.services().modbusSlave)
                dlg.reopenSerial = [link](QString* error) { return link->reopenSerial(error); };
            dlg.message = [this](const QString& m) { message(m); };
            dlg.fill();
            dlg.exec();
        });
    add(settings, QStringLiteral("Установить пароль на редактирование"), "N_EditPassword", {},
        [this] { setEditPassword(); });
    add(settings, QStringLiteral("Переход в окно набором наименования"), "N_Navigation", {},
        [this] { showNavigationEditor(); });
    add(settings, QStringLiteral("Отчеты"), "N_Reports", {}, [this] {
        TSpisok_otchet dlg(ws_.project().Reports, this);
        dlg.message = [this](const QString& m) { message(m); };
        dlg.exec();
    });
    // Same action as the "Список переменных" item, not a copy.
    settings->addAction(varList);

    auto* show = MainMenuNew->addMenu(QStringLiteral("Отобразить"));
    show->addAction(varList);
    add(show, QStringLiteral("Список таймеров"), "N_Timers", {}, [this] { showTimerList(); });
    add(show, QStringLiteral("События при запуске"), "N_StartupEvents", {}, [this] { editStartupScript(); });
    add(show, QStringLiteral("Список алармов"), "N_AlarmList", {}, [this] { showAlarmList(); });
    add(show, QStringLiteral("Окно алармов"), "N_AlarmWindow", {}, [this] { showAlarmWindow(); });

    // The window list is rebuilt each time the menu is about to show, so it always matches the
    // current sub-windows.
    windowsMenu_ = MainMenuNew->addMenu(QStringLiteral("Окна"));
    windowsMenu_->setObjectName(QStringLiteral("N_Windows"));
    connect(windowsMenu_, &QMenu::aboutToShow, this, [this] { fillWindowList(windowsMenu_); });
    // A plain action at top level, so in the menu bar it appears as an item rather than a submenu.
    auto* help = MainMenuNew->addAction(QStringLiteral("Справка"));
    help->setObjectName(QStringLiteral("N_Help"));
    connect(help, &QAction::triggered, this, &TMain::openHelp);

    // --- run mode ---
    auto* action = MenuProcess->addMenu(QStringLiteral("Действие"));
    // Shares Ctrl+E with "Редактировать"; only one of the two menu sets sits in the menu bar at a
    // time.
    add(action, QStringLiteral("Остановить"), "N_Stop", QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { returnToEdit(); });
    add(action, QStringLiteral("ОРС - просмотр"), "N_OpcView", QKeySequence(Qt::CTRL | Qt::Key_W),
        [this] { showOpcHistory(ws_, this); });
    add(action, QStringLiteral("Показать окно алармов"), "N_ShowAlarms", {}, [this] { showAlarmWindow(); });
    add(action, QStringLiteral("Квитировать все"), "N_AckAlarms", {}, [this] {
        // Does nothing unless the alarm service is an AlarmEngine.
        if (auto* engine = dynamic_cast<AlarmEngine*>(ws_.services().alarms)) engine->acknowledgeAll();
    });
    add(action, QStringLiteral("Перейти в окно"), "N_GotoWindow", QKeySequence(Qt::Key_F9),
        [this] { showGotoDialog(); });
    // Created with no slot, so disabled, and hidden from the menu as well.
    add(action, QStringLiteral("Установить качество для всех МЭК-104"), "N_IecQuality", {}, none)
        ->setVisible(false);
    add(action, QStringLiteral("Просмотр данных ModBus"), "N_ModbusView", {},
        [this] { showModbusWindow(false); });
    add(action, QStringLiteral("Подстановка значений МЭК 60870-5-104, ModBus Slave"), "N_Substitution", {},
        [this] { showSubstitution(); });
    auto* op = MenuProcess->addMenu(QStringLiteral("Оператор"));
    add(op, QStringLiteral("Регистрация"), "N_Register", {}, [this] { registerOperator(); });
    add(op, QStringLiteral("Сброс регистрации"), "N_Unregister", {}, [this] { resetRegistration(); });
    // Filled by the same fillWindowList as the "Окна" menu, but without the cascade and tile
    // items.
    gotoSchemeMenu_ = MenuProcess->addMenu(QStringLiteral("Перейти на схему"));
    gotoSchemeMenu_->setObjectName(QStringLiteral("N_GotoScheme"));
    connect(gotoSchemeMenu_, &QMenu::aboutToShow, this, [this] { fillWindowList(gotoSchemeMenu_); });
    auto* archive = MenuProcess->addMenu(QStringLiteral("Архив"));
    add(archive, QStringLiteral("Показать журнал"), "N_ShowJournal", {}, none);
    add(archive, QStringLiteral("Показать таблицу измерений"), "N_ShowArchive", {}, none);
    auto* about = MenuProcess->addAction(QStringLiteral("О программе"));
    about->setObjectName(QStringLiteral("N_About"));
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(this, QStringLiteral("О программе"),
                           QStringLiteral("kordan — SCADA-станция для электрических сетей"));
    });
}

void TMain::showMenusFor(bool run) {
    // A menu's short-cuts work only while it is in the menu bar, so "Ctrl+E"
    // means "Редактировать" in one mode and "Остановить" in the other.
    QMenuBar* bar = menuBar();
    // clear() only removes the actions from the bar. They stay owned by the holder menus and are
    // added again on the next switch.
    bar->clear();
    bar->addActions((run ? MenuProcess : MainMenuNew)->actions());
}

void TMain::fillWindowList(QMenu* menu) {
    // The menu is rebuilt from scratch on each show, so old actions and their captured window
    // pointers are dropped.
    menu->clear();
    if (menu == windowsMenu_) {
        menu->addAction(QStringLiteral("Каскадом"), mdi_, &QMdiArea::cascadeSubWindows);
        menu->addAction(QStringLiteral("Мозаикой"), mdi_, &QMdiArea::tileSubWindows);
        menu->addSeparator();
    }
    // One checkable item per sub-window in creation order, checked for the active one.
    const auto windows = mdi_->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow* w : windows) {
        auto* a = menu->addAction(w->windowTitle());
        a->setCheckable(true);
        a->setChecked(w == mdi_->activeSubWindow());
        // A minimised or maximised window returns to normal size before it is activated.
        connect(a, &QAction::triggered, this, [this, w] {
            w->showNormal();
            mdi_->setActiveSubWindow(w);
        });
    }
}

// ------------------------------------------------------------------ status bar

void TMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Without auto-fill the palette colour set in setStatusColor would not paint the bar's
    // background.
    bar->setAutoFillBackground(true);
    // Minimum widths of the five permanent panels. updateStatusBar fills the first, second and
    // fifth.
    const int widths[5] = {90, 70, 160, 160, 200};
    for (int i = 0; i < 5; ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panels_[i]->setMinimumWidth(widths[i]);
        bar->addPermanentWidget(panels_[i]);
    }
}

void TMain::setStatusColor(bool run) {
    QPalette p = statusBar()->palette();
    // Run mode uses the application's button colour and edit mode uses yellow, so the mode can be
    // seen from the status bar.
    p.setColor(QPalette::Window, run ? QApplication::palette().color(QPalette::Button) : QColor(Qt::yellow));
    statusBar()->setPalette(p);
}

void TMain::updateStatusBar() {
    // Time comes from the Clock singleton rather than straight from the system clock.
    const QDateTime now = Clock::instance().now();
    panels_[0]->setText(now.toString(QStringLiteral("dd.MM.yyyy")));
    panels_[1]->setText(now.toString(QStringLiteral("HH:mm:ss")));
    panels_[4]->setText(QStringLiteral("Оператор: ") + ws_.registeredOperator());
}

// ------------------------------------------------------------------ modes

void TMain::attachToSequence() {
    // The engine may outlive this window: its steps reach the window only while it exists.
    auto& seq = ws_.runSequence();
    // Name under which the steps are attached; the destructor detaches by the same name.
    const QString me = QStringLiteral("desktop");
    // The steps hold a QPointer and do nothing once the window is destroyed.
    const QPointer<TMain> self(this);
    // Start shows the run-mode menus and stop restores the edit-mode ones; startRun and
    // returnToEdit do not switch menus themselves.
    seq.attach(StartStep::StartOpcWatchdog, me, [self] {
        if (self) self->showMenusFor(true);
    });
    seq.attach(StartStep::StatusBarAndRedraw, me, [self] {
        if (!self) return;
        self->setStatusColor(true);
        // redrawActiveScheme is assigned later in the constructor, in installSchemeHooks, hence
        // the check.
        if (self->redrawActiveScheme) self->redrawActiveScheme();
    });
    seq.attach(StopStep::MenusAndWatchdog, me, [self] {
        if (self) self->showMenusFor(false);
    });
    seq.attach(StopStep::StopTimers, me, [self] {
        if (self) self->setStatusColor(false);
    });
}

void TMain::startRun() {
    // Only asks the workstation; the menus, the status colour and the schemes switch through the
    // steps of the run sequence.
    ws_.startRunMode();
}

void TMain::returnToEdit() {
    ws_.returnToEditMode();
}

void TMain::closeEvent(QCloseEvent* e) {
    // In edit mode every modified scheme is asked about first; Cancel stops the close.
    if (!ws_.isRunMode() && !confirmSchemesClose()) {
        e->ignore();
        return;
    }
    // In run mode the operator confirms; "Yes" leaves run mode without the edit password.
    if (ws_.requestClose()) {
        // The tray icon is hidden only when the close goes ahead.
        if (tray_) tray_->hide();
        e->accept();
    } else {
        e->ignore();
    }
}

// ------------------------------------------------------------------ tray

void TMain::buildTray() {
    // Context menu of the tray icon. Its Restore and Hide items are enabled in turn by hideToTray
    // and restoreFromTray.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto* restore = PopupMenu1->addAction(QStringLiteral("&Восстановить"));
    restore->setObjectName(QStringLiteral("N_Restore"));
    restore->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Disabled until the window is hidden to the tray.
    restore->setEnabled(false);
    connect(restore, &QAction::triggered, this, &TMain::restoreFromTray);
    auto* hide = PopupMenu1->addAction(QStringLiteral("&Скрыть"));
    hide->setObjectName(QStringLiteral("N_Hide"));
    hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(hide, &QAction::triggered, this, &TMain::hideToTray);
    PopupMenu1->addSeparator();
    auto* exit = PopupMenu1->addAction(QStringLiteral("В&ыход"));
    exit->setObjectName(QStringLiteral("N_TrayExit"));
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    // The window is shown again before close(), so any question closeEvent asks appears with the
    // window visible.
    connect(exit, &QAction::triggered, this, [this] {
        if (hiddenInTray_) restoreFromTray();
        close();
    });

    QIcon icon = QApplication::windowIcon();
    // Falls back to a standard style icon when the application has none, so the tray icon always
    // has a picture.
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    tray_ = new QSystemTrayIcon(icon, this);
    tray_->setToolTip(QApplication::applicationName());
    tray_->setContextMenu(PopupMenu1);
    // A double-click restores the window and a single click pops the context menu at the cursor;
    // other activations are ignored.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) {
            restoreFromTray();
        } else if (r == QSystemTrayIcon::Trigger) {
            PopupMenu1->popup(QCursor::pos());
        }
    });
}

void TMain::hideToTray() {
    // Repeated calls while hidden do nothing.
    if (hiddenInTray_) return;
    // trayAvailable was read once in the constructor.
    if (!trayAvailable) {
        // Without a notification area a hidden window could not be brought back.
        showMinimized();
        return;
    }
    hiddenInTray_ = true;
    hide();
    tray_->show();
    // After hiding, only Restore is enabled in the tray menu; restoreFromTray swaps the two back.
    item(QStringLiteral("N_Hide"))->setEnabled(false);
    item(QStringLiteral("N_Restore"))->setEnabled(true);
}

void TMain::restoreFromTray() {
    // Does nothing unless the window was hidden by hideToTray.
    if (!hiddenInTray_) return;
    hiddenInTray_ = false;
    showNormal();
    activateWindow();
    raise();
    tray_->hide();
    item(QStringLiteral("N_Restore"))->setEnabled(false);
    item(QStringLiteral("N_Hide"))->setEnabled(true);
}

void TMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Minimising hides to the tray only when the project asks for it and a tray exists.
    // singleShot(0) delays the hide until the state change has been handled.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        ws_.project().HideToTray && trayAvailable)
        QTimer::singleShot(0, this, &TMain::hideToTray);
}

// ------------------------------------------------------------------ project

bool TMain::openProjectFile(const QString& path) {
    // Opening is refused in run mode.
    if (ws_.isRunMode()) {
        message(QStringLiteral("Проект можно открыть только в режиме редактирования"));
        return false;
    }
    // The open schemes go with the project they belong to: unsaved edits are asked about first.
    if (!confirmSchemesClose()) return false;
    QString error;
    QStringList schemeProblems;
    // error receives the reason a project could not be opened. schemeProblems lists schemes that
    // opened with faults, and the project still counts as open.
    if (!ws_.openProjectFile(path, &error, &schemeProblems)) {
        prompts().error(QStringLiteral("Не удалось открыть проект ") + path + QStringLiteral(": ") + error);
        return false;
    }
    // The schemes open with what could be read; the user learns what was lost.
    if (!schemeProblems.isEmpty())
        message(QStringLiteral("Схемы открыты с ошибками:\n") + schemeProblems.join(QLatin1Char('\n')));
    // Both are set so that a later saveProject writes back to this file.
    savePath_ = path;
    ws_.project().fileName = path;
    statusBar()->showMessage(QStringLiteral("Проект открыт: ") + path, 5000);
    return true;
}

void TMain::openProjectDialog() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть проект"), savePath_,
                                                      QString::fromUtf8(kProjectFilter));
    if (!path.isEmpty()) openProjectFile(path);
}

// The file actually written is the path returned by projectSavePath. That path, not the chosen
// one, becomes savePath_ and the project's file name.
bool TMain::saveProjectTo(const QString& path) {
    QString error;
    QStringList schemeProblems;
    const QString full = projectSavePath(path);
    if (!kordan::saveProject(ws_.project(), full, &error, &schemeProblems)) {
        prompts().error(QStringLiteral("Не удалось сохранить проект ") + full + QStringLiteral(": ") + error);
        return false;
    }
    // Each scheme window's caption is refreshed once the project is saved.
    for (TForm1* f : schemeWindows())
        f->updateCaption();
    if (!schemeProblems.isEmpty())
        message(QStringLiteral("Не все схемы сохранены:\n") + schemeProblems.join(QLatin1Char('\n')));
    savePath_ = full;
    ws_.project().fileName = full;
    statusBar()->showMessage(QStringLiteral("Проект сохранён: ") + full, 5000);
    return true;
}

// The target comes from savePath_ first, then from the project's file name, and only when both are
// empty from the Save As dialog.
bool TMain::saveProject() {
    // A project opened at start (load.ini) is saved where it came from.
    if (savePath_.isEmpty()) savePath_ = ws_.project().fileName;
    if (savePath_.isEmpty()) return saveProjectAs();
    return saveProjectTo(savePath_);
}

bool TMain::saveProjectAs() {
    // Cleared first, so a cancelled dialog leaves it empty and the next saveProject falls back to
    // the project's file name.
    savePath_.clear();
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить проект"), QString(),
                                                      QString::fromUtf8(kProjectFilter));
    if (path.isEmpty()) return false;
    return saveProjectTo(path);
}

// ------------------------------------------------------------------ variables

void TMain::importVariables(bool replace) {
    // An open dialog with no filter; cancelling does nothing.
    const QString file = QFileDialog::getOpenFileName(this);
    if (!file.isEmpty()) importVariablesFrom(file, replace);
}

bool TMain::importVariablesFrom(const QString& file, bool replace) {
    if (ws_.isRunMode()) return false; // variables are created in edit mode only
    // A failed import shows only its error. A successful one shows the report built by
    // importReport.
    const ImportResult r = ImportVariables(ws_.vars(), file, replace);
    if (!r.ok) {
        prompts().error(r.error);
        return false;
    }
    message(importReport(r));
    return true;
}

void TMain::exportVariables() {
    // Written into the process's current directory, not the project's folder.
    const QString path = QDir::current().filePath(QString::fromLatin1(kExportFileName));
    QString error;
    if (!ExportVariables(ws_.vars(), path, &error)) {
        prompts().error(QStringLiteral("Не удалось записать ") + path + QStringLiteral(": ") + error);
        return;
    }
    statusBar()->showMessage(QStringLiteral("Переменные сохранены в ") + path, 5000);
}

void TMain::openVariableEditor(int index) {
    // Variable indexes are 1-based: 1 to PeremCount. Anything outside that range is ignored.
    if (index < 1 || index > ws_.vars().PeremCount()) return;
    if (ws_.vars().perem(index).slot == Slot_SetPoint) { // set-points have a dialog of their own
        // The set-point dialog receives callbacks for the mode, redraw, messages and whether a
        // value may be set by hand, the last one asked of control_.
        showSetPointDialog(
            this, ws_.vars(), index, QCursor::pos(), [this] { return ws_.isRunMode(); },
            [this] {
                if (redrawActiveScheme) redrawActiveScheme();
            },
            [this](const QString& m) { message(m); }, [this] { return control_->maySetValueByHand(); });
        return;
    }
    // The editor is created once and kept as a child of this window, so its callbacks are
    // installed only on first use.
    if (!editor_) {
        editor_ = new TRedTxtDlg(ws_.vars(), this);
        editor_->editScript = [this](const QString& commaText) {
            return TRedScriptTX::editCommaText(editor_, commaText, QStringLiteral("При изменении значения"),
                                               ws_.interpreter().buildNameList());
        };
        editor_->message = [this](const QString& m) { message(m); };
        editor_->confirm = [this](const QString& q) {
            return prompts().ask(q, Buttons::YesNo) == Answer::Yes;
        };
        editor_->redraw = [this] {
            if (redrawActiveScheme) redrawActiveScheme();
        };
        editor_->opcServers = [](const QString& computer) { return opcServerNames(computer); };
        editor_->browseOpcItem = [this](const QString& server, const QString& computer) {
            QString problem;
            const auto item = browseOpcItemWithLibrary(server, computer, &problem);
            if (!problem.isEmpty()) message(problem);
            return item;
        };
        editor_->modbusDevices = [this] {
            QStringList names;
            for (const TModBus_dev& d : ws_.project().ModbusMaster.Devices)
                names << d.Name;
            return names;
        };
        // Returns nullopt when no device has this name, which is kept apart from a device that
        // exists but has no tags.
        editor_->modbusTags = [this](const QString& device) -> std::optional<QStringList> {
            for (const TModBus_dev& d : ws_.project().ModbusMaster.Devices)
                if (d.Name == device) return modbusItemNames(d);
            return std::nullopt;
        };
    }
    Project& p = ws_.project();
    // The interval fields are passed as pointers into the current project on each call, so the
    // editor always edits the project as it is now.
    editor_->setIntervals({&p.ProcessingInterval, &p.Archive.IntervalValue, &p.Archive.IntervalUnit});
    editor_->edit(index);
}

void TMain::showModbusWindow(bool modal) {
    auto* master = dynamic_cast<ModbusMasterService*>(ws_.services().modbus);
    // The modal setup dialog is built anew each time. The modeless view below is created once and
    // refilled before each show.
    if (modal) {
        TOPCForm form(ws_.project(), master, prompts(), this);
        form.setModemStatus(ws_.services().gsm);
        form.exec();
        return;
    }
    if (!modbusView_) {
        modbusView_ = new TOPCForm(ws_.project(), master, prompts(), this);
        modbusView_->setModal(false);
        modbusView_->setModemStatus(ws_.services().gsm);
    }
    modbusView_->fillList();
    modbusView_->show();
    modbusView_->raise();
}

void TMain::showVariableList() {
    showList(true);
}

void TMain::showBindDialog() {
    showList(false);
}

void TMain::showList(bool list) {
    // The list dialog is created once; its mode callbacks are set only then.
    if (!list_) {
        list_ = new TSearch_perem(ws_.vars(), this);
        list_->isRunMode = [this] { return ws_.isRunMode(); };
        list_->openVariable = [this](int i) { openVariableEditor(i); };
    }
    // These scheme callbacks are members assigned in installSchemeHooks and are copied again on
    // each call.
    list_->schemeElementNames = schemeElementNames;
    list_->openElement = openSchemeElement;
    list_->deleteElement = deleteSchemeElement;
    list_->bindSelected = bindSelectedObject;
    // Which mode the dialog opens in decides whether it lists variables or binds the selected
    // object.
    list_->prepare(list ? TSearch_perem::Mode::List : TSearch_perem::Mode::Bind);
    list_->exec();
}

void TMain::showArrayList() {
    if (!arrays_) {
        arrays_ = new TSpisok_arrays(ws_.vars(), this);
        arrays_->input = [this](const QString& c, const QString& p, const QString& i) {
            return prompts().input(c, p, i);
        };
        arrays_->message = [this](const QString& m) { message(m); };
    }
    // Refilled before every show so arrays added since the last time appear.
    arrays_->refill();
    arrays_->exec();
}

void TMain::showAlarmList() {
    TAlarm_edit_dialog dlg(ws_.project().Alarms, ws_.project().AlarmWindow, this);
    dlg.input = [this](const QString& c, const QString& p, const QString& i) {
        return prompts().input(c, p, i);
    };
    dlg.exec();
}

TFormAlarm* TMain::showAlarmWindow() {
    // Returns null and shows nothing without an AlarmEngine. Otherwise one alarm window is created
    // once and reused.
    auto* engine = dynamic_cast<AlarmEngine*>(ws_.services().alarms);
    if (!engine) return nullptr;
    if (!alarmWindow_) alarmWindow_ = new TFormAlarm(*engine, ws_.project().AlarmWindow, this);
    alarmWindow_->showStored();
    return alarmWindow_;
}

void TMain::showSettings() {
    // The settings dialog works on load.ini in the program folder.
    TReshetka dlg(ws_.project(), QDir(programFolder_).filePath(QStringLiteral("load.ini")), this);
    dlg.password = [this](const QString& c, const QString& l) { return prompts().password(c, l); };
    dlg.message = [this](const QString& m) { message(m); };
    dlg.setOpcAvailable(ws_.services().opc != nullptr);
    dlg.convertForSlave = [this] { DmzLinkService::convertAllForSlave(ws_); };
    wireGridPage(dlg, *this);
    dlg.fill();
    dlg.exec();
}

void TMain::setEditPassword() {
    ws_.askEditPassword();
}

void TMain::registerOperator() {
    ws_.RegisterOperator();
    updateStatusBar();
}

void TMain::resetRegistration() {
    ws_.access().ResetRegistration();
    updateStatusBar();
}

void TMain::showNavigationEditor() {
    if (!navigationEditor_) {
        navigationEditor_ = new Tnabor_naimen(this);
        navigationEditor_->message = [this](const QString& m) { message(m); };
    }
    navigationEditor_->fill(ws_.project().Navigation);
    // The table is written back only on Accepted; Cancel leaves the project's navigation table as
    // it was.
    if (navigationEditor_->exec() == QDialog::Accepted) ws_.project().Navigation = navigationEditor_->table();
}

void TMain::showGotoDialog() {
    if (!gotoDialog_) gotoDialog_ = new TDlg_perehod(this);
    // The list is the dispatcher names of the navigation table. The chosen text goes to
    // GoToDispatcherName only when the dialog is accepted.
    gotoDialog_->fill(dispatcherNames(ws_.project().Navigation));
    if (gotoDialog_->exec() != QDialog::Accepted) return;
    ws_.GoToDispatcherName(gotoDialog_->text());
}

Tiec104_vvod* TMain::showSubstitution() {
    // The rows follow the slave map and the groups of this run.
    if (!substitution_)
        substitution_ = new Tiec104_vvod(ws_, dynamic_cast<Iec104Station*>(ws_.services().iec), this);
    else
        substitution_->fill();
    substitution_->show();
    substitution_->raise();
    return substitution_;
}

void TMain::raiseScheme(Scheme* scheme) {
    // A scheme with no window here is ignored.
    for (auto& [s, sub] : windows_)
        if (s == scheme) {
            sub->showNormal();
            mdi_->setActiveSubWindow(sub);
            sub->raise();
            return;
        }
}

void TMain::openHelp() {
    // The manual is looked for in the program folder, and its absence is reported before any
    // attempt to open it.
    const QString path = QDir(programFolder_).filePath(QString::fromLatin1(kManualFile));
    if (!QFileInfo::exists(path)) {
        message(QStringLiteral("Не найдено руководство пользователя: ") + path);
        return;
    }
    if (!openUrl(QUrl::fromLocalFile(path))) message(QStringLiteral("Не удалось открыть ") + path);
}

// ------------------------------------------------------------------ scheme windows

void TMain::installSchemeHooks() {
    // Views of the open schemes let go before a project replaces them.
    connect(&ws_, &Workstation::projectAboutToOpen, this, &TMain::closeSchemeWindows);
    // Once the window is gone the replacement goes ahead. Otherwise each modified scheme is asked
    // about, and Cancel stops it.
    ws_.mayReplaceProject = [self = QPointer<TMain>(this)] { return !self || self->confirmSchemesClose(); };
    // Windows are rebuilt for the new scheme set, the first one is activated, and the alarm window
    // opens only after a successful open with ShowAtStart set.
    connect(&ws_, &Workstation::projectOpened, this, [this](bool ok) {
        syncSchemeWindows();
        if (!windows_.empty()) mdi_->setActiveSubWindow(windows_.front().second);
        if (ok && ws_.project().AlarmWindow.ShowAtStart) showAlarmWindow();
    });
    // A scheme named by the autorun setting opens as one more window.
    const QPointer<TMain> self(this);
    // The scheme is added to the project even when the window no longer exists; only the message
    // and the window sync need the window.
    ws_.openSchemeFile = [self, &ws = ws_](const QString& path) {
        auto scheme = std::make_unique<Scheme>();
        const SchemeFileResult r = readSchemeFile(*scheme, path);
        if (!r.ok) {
            ws.log(QStringLiteral("scheme: %1: %2 %3").arg(path, r.error, r.detail));
            if (self) self->message(r.error + QStringLiteral(" ") + path);
            return;
        }
        addProjectScheme(ws.project(), std::move(scheme));
        if (self) self->syncSchemeWindows();
    };
    // Hooked only when the display service is a SchemeDisplay; the destructor undoes both
    // settings.
    if (auto* d = dynamic_cast<SchemeDisplay*>(ws_.services().display)) {
        d->setOutput(&output_);
        // The callback gets the old state, and the new state is read from the element after the
        // write.
        d->onElementWritten = [self](Scheme& s, int element, int old) {
            if (!self) return;
            // A write by name records the switching like a press on the element.
            if (self->control_->elementChanged)
                self->control_->elementChanged(s, element, old, s.elements[size_t(element)].state);
            if (TForm1* f = self->formFor(&s)) f->redraw();
        };
    }

    // Mode changes reach every scheme and the creation tool.
    auto& seq = ws_.runSequence();
    const QString me = QStringLiteral("scheme windows");
    // Attached under names the destructor detaches by.
    seq.attach(StartStep::SchemesToRun, me, [self] {
        if (self) self->setSchemesRunMode(true);
    });
    // Runs under its own name, "scheme redraw", separate from the mode switch.
    seq.attach(StartStep::RedrawSchemes, QStringLiteral("scheme redraw"), [self] {
        if (!self) return;
        for (TForm1* f : self->schemeWindows())
            f->redraw();
    });
    seq.attach(StopStep::SchemesToEdit, me, [self] {
        if (self) self->setSchemesRunMode(false);
    });

    // Lists the names of used, named elements of all open schemes in window-list order; unnamed or
    // freed elements are skipped.
    schemeElementNames = [this] {
        QStringList names;
        for (Scheme* s : ws_.project().openSchemes.windowList())
            for (const DrawnElement& e : s->elements)
                if (e.used && !e.name.isEmpty()) names << e.name;
        return names;
    };
    // FoundName.element is 0-based, while the form's selection is 1-based with 0 meaning none.
    // Example: element 4 is selected as 5.
    openSchemeElement = [this](const QString& name) {
        const FoundName f = findElementByName(ws_.project().openSchemes, name);
        if (!f) return;
        if (TForm1* form = formFor(f.scheme)) {
            for (auto& [scheme, sub] : windows_)
                if (scheme == f.scheme) {
                    sub->showNormal();
                    mdi_->setActiveSubWindow(sub);
                }
            form->setSelectedElement(f.element + 1);
        }
    };
    deleteSchemeElement = [this](const QString& name) {
        const FoundName f = findElementByName(ws_.project().openSchemes, name);
        if (!f) return;
        // A deleted element frees its slot; the lines and the incidence table stay in step.
        f.scheme->elements[size_t(f.element)].used = false;
        f.scheme->modified = true;
        if (TForm1* form = formFor(f.scheme)) {
            form->setSelectedElement(0);
            form->redraw();
        }
    };
    bindSelectedObject = [this](const QString& name) {
        // selectedObject() returns null unless both the scheme and the object are still present.
        SchemeObject* o = selectedObject();
        if (!o) {
            message(QStringLiteral("Не выбран объект на схеме"));
            return;
        }
        // Only a class that has the property gets it: the file would keep it otherwise.
        if (!classHasProperty(o->className(), u"NamePerem")) {
            message(kNoNamePeremError.arg(o->name(), o->className()));
            return;
        }
        // Setting the property marks the scheme modified and refreshes the object's widget.
        o->setString(u"NamePerem", name);
        selectedScheme_->modified = true;
        if (TForm1* form = formFor(selectedScheme_)) form->objectChanged(o);
    };
    redrawActiveScheme = [this] {
        if (TForm1* f = activeScheme()) f->redraw();
    };
    // A renamed variable renames the objects bound to it; their views follow.
    auto previous = ws_.vars().onRename;
    // Any earlier onRename handler is kept and called instead of renameBoundObjects;
    // renameBoundObjects runs only when there was none. Every object in every window is then
    // refreshed, whether or not it was bound.
    ws_.vars().onRename = [self, previous, &ws = ws_](const QString& from, const QString& to) {
        if (previous)
            previous(from, to);
        else
            renameBoundObjects(ws.project().openSchemes, from, to);
        if (!self) return;
        for (TForm1* f : self->schemeWindows())
            for (const auto& o : f->scheme().objects())
                f->objectChanged(o.get());
    };
}

QList<TForm1*> TMain::schemeWindows() const {
    // Same order as windows_; sub-windows whose widget is not a TForm1 are skipped.
    QList<TForm1*> out;
    for (const auto& [scheme, sub] : windows_)
        if (auto* f = qobject_cast<TForm1*>(sub->widget())) out << f;
    return out;
}

TForm1* TMain::activeScheme() const {
    // Falls back from the active sub-window to the current one, then to the most recently added
    // window. Returns null only when there are no windows.
    QMdiSubWindow* sub = mdi_->activeSubWindow();
    if (!sub) sub = mdi_->currentSubWindow();
    if (sub) return qobject_cast<TForm1*>(sub->widget());
    return windows_.empty() ? nullptr : qobject_cast<TForm1*>(windows_.back().second->widget());
}

TForm1* TMain::formFor(const Scheme* scheme) const {
    for (const auto& [s, sub] : windows_)
        if (s == scheme) return qobject_cast<TForm1*>(sub->widget());
    return nullptr;
}

SchemeObject* TMain::selectedObject() const {
    // The stored pointers are only compared, never dereferenced, until the scheme is found in the
    // open set and the object among its objects. A closed scheme or deleted object gives null.
    if (!selectedScheme_ || !selectedObject_ || ws_.project().openSchemes.indexOf(selectedScheme_) < 0)
        return nullptr;
    for (const auto& o : selectedScheme_->objects())
        if (o.get() == selectedObject_) return selectedObject_;
    return nullptr;
}

TForm1* TMain::addSchemeWindow(Scheme& scheme) {
    // The form is parented by the MDI sub-window created below.
    auto* form = new TForm1(scheme);
    form->setVariableTable(&ws_.vars());
    // The provider holds a QPointer to the box and returns an empty string once the box is gone.
    form->setZoomProvider([box = QPointer<QLineEdit>(zoomBox_)] { return box ? box->text() : QString(); });
    form->setRunMode(ws_.isRunMode());
    // The workstation's autorun flag is read on every call, not copied here.
    form->setAutorunProvider([&ws = ws_] { return ws.autorun; });
    connect(form, &TForm1::objectCreated, this,
            [this, form](SchemeObject* o, int kind) { objectCreated(form, o, kind); });
    // In edit mode a press records the selection used by binding; run-mode presses are handled in
    // connectControl.
    connect(form, &TForm1::objectPressed, this, [this, form](SchemeObject* o, Qt::MouseButton) {
        if (ws_.isRunMode()) return;
        selectedScheme_ = &form->scheme();
        selectedObject_ = o;
    });
    connect(form, &TForm1::objectDateChosen, this, [this](SchemeObject* o) {
        if (o) ws_.interpreter().Cur_Date_Picker = o->name(); // the date shown by later script commands
    });
    connectControl(form);
    connect(form, &TForm1::objectHovered, this, [this](SchemeObject* o) {
        const QString hint = o->string(u"HintOnStatusBar");
        if (!hint.isEmpty()) statusBar()->showMessage(hint, 5000);
    });
    connect(form, &TForm1::canvasPressed, this, [this, form](const QPoint& at, Qt::MouseButton b) {
        // Used once per arming: a left or right press in edit mode. labelTool_ is cleared before
        // creation, so a throw does not leave the tool armed.
        if (ws_.isRunMode() || !labelTool_ || (b != Qt::LeftButton && b != Qt::RightButton)) return;
        const auto tool = LabelTool(labelTool_);
        labelTool_ = 0;
        try {
            // The new variable's index goes straight to the editor; a failure is shown as a
            // message with the exception's text.
            const int index = createLabelVariable(ws_.vars(), tool, at.x(), at.y(), RandomSource::instance());
            form->scheme().modified = true;
            openVariableEditor(index);
        } catch (const std::exception& e) {
            message(QString::fromUtf8(e.what()));
        }
    });
    // The form's close goes ahead only when this returns true.
    form->closeRequested = [this, form] { return schemeWindowClosing(form); };
    // Items too far out for the canvas are named, here and whenever more go out.
    auto clipped = [this, form](const QStringList& items) {
        const QString text = QStringLiteral("Схема \"%1\": за пределами холста (%2 точек) не показаны: %3")
                                 .arg(form->scheme().name)
                                 .arg(TForm1::kMaxCanvasSide)
                                 .arg(items.join(QStringLiteral(", ")));
        ws_.log(text);
        statusBar()->showMessage(text, 10000);
    };
    connect(form, &TForm1::canvasClipped, this, clipped);
    // Items already outside the canvas when the window opens are reported at once; later ones
    // arrive through canvasClipped.
    if (!form->outsideCanvas().isEmpty()) clipped(form->outsideCanvas());
    // The hook applies to windows added after setSchemeWindowHook as well as to those already
    // open.
    if (schemeWindowHook_) schemeWindowHook_(form);
    QMdiSubWindow* sub = mdi_->addSubWindow(form);
    // Sub-windows are deleted explicitly in syncSchemeWindows and closeSchemeWindows, and a
    // run-mode close only hides them.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWindowTitle(scheme.name);
    // Large enough for the whole scheme where the screen allows; scroll bars otherwise.
    const QSize content = form->contentSize();
    // Adds margins and bounds each side. Example: content 300x200 gives 480x320 (both raised to
    // the minimum), and content 2000x900 gives 1600x956.
    sub->resize(qBound(480, content.width() + 32, 1600), qBound(320, content.height() + 56, 1000));
    sub->show();
    // Called after show(), when the viewport's size is known.
    keepInside(sub, mdi_->viewport()->size());
    // Appended last, so newScheme can activate windows_.back().
    windows_.emplace_back(&scheme, sub);
    return form;
}

void TMain::connectControl(TForm1* form) {
    // Clicks and presses are the operator's only in run mode; values set by
    // hand on sliders and dials count in either mode.
    connect(form, &TForm1::objectClicked, this, [this, form](SchemeObject* o) {
        if (o && ws_.isRunMode() && control_) control_->objectClicked(&form->scheme(), *o);
    });
    connect(form, &TForm1::objectPressed, this, [this, form](SchemeObject* o, Qt::MouseButton b) {
        if (!o || !ws_.isRunMode() || !control_) return;
        // A right press on an object that has a variable and is not a set-point opens the history
        // menu. Every other press goes to objectPressed with a flag for the left button.
        if (b == Qt::RightButton && !o->namePerem().isEmpty() && !o->isUstavka()) {
            // The object menu of run mode: the archive of the object's value.
            QMenu menu(this);
            QAction* history = menu.addAction(QStringLiteral("История изменения"));
            // Enabled only when an archive view service exists; otherwise the tool tip says why.
            history->setEnabled(ws_.services().archiveViews != nullptr);
            if (!history->isEnabled())
                history->setToolTip(QStringLiteral("Недоступно: в программе нет архива значений переменных"));
            menu.setToolTipsVisible(true);
            const QString variable = o->namePerem();
            // Reports when showHistory finds nothing; a menu closed without a choice does nothing.
            if (menu.exec(QCursor::pos()) == history && !control_->showHistory(variable))
                statusBar()->showMessage(QStringLiteral("Нет архива переменной ") + variable +
                                             QStringLiteral(" за сегодня"),
                                         5000);
            return;
        }
        control_->objectPressed(&form->scheme(), *o, b == Qt::LeftButton);
    });
    connect(form, &TForm1::objectValueChanged, this, [this, form](SchemeObject* o) {
        if (o && control_) control_->valueChanged(&form->scheme(), *o);
    });
    connect(form, &TForm1::canvasPressed, this, [this, form](const QPoint& at, Qt::MouseButton b) {
        if (!ws_.isRunMode() || b != Qt::LeftButton || !control_) return;
        // elementAt returns a 1-based index with 0 meaning none, while the control takes it
        // 0-based.
        if (const int e = form->elementAt(at)) control_->elementPressed(form->scheme(), e - 1);
    });
}

void TMain::setSchemeWindowHook(std::function<void(TForm1*)> hook) {
    // Setting a hook applies it to every open window at once; an empty hook only stops new windows
    // from getting one.
    schemeWindowHook_ = std::move(hook);
    if (schemeWindowHook_)
        for (TForm1* f : schemeWindows())
            schemeWindowHook_(f);
}

void TMain::closeSchemeWindows() {
    // The selection points into schemes whose windows are going.
    selectedScheme_ = nullptr;
    selectedObject_ = nullptr;
    for (auto& [scheme, sub] : windows_) {
        mdi_->removeSubWindow(sub);
        delete sub; // the form with it, before its scheme goes
    }
    // The windows are gone, but the project's scheme set is untouched.
    windows_.clear();
}

void TMain::syncSchemeWindows() {
    SchemeSet& set = ws_.project().openSchemes;
    // Removal runs first, so formFor in the second loop sees only windows whose schemes are still
    // in the set.
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (set.indexOf(it->first) < 0) {
            if (selectedScheme_ == it->first) selectedScheme_ = nullptr, selectedObject_ = nullptr;
            mdi_->removeSubWindow(it->second);
            delete it->second;
            it = windows_.erase(it);
        } else {
            ++it;
        }
    }
    // Each scheme without a window gets one, in set order.
    for (int i = 0; i < set.count(); ++i)
        if (!formFor(&set.scheme(i))) addSchemeWindow(set.scheme(i));
}

TForm1* TMain::newScheme() {
    // No new schemes in run mode; the caller gets null.
    if (ws_.isRunMode()) return nullptr;
    auto scheme = std::make_unique<Scheme>();
    // The counter is never reset. The first scheme gets createdName(1), which openSchemeFile looks
    // for when deciding whether to reuse the start window.
    scheme->name = Scheme::createdName(++g_schemesCreated);
    Scheme& s = addProjectScheme(ws_.project(), std::move(scheme));
    TForm1* form = addSchemeWindow(s);
    mdi_->setActiveSubWindow(windows_.back().second);
    return form;
}

// ------------------------------------------------------------------ scheme files

namespace {
// Filters for the save dialogs: documentType 1 uses the web-form filter, anything else the scheme
// filter.
const char* kSchemeFilter = "Файлы схем  *.shm (*.shm)";
const char* kWebFormFilter = "Файлы форм для WEB  *.frm (*.frm)";
const char* kOpenSchemeFilter = "Схемы (*.shm)";
} // namespace

// Refused in run mode, before any file is chosen.
void TMain::openSchemeDialog() {
    if (ws_.isRunMode()) {
        message(QStringLiteral("Схему можно открыть только в режиме редактирования"));
        return;
    }
    const QString path =
        chooseSchemeFile(QStringLiteral("Открыть схему"), QString::fromUtf8(kOpenSchemeFilter), false);
    if (!path.isEmpty()) openSchemeFile(path);
}

bool TMain::openSchemeFile(const QString& path) {
    if (ws_.isRunMode()) {
        message(QStringLiteral("Схему можно открыть только в режиме редактирования"));
        return false;
    }
    // Read apart first: a file that fails leaves every open scheme as it was.
    auto loaded = std::make_unique<Scheme>();
    const SchemeFileResult r = readSchemeFile(*loaded, path);
    if (!r.ok) {
        prompts().error(r.error);
        return false;
    }
    // The first scheme opened goes into the start window while nobody has touched it.
    TForm1* form = nullptr;
    // Reuse of the start window is considered only for the first scheme opened by this window.
    if (!schemeOpened_) {
        TForm1* active = activeScheme();
        const Scheme* s = active ? &active->scheme() : nullptr;
        // The start window is reused only while it is wholly untouched: default first name,
        // unmodified, never saved, and no objects, elements, lines or background.
        if (s && s->name == Scheme::createdName(1) && !s->modified && s->fileName.isEmpty() &&
            s->objects().empty() && s->elements.empty() && s->lines.empty() && !s->hasBackground)
            form = active;
    }
    // Set even when the start window was not reused, so later opens always add a new window.
    schemeOpened_ = true;
    if (form) {
        Scheme& target = form->scheme();
        // The reused scheme is reset and read again from the file, so the copy read above is not
        // used in this branch.
        target = Scheme();
        const SchemeFileResult again = readSchemeFile(target, path);
        if (!again.ok) {
            message(again.error);
            return false;
        }
        // The form rebuilds its widgets for the newly read objects.
        form->rebuildObjects();
    } else {
        Scheme& s = addProjectScheme(ws_.project(), std::move(loaded));
        form = addSchemeWindow(s);
        form->parentWidget()->setWindowTitle(QFileInfo(path).fileName());
    }
    Scheme& scheme = form->scheme();
    // project.schemes runs parallel to openSchemes by index, so the file name is stored at the
    // scheme's position when that index exists.
    const int i = ws_.project().openSchemes.indexOf(&scheme);
    if (i >= 0 && i < ws_.project().schemes.size())
        ws_.project().schemes[i] = bareSchemeFileName(scheme.fileName);
    form->updateCaption();
    if (QWidget* sub = form->parentWidget()) sub->setWindowTitle(scheme.name);
    form->redraw();
    // The opened scheme's window becomes the active one.
    for (auto& [s, sub] : windows_)
        if (s == &scheme) mdi_->setActiveSubWindow(sub);
    // Warnings do not stop the open; they are listed after the scheme is shown.
    if (!r.warnings.isEmpty())
        message(QStringLiteral("Схема открыта с ошибками:\n") + r.warnings.join(QLatin1Char('\n')));
    return true;
}

bool TMain::writeScheme(TForm1* form, const QString& path) {
    if (!form) return false;
    Scheme& scheme = form->scheme();
    // The names are saved first because writeSchemeFile may change them before it fails.
    const QString fileName = scheme.fileName, folder = scheme.folder, bare = scheme.bareFileName;
    const SchemeFileResult r = writeSchemeFile(scheme, path);
    if (!r.ok) {
        // The scheme keeps the name it was last saved under.
        scheme.fileName = fileName;
        scheme.folder = folder;
        scheme.bareFileName = bare;
        prompts().error(r.detail.isEmpty() ? r.error : r.error + QStringLiteral("\n") + r.detail);
        return false;
    }
    form->updateCaption();
    // The project's scheme list names the file the scheme is now in.
    const int i = ws_.project().openSchemes.indexOf(&scheme);
    // Same parallel index as in openSchemeFile.
    if (i >= 0 && i < ws_.project().schemes.size())
        ws_.project().schemes[i] = bareSchemeFileName(scheme.fileName);
    statusBar()->showMessage(QStringLiteral("Схема сохранена: ") + scheme.fileName, 5000);
    return true;
}

bool TMain::saveScheme(TForm1* form) {
    if (!form) return false;
    Scheme& scheme = form->scheme();
    // A scheme with a file name is written back there without a dialog. Only an unsaved scheme
    // asks for a path, with the web-form title and filter when documentType is 1.
    if (!scheme.fileName.isEmpty()) return writeScheme(form, scheme.fileName);
    const bool web = scheme.documentType == 1;
    const QString path = chooseSchemeFile(web ? QStringLiteral("Сохранение формы для WEB frm")
                                              : QStringLiteral("Сохранение схемы"),
                                          QString::fromUtf8(web ? kWebFormFilter : kSchemeFilter), true);
    if (path.isEmpty()) return false;
    return writeScheme(form, path);
}

bool TMain::saveSchemeAs(TForm1* form) {
    if (!form) return false;
    const QString path =
        chooseSchemeFile(QStringLiteral("Сохранение схемы"), QString::fromUtf8(kSchemeFilter), true);
    if (path.isEmpty()) return false;
    // Written as a scheme; a failed write leaves the document as it was.
    Scheme& scheme = form->scheme();
    // Save As always writes a plain scheme: documentType is set to 0, and the old type comes back
    // only when the write fails.
    const int type = scheme.documentType;
    scheme.documentType = 0;
    if (writeScheme(form, path)) return true;
    scheme.documentType = type;
    return false;
}

bool TMain::confirmSchemeClose(TForm1* form) {
    // An unmodified scheme or a null form closes without a question.
    if (!form || !form->scheme().modified) return true;
    const Answer a = prompts().ask(QStringLiteral("Соханить измененения в файле ") + form->scheme().name +
                                       QStringLiteral(" ?"),
                                   Buttons::YesNoCancel);
    if (a == Answer::Yes) return saveScheme(form); // a failed or cancelled save keeps it open
    // No allows the close, while Cancel or any other answer stops it.
    return a == Answer::No;
}

bool TMain::confirmSchemesClose() {
    // Stops at the first refusal; schemes asked before it may already have been saved.
    for (TForm1* f : schemeWindows())
        if (!confirmSchemeClose(f)) return false;
    return true;
}

bool TMain::schemeWindowClosing(TForm1* form) {
    // In run mode a scheme window only hides; the scheme stays open. The
    // sub-window is hidden rather than closed, so the form inside stays shown
    // and the window comes back whole when it is brought up again.
    if (ws_.isRunMode()) {
        if (QWidget* sub = form->parentWidget()) sub->hide();
        return false;
    }
    if (!confirmSchemeClose(form)) return false;
    // The window goes once its close is over (its own sub-window, should the
    // schemes have been replaced meanwhile).
    Scheme* scheme = &form->scheme();
    const QPointer<QWidget> sub(form->parentWidget());
    // Deferred so the form is not removed during its own close handling. The QPointer covers a
    // sub-window deleted meanwhile, and removeSchemeWindow checks the pair again.
    QTimer::singleShot(0, this, [this, scheme, sub] {
        if (sub) removeSchemeWindow(scheme, sub);
    });
    return true;
}

void TMain::removeSchemeWindow(Scheme* scheme, QWidget* sub) {
    // Only a pair still in windows_ is removed. The scheme leaves the project first, then the sync
    // deletes the window.
    for (const auto& [s, w] : windows_)
        if (s == scheme && w == sub) {
            removeProjectScheme(ws_.project(), scheme);
            syncSchemeWindows();
            return;
        }
}

void TMain::setSchemesRunMode(bool run) {
    CreationTool::instance().setRunMode(run);
    // Entering run mode disarms any pending label tool.
    if (run) labelTool_ = 0;
    for (TForm1* f : schemeWindows())
        f->setRunMode(run);
}

void TMain::objectCreated(TForm1* form, SchemeObject* object, int kind) {
    if (!form || !object) return;
    Scheme& scheme = form->scheme();
    // The caption is set only when input returns text that is not empty; Cancel or empty text
    // leaves the default caption.
    if (kind == 135) {
        const auto text =
            prompts().input(QStringLiteral("Введите текст"), QStringLiteral("Введите текст"), QString());
        if (text && !text->isEmpty()) {
            object->setCaption(*text);
            form->objectChanged(object);
        }
    } else if (kind == 134 || kind == 155) {
        // A file that cannot be opened is sniffed as empty bytes. When no format is found the
        // object keeps its picture and a message names the file.
        const QString path = choosePictureFile ? choosePictureFile() : QString();
        if (!path.isEmpty()) {
            QFile f(path);
            QByteArray bytes;
            if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
            const PictureFormat format = sniffPictureFile(bytes);
            if (format == PictureFormat::None) {
                message(QStringLiteral("Не удалось открыть рисунок ") + path);
            } else {
                object->setPictureFile(u"Picture", bytes, format);
                form->objectChanged(object);
            }
        }
    }
    // Binding may ask questions through prompts(). The object is refreshed whatever the result.
    if (bindsOnCreation(kind)) {
        const BindResult r = bindObjectToVariable(*object, scheme, ws_.vars(), ws_.project().openSchemes,
                                                  bindingQuestions(prompts()), RandomSource::instance());
        form->objectChanged(object);
        // A positive result is the index of the variable to open in the editor.
        if (r.variable > 0) openVariableEditor(r.variable);
    }
    if (kind == 132 || kind == 136) {
        // The two pictures start as the lamp or the switch pictures.
        object->setPicture(u"PicOn", kind == 132 ? lampPicture(true) : switchPicture(true));
        object->setPicture(u"PicOFF", kind == 132 ? lampPicture(false) : switchPicture(false));
        form->objectChanged(object);
    }
    // The new object becomes the selection, so the bind menu applies to it next.
    selectedScheme_ = &scheme;
    selectedObject_ = object;
}

void TMain::Output::playSounds(const QStringList& sounds) {
    // Level sounds give way to a sound already playing (an alarm's, say).
    SoundPlayer* player = w_.ws_.services().sound;
    // Nothing plays without a sound player, while another sound plays, or with fewer than two
    // entries; only the entry at index 1 is used.
    if (!player || player->isPlaying() || sounds.size() < 2) return;
    const QString path = findSoundFile(sounds[1], w_.ws_.settings().programFolder);
    if (!path.isEmpty()) player->play(path);
}

// Stops at the first window that has a widget for the object; an object with no widget anywhere is
// ignored.
void TMain::Output::objectChanged(SchemeObject& object) {
    // Few windows, each with a lookup by object: the change repaints in the same cycle.
    for (TForm1* f : w_.schemeWindows())
        if (f->widgetFor(&object)) {
            f->objectChanged(&object);
            return;
        }
}

} // namespace kordan::ui

namespace kordan::ui {

void TMain::installScriptHooks() {
    // The destructor clears these three interpreter callbacks and the slave view pointer.
    ScriptInterpreter& scripts = ws_.interpreter();
    scripts.gotoDialog = [this] { showGotoDialog(); };
    scripts.fullscreen = [this] { fullscreen(); };
    // Setting the box text fires textChanged, which redraws every scheme window.
    scripts.zoomChanged = [this](int percent) { zoomBox_->setText(QString::number(percent)); };
    ws_.services().slaveViews = &slaveViews_;
}

void TMain::fullscreen() {
    // Each action is hidden as well as the bar itself. The main window and every sub-window become
    // frameless and maximised.
    for (QAction* a : menuBar()->actions())
        a->setVisible(false);
    menuBar()->hide();
    statusBar()->hide();
    setWindowFlag(Qt::FramelessWindowHint, true);
    showMaximized();
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        w->setWindowFlag(Qt::FramelessWindowHint, true);
        w->showMaximized();
    }
}

void TMain::showTimerList() {
    TRedTimer dlg(ws_.scriptTimers(), prompts(), this);
    // The timer dialog gets the interpreter's name list afresh each time it asks.
    dlg.names = [this] { return ws_.interpreter().buildNameList(); };
    dlg.exec();
}

void TMain::editStartupScript() {
    QString& script = ws_.project().StartupScript;
    // An empty script is replaced by a quoted blank before editing. The replacement stays in the
    // project even if the edit is cancelled, since script refers to the project's field.
    if (script.isEmpty()) script = QStringLiteral("\" \"");
    const auto edited = TRedScriptTX::editCommaText(this, script, QStringLiteral("События при запуске"),
                                                    ws_.interpreter().buildNameList());
    // Only a confirmed edit replaces the script.
    if (edited) script = *edited;
}

} // namespace kordan::ui
