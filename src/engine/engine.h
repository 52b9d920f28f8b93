#pragma once
// The workstation engine: it owns the project, the evaluator and its script
// context, the slave images, the run-state flags and the timers of the main
// window, switches between edit and run mode, and moves values: the processing
// cycle, the change handling of a variable, writes by name and deliveries from
// the acquisition sources. Everything here runs on the main thread.
//
// The engine builds no subsystem. Each one (the script interpreter and its
// timers included) is built above it and registers itself in services(); the
// engine calls it only through those interfaces.
#include "engine/operatoraccess.h"
#include "engine/prompts.h"
#include "engine/runmode.h"
#include "engine/services.h"
#include "engine/slaveimages.h"
#include "model/formulas/evaluator.h"
#include "model/objectgroups.h"
#include "model/project.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kordan {

// Variables whose changes wait to be sent over the DMZ link, oldest first.
class DmzChangeQueue {
public:
    static constexpr int kLimit = 10000; // a change is queued while at most this many wait

    // A change: queued unless the index already waits or the queue is full.
    void appendChange(int index);
    // A full refresh appends whatever is queued already.
    void appendAlways(int index);
    int takeFirst(); // 0 when empty
    int size() const { return static_cast<int>(q_.size()); }
    bool contains(int index) const;
    void clear();

private:
    std::deque<int> q_;
    std::vector<uint16_t> counts_; // per index: how often it waits
};

// Settings of the project and of the machine that the engine acts on. The
// project reader and the settings dialog fill them.
struct EngineSettings {
    QString programFolder;          // load.ini, ini-file variables, archives
    bool databaseArchiving = false; // "Создавать временные файлы для базы данных"
    int archiveIntervalMs = 10000; // DataToFil
    int excelIntervalMs = 0;       // DataToEXCEL; 0: not recorded
    bool hideToTrayOnRun = false;  // "Сворачивать в трей при запуске"
    QString editPasswordHash;      // empty: leaving run mode asks nothing
};

class Engine : public QObject {
    Q_OBJECT
public:
    // How deep a change may set off further changes (a script writing its own
    // variable, two scripts writing each other) before the chain is cut.
    static constexpr int kMaxChangeDepth = 16;
    static constexpr double kNoNumber = -123456;

    explicit Engine(QObject* parent = nullptr);
    ~Engine() override;

    Project& project() { return project_; }
    VariableTable& vars() { return project_.vars; }
    Evaluator& evaluator() { return eval_; }
    ScriptContext& scriptContext() { return ctx_; }
    SlaveImages& slaveImages() { return images_; }
    DmzChangeQueue& dmzQueue() { return dmzQueue_; }
    Services& services() { return services_; }
    RunModeSequence& runSequence() { return sequence_; }
    EngineSettings& settings() { return settings_; }
    ObjectGroups& objectGroups() { return groups_; }

    // Questions go to prompts; the default declines everything (headless).
    void setPrompts(Prompts* p);
    Prompts& prompts() { return *prompts_; }

    // One line per mode change, service start/stop and cut change chain.
    void setLog(std::function<void(const QString&)> log) { log_ = std::move(log); }
    void log(const QString& line) const;

    // Opens a project file (edit mode only). False and *error when it cannot;
    // *schemeProblems: the schemes that opened damaged or not at all.
    bool openProjectFile(const QString& path, QString* error = nullptr,
                         QStringList* schemeProblems = nullptr);

    // --- modes ---
    bool isRunMode() const { return Run_Mode != 0; }
    void startRunMode();
    // Asks the edit password when one is set; false when refused or not in run mode.
    bool returnToEditMode();
    // The close button: true when the program may end now.
    bool requestClose();
    bool CheckEditPassword(int retries);
    QString caption() const { return caption_; }

    // --- operators ---
    OperatorAccess& access() { return access_; }
    const QString& registeredOperator() const { return access_.registeredOperator(); }
    bool RegisterOperator() { return access_.RegisterOperator(project_.Users, *prompts_); }
    bool CheckControlAllowed(bool ask) { return access_.CheckControlAllowed(project_.Users, *prompts_, ask); }
    // "Установить пароль на редактирование": a non-empty answer sets the
    // edit password; an empty one clears it; Cancel keeps it. A password
    // with characters the project's code page cannot hold is refused.
    void askEditPassword();

    // --- navigation ---
    // Brings the scheme of that name to the front: the open schemes are
    // searched from the last opened back, as the window list shows them;
    // "Панель S не найдена." when none.
    bool GoToScheme(const QString& schemeName);
    // The scheme of a typed dispatcher name (last entry wins), else
    // "Нет схемы для диспетчерского наименования " + text.
    bool GoToDispatcherName(const QString& text);

