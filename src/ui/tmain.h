#pragma once
// The main window: an MDI frame over the workstation engine. It shows the
// mode (menus, caption, status bar), opens the dialogs on the engine's data
// and hands every question of the engine to the desktop's prompts.
#include "engine/services.h"
#include "schemes/display.h"
#include "ui/qtprompts.h"

#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace kordan {
class Scheme;
class SchemeControl;
class SchemeObject;
class Workstation;
} // namespace kordan

namespace kordan::ui {

class TForm1;
class TRedTxtDlg;
class TReshetka;
class TSearch_perem;
class TSpisok_arrays;
class Tnabor_naimen;
class TDlg_perehod;
class TOPCForm;
class Tiec104_vvod;
class TFormAlarm;

class TMain : public QMainWindow {
    Q_OBJECT
public:
    // programFolder: where load.ini and the user manual are.
    TMain(Workstation& ws, QString programFolder, QWidget* parent = nullptr);
    ~TMain() override;

    Workstation& workstation() { return ws_; }
    QMdiArea* mdiArea() const { return mdi_; }
    // The prompts in use: the desktop's own unless replaced (tests script them).
    Prompts& prompts();
    void setPrompts(Prompts* p);

    // The two main menus; the one of the current mode is in the menu bar.
    QMenu* MainMenuNew = nullptr;
    QMenu* MenuProcess = nullptr;
    QMenu* PopupMenu1 = nullptr; // tray menu
    // A menu item by its object name (e.g. "N_Pusk"), nullptr when none.
    QAction* item(const QString& objectName) const;
    // Texts of the status bar panels 1..5.
    QString panelText(int panel) const;

    // --- actions (the menus call these) ---
    void startRun();
    void returnToEdit();
    bool openProjectFile(const QString& path);
    void openProjectDialog();
    bool saveProject();
    bool saveProjectAs();
    bool saveProjectTo(const QString& path);
    void importVariables(bool replace);
    bool importVariablesFrom(const QString& file, bool replace);
    void exportVariables();
    void showVariableList();
    void showBindDialog();
    void showArrayList();
    void showSettings();
    void setEditPassword();
    void registerOperator();
    void resetRegistration();
    // "Переход в окно набором наименования": edits the navigation table.
    void showNavigationEditor();
    // "Перейти в окно" (F9): a dispatcher name brings its scheme to the front.
    void showGotoDialog();
    // "Список таймеров" and "События при запуске".
    void showTimerList();
    void editStartupScript();
    // The script command "Fullscreen": no menus, no status bar, every window maximised without border.
    void fullscreen();
    // "Подстановка значений МЭК 60870-5-104, ModBus Slave": the substitution window.
    Tiec104_vvod* showSubstitution();
    void raiseScheme(Scheme* scheme);
    // "Список алармов": the alarm definitions of the project.
    void showAlarmList();
    // "Окно алармов", "Показать окно алармов"; nullptr without an alarm engine.
    TFormAlarm* showAlarmWindow();
    TFormAlarm* alarmWindow() const { return alarmWindow_; }
    void openVariableEditor(int index);
    void openHelp();
    void hideToTray();
    void restoreFromTray();
    void updateStatusBar();
    bool isHiddenInTray() const { return hiddenInTray_; }

    // --- scheme windows: one TForm1 per open scheme of the project ---
    QList<TForm1*> schemeWindows() const;
    TForm1* activeScheme() const;
    TForm1* formFor(const Scheme* scheme) const;
    // "Создать...": a new empty scheme "Панель N" of the project, shown at once.
    TForm1* newScheme();
    // Brings the windows in line with the project's open schemes: windows of
    // schemes that are gone close, schemes without a window get one.
    void syncSchemeWindows();
    // The zoom box (hint "Масштаб"), hidden; every scheme reads it at each redraw.
    QLineEdit* zoomBox() const { return zoomBox_; }
    // The view of the run-time display: changed models repaint their widgets.
    DisplayOutput* displayOutput() { return &output_; }
    // The operator's control of the schemes: the windows report, it decides.
    SchemeControl& control() { return *control_; }
    // A new object's follow-up by kind: binding, text, pictures.
    void objectCreated(TForm1* form, SchemeObject* object, int kind);
    // Called for every scheme window, now and as they open (the desktop gives
    // each its editor here).
    void setSchemeWindowHook(std::function<void(TForm1*)> hook);
    // Picture files for the picture kinds; a file dialog unless replaced (tests).
    std::function<QString()> choosePictureFile;

    // --- scheme files ---
    // "Открыть схему" (edit mode only): asks for a ".shm" file and opens it.
    void openSchemeDialog();
    bool openSchemeFile(const QString& path);
    // "Сохранить схему": under its file name, or through the save dialog of its type.
    bool saveScheme(TForm1* form);
    // "Сохранить как...": the scheme save dialog, then written as a scheme.
    bool saveSchemeAs(TForm1* form);
    // Writes under path (the extension of its type appended); a failure is reported.
    bool writeScheme(TForm1* form, const QString& path);
    // For a modified scheme: "save changes?" Yes saves, No drops, Cancel keeps
    // it open. True when the scheme may close.
    bool confirmSchemeClose(TForm1* form);
    // The same for every open scheme before they are all replaced or closed;
    // false (everything kept) when one is cancelled.
    bool confirmSchemesClose();
    // File names for the scheme dialogs: title, filter (Qt form), save or open.
    // Empty: cancelled. A file dialog unless replaced (tests).
    std::function<QString(const QString& title, const QString& filter, bool save)> chooseSchemeFile;

    // --- hooks of the parts not built into this window ---
    // Names of the elements of the open schemes, last opened first.
    std::function<QStringList()> schemeElementNames;
    std::function<void(const QString&)> openSchemeElement;
    std::function<void(const QString&)> deleteSchemeElement;
    // Gives the object selected on the active scheme this variable name.
    std::function<void(const QString&)> bindSelectedObject;
    std::function<void()> redrawActiveScheme;
    // Opens a document with the desktop; replaced in tests.
    std::function<bool(const QUrl&)> openUrl;
    // Whether a notification-area icon can be shown (none on offscreen or bare X).
    bool trayAvailable;

    // The user manual opened by "Справка", in the program folder.
    static constexpr const char* kManualFile = "kordan_manual.pdf";

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void installScriptHooks();
    void buildMenus();
    void buildStatusBar();
    void buildTray();
    void showMenusFor(bool run);
    void setStatusColor(bool run);
    void fillWindowList(QMenu* menu);
    void attachToSequence();
    void showList(bool list);
    void message(const QString& text);
    TForm1* addSchemeWindow(Scheme& scheme);
    bool schemeWindowClosing(TForm1* form);
    void removeSchemeWindow(Scheme* scheme, QWidget* sub);
    void closeSchemeWindows();
    void setSchemesRunMode(bool run);
    void installSchemeHooks();
    SchemeObject* selectedObject() const;
    void showModbusWindow(bool modal);

    class Output : public DisplayOutput {
    public:
        explicit Output(TMain& w) : w_(w) {}
        void objectChanged(SchemeObject& object) override;
        void playSounds(const QStringList& sounds) override;

    private:
        TMain& w_;
    };

    Workstation& ws_;
    QString programFolder_;
    QString savePath_; // project path for saving; empty: ask
    QtPrompts qtPrompts_;
    Prompts* prompts_ = nullptr;
    QMdiArea* mdi_;
    QMenu* windowsMenu_ = nullptr;    // "Окна" (edit mode)
    QMenu* gotoSchemeMenu_ = nullptr; // "Перейти на схему" (run mode)
    QLabel* panels_[5] = {};
    QTimer* clock_;
    QSystemTrayIcon* tray_ = nullptr;
    bool hiddenInTray_ = false;
    TRedTxtDlg* editor_ = nullptr;
    TSearch_perem* list_ = nullptr;
    TSpisok_arrays* arrays_ = nullptr;
    Tnabor_naimen* navigationEditor_ = nullptr;
    TDlg_perehod* gotoDialog_ = nullptr;
    TOPCForm* modbusView_ = nullptr; // the non-modal Modbus window of run mode
    Tiec104_vvod* substitution_ = nullptr;
    TFormAlarm* alarmWindow_ = nullptr;
    QLineEdit* zoomBox_ = nullptr;
    Output output_{*this};
    std::unique_ptr<SchemeControl> control_;
    void connectControl(TForm1* form);
    // Scripts open the value-substitution window of the slave protocols here.
    class Views : public SlaveViews {
    public:
        explicit Views(TMain& w) : w_(w) {}
        void showSubstitution() override { w_.showSubstitution(); }

    private:
        TMain& w_;
    };
    Views slaveViews_{*this};
    std::vector<std::pair<Scheme*, QMdiSubWindow*>> windows_; // in the order opened
    // The object last pressed in edit mode ("Связать с переменой" binds it).
    std::function<void(TForm1*)> schemeWindowHook_;
    int labelTool_ = 0;         // pending "Переменную" tool, 0 none
    bool schemeOpened_ = false; // a scheme file was opened since start
    Scheme* selectedScheme_ = nullptr;
    SchemeObject* selectedObject_ = nullptr;
};

} // namespace kordan::ui