    // The first tick of Timer2: opens the "Load" file and starts run mode when
    // "Avtozapusk" asks for it.
    void setAutorun(const QString& load, bool avtozapusk);
    // Called by the scheme layer to open a scheme file named by "Load".
    std::function<void(const QString& path)> openSchemeFile;
    // Asked before the autorun project replaces the open schemes; false keeps
    // them (and run mode is not started). Unset: they may go.
    std::function<bool()> mayReplaceProject;

    // --- value propagation ---
    void ProcessChange(const QString& name, int index, QString newText, QString oldText, QString script);
    // Told of every change that passes the unchanged-value test (for tracing).
    std::function<void(int index, const QString& name, const QString& newText)> onChange;
    void WriteValue(const QString& name, const QString& text);
    // A value the serial poller stored in `Value`: its conversion, then, when
    // the text changed, the bound objects, the slave images (register
    // formats 0 to 5) and the script. Polled values do not reach the DMZ
    // queue, the IEC 104 station, format 6, the journals or the history.
    void ApplyPolledValue(int index);
    void MainCycle();
    void DeliverSourceValue(int index, const QString& name, const QString& text);
    // A DDE client item changed; its tag is the variable index. Tags of 1000
    // and above belong to drawn elements and leave the variables alone.
    void DeliverDdeValue(int tag, const QString& text);
    // Kind-20 write of a value into its ini file.
    void iniWrite(const QString& name, const QString& text);
    // Simple Modbus write of a variable (kind 11 or Out_Kind 11).
    void simpleModbusWrite(int index, const QString& text, bool fromCycle);
    void mainTimerTick();
    void secondTick();

    // --- run-state flags ---
    int Run_Mode = 0;
    bool autorun = false;
    bool startupFlag = true;
    bool cycleGuard = true;
    bool closing = false;
    bool csvArchivingAllowed = false;
    bool anyPeriodicArchive = false;
    bool passwordCancelled = false;
    QDateTime runStartTime;

    // --- timers of the main window ---
    QTimer Timer1;           // processing cycle
    QTimer Timer2;           // once a second, always
    QTimer ReadOPC_WD;       // OPC watchdog
    QTimer DataToFil;        // archive to file
    QTimer DataToEXCEL;      // Excel recording
    QTimer Timer_ModBus_TCP; // Modbus TCP slave
    QTimer Timer_demil_zone; // DMZ link
    QTimer TimerShow;        // applies received IEC 104 commands
    QTimer TimerCommand;     // IEC 104 server processing

    // Truncates the digits after the decimal point to two, keeping an exponent.
    static void cutDecimals(QString& text);
    static bool isValidText(const QString& text);

signals:
    void runModeChanged(bool on);
    void hideToTrayRequested();
    // Around opening a project (also the autorun one): the open schemes are
    // replaced in between, so views of them let go before and rebuild after.
    void projectAboutToOpen();
    void projectOpened(bool ok);
    // A scheme is to be brought to the front (go-to by name).
    void schemeRaiseRequested(kordan::Scheme* scheme);

private:
    void setupSequence();
    void readIniVariables();
    void prepareFormulas();
    void setContext(int index, const QString& oldText, const QString& newText);
    QString iniPath(const Tx2& v) const;
    void convert(Tx2& v, QString& newText);
    void updateSlaveImages(Tx2& v, int index, const QString& newText);
    void sendDiscreteToIec(Tx2& v, int index, int b, int q);
    IecSignal* signalOf(Tx2& v);

    Project project_;
    ScriptContext ctx_;
    Evaluator eval_;
    SlaveImages images_;
    DmzChangeQueue dmzQueue_;
    Services services_;
    RunModeSequence sequence_;
    EngineSettings settings_;
    ObjectGroups groups_;
    OperatorAccess access_;
    std::unique_ptr<HeadlessPrompts> headless_;
    Prompts* prompts_ = nullptr;
    std::function<void(const QString&)> log_;
    QString caption_;
    int changeDepth_ = 0;
    bool firstSecondTick_ = true;
    qint64 dmzRefreshMinute_ = -1; // the minute since run start of the last DMZ full refresh
    QString autorunLoad_;
    bool autorunStart_ = false;
};

// The switching that the value change now being handled stands for:
// "Включение" or "Отключение" of variable `index`, named by its description
// (or its name); none when the new value is no switch state or the old one
// was unknown.
struct SwitchingChange {
    QString action;
    int index = 0;
    QString name;
};
std::optional<SwitchingChange> currentSwitching(Engine& ws);

} // namespace kordan
