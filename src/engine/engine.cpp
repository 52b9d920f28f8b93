/*
 * Holds the project and its variable table, and switches between edit and run mode through a
 * sequence of start and stop steps. Values arrive through WriteValue, DeliverSourceValue,
 * DeliverDdeValue, ApplyPolledValue and the timed MainCycle. Each compares a variable's Value with
 * the old text stored for it. ProcessChange then converts the value and feeds the display, slave
 * images, IEC signals, DMZ queue, archives and scripts, each only when its service is set.
 * WriteValue, the two deliver methods and MainCycle then store the new old text, so a change is
 * handled once. Nesting through scripts is counted and cut at kMaxChangeDepth.
 */
#include "engine/engine.h"

#include "common/clock.h"
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/numbers.h"
#include "common/textfile.h"
#include "model/projectfile.h"
#include "model/unservedsources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace kordan {

// ---------------------------------------------------------------- DMZ queue

void DmzChangeQueue::appendChange(int index) {
    // Changes are dropped once the queue holds more than kLimit entries, and an index already
    // waiting is not queued twice. counts_ lets contains answer without scanning the queue.
    if (size() > kLimit || contains(index)) return;
    appendAlways(index);
}

void DmzChangeQueue::appendAlways(int index) {
    // Indices of 0 or below are ignored, but duplicates are allowed here. counts_ grows on demand:
    // index 40 with ten counters grows it to 41.
    if (index <= 0) return;
    if (counts_.size() <= size_t(index)) counts_.resize(size_t(index) + 1, 0);
    q_.push_back(index);
    ++counts_[size_t(index)];
}

int DmzChangeQueue::takeFirst() {
    if (q_.empty()) return 0;
    const int i = q_.front();
    q_.pop_front();
    --counts_[size_t(i)];
    return i;
}

bool DmzChangeQueue::contains(int index) const {
    return index > 0 && size_t(index) < counts_.size() && counts_[size_t(index)] > 0;
}

void DmzChangeQueue::clear() {
    q_.clear();
    counts_.clear();
}

// ---------------------------------------------------------------- helpers

namespace {

// Keeps a counter of nested change handling for the life of one call.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    // The decrement runs on every way out of the call, including early returns and exceptions.
    ~DepthGuard() { --depth; }
};

bool isTrueText(const QString& t) {
    return t == u"True";
}
bool isFalseText(const QString& t) {
    return t == u"False";
}

} // namespace

bool Engine::isValidText(const QString& text) {
    return !text.isEmpty() && text != u"???" && text != u"??";
}

void Engine::cutDecimals(QString& text) {
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0) return;
    // The digits are cut, not rounded. An exponent stays: "1.2345E-7" keeps
    // its meaning as "1.23E-7" instead of becoming the non-number "1.23".
    qsizetype exp = text.indexOf(u'E', dot + 1);
    if (exp < 0) exp = text.indexOf(u'e', dot + 1);
    const qsizetype fracEnd = exp < 0 ? text.size() : exp;
    // "3.14159" keeps "3.14", and "2.5" has one digit so it stays. "1.2345E-7" loses "45" before
    // the exponent.
    if (fracEnd - (dot + 1) >= 2) text.remove(dot + 3, fracEnd - (dot + 3));
}

// ---------------------------------------------------------------- setup

Engine::Engine(QObject* parent)
    : QObject(parent), eval_(project_.vars, ctx_), headless_(std::make_unique<HeadlessPrompts>()) {
    // Until setPrompts is called, every question goes to the headless prompts and is declined.
    prompts_ = headless_.get();
    caption_ = QStringLiteral(" Редактирование процесса");
    runStartTime = Clock::instance().now();
    // 2000 ms is the processing interval used whenever the project sets 500 ms or less.
    Timer1.setInterval(2000);
    Timer2.setInterval(1000);
    ReadOPC_WD.setInterval(1000);
    DataToFil.setInterval(10000);
    Timer_ModBus_TCP.setInterval(50);
    Timer_demil_zone.setInterval(1000);
    TimerShow.setInterval(200);
    TimerCommand.setInterval(70);
    connect(&Timer1, &QTimer::timeout, this, &Engine::mainTimerTick);
    connect(&Timer2, &QTimer::timeout, this, &Engine::secondTick);
    access_.setLog([this](const QString& line) { log(line); });
    setupSequence();
}

Engine::~Engine() = default;

void Engine::setPrompts(Prompts* p) {
    prompts_ = p ? p : headless_.get();
}

void Engine::log(const QString& line) const {
    if (log_) log_(line);
}

bool Engine::openProjectFile(const QString& path, QString* error, QStringList* schemeProblems) {
    if (isRunMode()) {
        if (error) *error = QStringLiteral("project cannot be opened in run mode");
        return false;
    }
    emit projectAboutToOpen();
    const ProjectReadReport r = openProject(project_, path);
    if (services_.scriptTimers) services_.scriptTimers->rebuild(); // the stored timers, disabled
    if (!r.opened) {
        if (error) *error = r.error.isEmpty() ? QStringLiteral("cannot read ") + path : r.error;
        emit projectOpened(false);
        return false;
    }
    if (r.stoppedEarly)
        log(QStringLiteral("project read stopped at line %1 (%2)").arg(r.stopLine).arg(r.stopSection));
    for (const QString& problem : r.schemeProblems)
        log(QStringLiteral("scheme: ") + problem);
    if (schemeProblems) *schemeProblems = r.schemeProblems;
    emit projectOpened(true);
    return true;
}

// Binds each named start and stop step to this engine's own action; sequence_ runs them on
// runStart and runStop.
void Engine::setupSequence() {
    auto& s = sequence_;
    s.setOwn(StartStep::ClearBlocks, [this] {
        for (int i = 1; i <= vars().PeremCount(); ++i) {
            vars().perem(i).Block_Value = 0;
            vars().perem(i).Block_Quality = 0;
        }
    });
    s.setOwn(StartStep::PrepareRunState, [this] {
        // No CSV archiving happens until the MarkRunStart step allows it again.
        csvArchivingAllowed = false;
        startupFlag = true;
    });
    s.setOwn(StartStep::StartOpcWatchdog, [this] { ReadOPC_WD.start(1000); });
    s.setOwn(StartStep::ReadIniVariables, [this] { readIniVariables(); });
    s.setOwn(StartStep::ContentCountsAndPoller, [this] {
        if (services_.poller) {
            // A write left pending from an earlier run is dropped, not sent.
            services_.poller->coilMailbox().pending = false;
            services_.poller->registerMailbox().pending = false;
        }
    });
    s.setOwn(StartStep::StartExcelTimer, [this] {
        // An interval of 0 would fire without pause; such a project records nothing.
        if (project_.ExcelInterval > 0) DataToEXCEL.start(project_.ExcelInterval);
    });
    s.setOwn(StartStep::SetRunMode, [this] {
        Run_Mode = 1;
        caption_ = QStringLiteral(" Процесс");
        emit runModeChanged(true);
    });
    s.setOwn(StartStep::TrendsAndScriptTimers, [this] {
        if (services_.scriptTimers) services_.scriptTimers->enableAll();
    });
    s.setOwn(StartStep::StartupScript, [this] {
        if (services_.scripts)
            services_.scripts->runScriptFrom(QStringLiteral("start-up script"), project_.StartupScript, QString());
    });
    s.setOwn(StartStep::SchemesToRun, [this] {
        // Their values never come here: say so once a run instead of leaving
        // them silently without a value.
        for (const QString& line : ddeSources(project_))
            log(QStringLiteral("not served on this platform (no DDE): ") + line);
    });
    s.setOwn(StartStep::PrepareFormulas, [this] { prepareFormulas(); });
    s.setOwn(StartStep::StartArchiveToFile, [this] {
        if (project_.Archive.Interval > 0) DataToFil.start(project_.Archive.Interval);
    });
    s.setOwn(StartStep::StartModbusSlave, [this] {
        // Signals of the last run may be gone; the station is looked up afresh.
        for (int i = 1; i <= vars().PeremCount(); ++i)
            vars().perem(i).Signal = nullptr;
    });
    s.setOwn(StartStep::MarkRunStart, [this] {
        runStartTime = Clock::instance().now();
        csvArchivingAllowed = true;
        // -1 matches no minute, so the DMZ step runs in the run's first minute once its second 2
        // is reached.
        dmzRefreshMinute_ = -1;
    });
    s.setOwn(StartStep::BuildGroups, [this] {
        groups_.build(vars());
        anyPeriodicArchive = false;
        for (int i = 1; i <= vars().PeremCount(); ++i)
            if (vars().perem(i).Arch_Interval == 1) anyPeriodicArchive = true;
    });
    s.setOwn(StartStep::StartProcessingTimer, [this] {
        // 500 ms or less keeps the previous interval (2000 ms at first).
        if (project_.ProcessingInterval > 500) Timer1.setInterval(project_.ProcessingInterval);
        Timer1.start();
        log(QStringLiteral("start processing cycle (%1 ms)").arg(Timer1.interval()));
    });

    s.setOwn(StartStep::HideToTray, [this] {
        if (project_.HideToTray) emit hideToTrayRequested();
    });

    s.setOwn(StopStep::MenusAndWatchdog, [this] { ReadOPC_WD.stop(); });
    s.setOwn(StopStep::StopTimers, [this] {
        DataToFil.stop();
        DataToEXCEL.stop();
        Timer1.stop();
        log(QStringLiteral("stop processing cycle"));
    });
    s.setOwn(StopStep::ClearRunMode, [this] {
        Run_Mode = 0;
        caption_ = QStringLiteral(" Редактирование процесса");
        emit runModeChanged(false);
    });
    s.setOwn(StopStep::SchemesToEdit, [this] {
        autorun = false;
        if (services_.scriptTimers) services_.scriptTimers->disableAll();
        for (int i = 1; i <= vars().PeremCount(); ++i)
            vars().perem(i).Bound_Controls.clear();
    });
    s.setOwn(StopStep::StopServers, [this] {
        Timer_ModBus_TCP.stop();
        Timer_demil_zone.stop();
        TimerShow.stop();
        TimerCommand.stop();
    });
}

QString Engine::iniPath(const Tx2& v) const {
    // The name is relative to the program folder; stored Windows separators are
    // mapped. A project that brings its ini file along (one beside the project,
    // none in the program folder) is served from there, as file variables are.
    QString name = v.AppName;
    name.replace(u'\\', u'/');
    const QString inProgram = QDir(settings_.programFolder).filePath(name);
    // Absolute names, and projects never saved to a file, always use the program folder. For
    // example, "cfg\a.ini" becomes "cfg/a.ini". It is taken from beside the project only when it
    // is missing in the program folder and present there.
    if (QFileInfo::exists(inProgram) || project_.fileName.isEmpty() || !QDir::isRelativePath(name))
        return inProgram;
    const QString besideProject = QFileInfo(project_.fileName).absoluteDir().filePath(name);
    return QFileInfo::exists(besideProject) ? besideProject : inProgram;
}

void Engine::readIniVariables() {
    // Each path is logged once per start, however many variables use it.
    QSet<QString> told;
    for (int i = 1; i <= vars().PeremCount(); ++i) {
        Tx2& v = vars().perem(i);
        if (v.slot != Slot_IniFile) continue;
        // A blocked variable takes its blocked value, and its file is not read.
        if (v.Block_Value == 1) {
            v.Value = floatToStr(v.Blocked_Value);
            continue;
        }
        const QString path = iniPath(v);
        if (!told.contains(path)) {
            told.insert(path);
            log(QFileInfo::exists(path)
                    ? QStringLiteral("ini: reading %1").arg(path)
                    : QStringLiteral("ini: %1 not found, its variables get ???").arg(path));
        }
        v.Value = IniFile(path).readString(v.TopicName, v.ItemName, QStringLiteral("???"));
    }
}

// Sets each variable's conversion formula for the run. OPC variables take it from ItemName, file
// variables keep theirs, set-points get none, and all others take Path.
void Engine::prepareFormulas() {
    for (int i = 1; i <= vars().PeremCount(); ++i) {
        Tx2& v = vars().perem(i);
        if (v.slot == Slot_OPC)
            v.Conv_Formula = v.ItemName;
        else if (v.slot == Slot_SetPoint)
            // A set-point's Path is its output file, not a formula: converting
            // with it would replace the operator's value.
            v.Conv_Formula.clear();
        else if (v.slot != Slot_File)
            v.Conv_Formula = v.Path;
    }
}

// ---------------------------------------------------------------- modes

void Engine::startRunMode() {
    if (isRunMode()) return;
    log(QStringLiteral("mode: run"));
    sequence_.runStart(log_);
}

bool Engine::CheckEditPassword(int retries) {
    // No question is asked when there is no edit password, or while closing.
    if (project_.Users.EditPasswordHash.isEmpty() || closing) return true;
    int failures = 0;
    for (;;) {
        const auto typed =
            prompts_->password(QStringLiteral("Введите пароль"), QStringLiteral("Введите пароль:"));
        // Cancel refuses without comparing: an edit hash of the empty
        // password must not let a cancelled dialog through.
        if (!typed)
            passwordCancelled = true;
        else if (passwordMatches(*typed, project_.Users.EditPasswordHash))
            return true;
        // The message is shown after a cancel too. With retries 2, a third wrong password ends the
        // loop with false, and a cancel ends it at once. passwordCancelled is only ever set here,
        // so callers clear it first.
        prompts_->message(QStringLiteral("Неверный пароль"));
        ++failures;
        if (failures > retries || passwordCancelled) return false;
    }
}

void Engine::askEditPassword() {
    const auto typed = prompts_->password(QStringLiteral("Введите пароль"), QStringLiteral("пароль"));
    // Cancel keeps the protection: one stray Escape must not remove it.
    if (!typed) return;
    // An empty password removes the protection.
    if (typed->isEmpty()) {
        project_.Users.EditPasswordHash.clear();
        log(QStringLiteral("edit password cleared"));
        return;
    }
    // A password that cannot be stored is refused, and the old hash stays.
    if (!passwordEncodable(*typed)) {
        prompts_->message(QStringLiteral(
            "Пароль содержит символы, которые нельзя сохранить в проекте. Пароль не изменён."));
        return;
    }
    project_.Users.EditPasswordHash = PasswordHash(*typed);
    log(QStringLiteral("edit password set"));
}

bool Engine::GoToScheme(const QString& schemeName) {
    // Of two windows with one name the newest wins, as in every other lookup
    // by name and in the window list.
    SchemeSet& set = project_.openSchemes;
    for (int i = set.count() - 1; i >= 0; --i) {
        Scheme& s = set.scheme(i);
        if (s.name == schemeName) {
            emit schemeRaiseRequested(&s);
            return true;
        }
    }
    prompts_->message(QStringLiteral("Панель ") + schemeName + QStringLiteral(" не найдена."));
    return false;
}

bool Engine::GoToDispatcherName(const QString& text) {
    const TNames_Goto* g = resolveDispatcherName(project_.Navigation, text);
    if (!g) {
        prompts_->message(QStringLiteral("Нет схемы для диспетчерского наименования ") + text);
        return false;
    }
    return GoToScheme(g->SchemeName);
}

bool Engine::returnToEditMode() {
    if (!isRunMode()) return false;
    passwordCancelled = false;
    if (!CheckEditPassword(2)) {
        log(QStringLiteral("edit mode refused: wrong or no edit password"));
        return false;
    }
    log(QStringLiteral("mode: edit"));
    sequence_.runStop(log_);
    return true;
}

// The desktop waits 300 ms after a true answer before it closes the window.
bool Engine::requestClose() {
    if (!isRunMode()) return true;
    // Only Yes closes. No, Cancel and a headless decline (Cancel) all keep the program open.
    if (prompts_->ask(QStringLiteral("Вы действительно хотите выйти? "), Buttons::YesNoCancel) != Answer::Yes)
        return false;
    // Set first so that CheckEditPassword returns true without asking, and the stop sequence
    // always runs.
    closing = true;
    returnToEditMode();
    return true;
}

void Engine::setAutorun(const QString& load, bool avtozapusk) {
    // Kept for the first secondTick, which opens the file and starts the run.
    autorunLoad_ = load;
    autorunStart_ = avtozapusk;
    autorun = avtozapusk;
}

void Engine::secondTick() {
    // Stopped during the tick and restarted at its end, so a slow tick never overlaps the next.
    Timer2.stop();
    if (firstSecondTick_) {
        firstSecondTick_ = false;
        const QString& load = autorunLoad_;
        QString full = load;
        // A name of more than three characters is taken as relative to the program folder. That
        // holds when it has no drive colon or backslash as its second character and no leading
        // slash.
        if (load.size() > 3 && !(load[1] == u':' || load[1] == u'\\' || load[0] == u'/'))
            full = QDir(settings_.programFolder).filePath(load);
        if (!load.isEmpty() && QFileInfo::exists(load)) {
            // Extensions compare exactly: "X.KPR" is neither a project nor a scheme.
            if (!load.endsWith(u".shm") && full.endsWith(u".kpr")) {
                QString error;
                // The hook may veto replacing the open project. The first-tick flag is already
                // cleared, so autorun is not tried again and the run is not started.
                if (mayReplaceProject && !mayReplaceProject()) {
                    log(QStringLiteral("autorun: ") + full +
                        QStringLiteral(" not opened, the open schemes kept"));
                    Timer2.start();
                    return;
                }
                if (!openProjectFile(full, &error)) log(QStringLiteral("autorun: ") + error);
            } else if (load.endsWith(u".shm") && openSchemeFile) {
                openSchemeFile(full);
            }
        }
        // The run starts whether or not a file was opened.
        if (autorunStart_) startRunMode();
    }
    if (isRunMode()) access_.checkIdle(Clock::instance().now());
    if (anyPeriodicArchive && isRunMode() && services_.history)
        services_.history->periodicCheck(Clock::instance().now());
    Timer2.start();
}

// ---------------------------------------------------------------- propagation

void Engine::setContext(int index, const QString& oldText, const QString& newText) {
    // Scripts read this context. An index out of range leaves the name empty.
    ctx_.Cur_Perem = index >= 1 && index <= vars().PeremCount() ? vars().perem(index).Perem : QString();
    ctx_.Cur_Index = index;
    ctx_.Cur_Old_Value = oldText;
    ctx_.Cur_Value = newText;
}

void Engine::convert(Tx2& v, QString& newText) {
    eval_.Eval_Error = 0;
    double r = kNoNumber;
    bool failed = false;
    const double x = strToFloatDef(v.Value, kNoNumber);
    if (x != kNoNumber) {
        try {
            r = eval_.evaluate(v.Conv_Formula, x);
        } catch (const EvalError&) {
            failed = true;
            r = kNoNumber;
        }
    }
    if (r != kNoNumber) v.Value = floatToStr(r);
    if ((r != kNoNumber && eval_.Eval_Error == 0 && !failed) || v.slot == Slot_IniFile)
        newText = v.Value;
    else
        newText = QStringLiteral("???");
    // The cut comes after newText is taken, so newText keeps every digit while the stored Value
    // keeps two decimals.
    cutDecimals(v.Value);
}

IecSignal* Engine::signalOf(Tx2& v) {
    // Looked up once and cached in the record; the StartModbusSlave step clears the caches. Called
    // only when the IEC service is set.
    if (!v.Signal) v.Signal = services_.iec->findSignal(v.Slave_Addr);
    return v.Signal;
}

void Engine::sendDiscreteToIec(Tx2& v, int index, int b, int q) {
    IecSignal* sig = signalOf(v);
    if (!sig) return;
    // A blocked value is rounded half to even and its sign dropped, so -1.5 becomes 2.
    if (v.Block_Value == 1) b = int(std::fabs(roundHalfEven(v.Blocked_Value)));
    if (v.Block_Quality == 1) q = v.Blocked_Quality;
    const QDateTime now = Clock::instance().now();
    // Type 1 or below sends the bit as a single point. Type 2 sends a double point from one
    // variable, 2 for on and 1 for off. Type 3 builds a double point from a pair of variables.
    if (v.IEC_Type <= 1) {
        services_.iec->pointUpdate(sig, b, q, 1, now);
    } else if (v.IEC_Type == 2) {
        services_.iec->pointUpdate(sig, b == 1 ? 2 : 1, q, 2, now);
    } else if (v.IEC_Type == 3) {
        const int n = vars().PeremCount();
        // A pair index out of range, or pointing at this variable itself, means no partner.
        Tx2* partner = v.Pair_Index > 0 && v.Pair_Index <= n && v.Pair_Index != index
                           ? &vars().perem(v.Pair_Index)
                           : nullptr;
        // In a pair, the direct variable stores 2*b in its own Pair_Own and the inverse one stores
        // b in its partner's Pair_Other. The point goes out once both of this variable's wait
        // flags are clear, as Pair_Own + Pair_Other of the direct record. For example, direct on
        // and inverse off give 2.
        if (v.Inverse == 0) {
            v.Pair_Own = 2 * b;
            v.Pair_Wait[0] = 0;
        } else if (partner) {
            partner->Pair_Other = b;
            partner->Pair_Wait[1] = 0;
            v.Pair_Wait[1] = 0;
        }
        if (v.Pair_Wait[0] == 0 && v.Pair_Wait[1] == 0) {
            const Tx2& direct = (v.Inverse != 0 && partner) ? *partner : v;
            services_.iec->pointUpdate(sig, direct.Pair_Own + direct.Pair_Other, q, 3, now);
        }
    }
}

void Engine::updateSlaveImages(Tx2& v, int index, const QString& newText) {
    const bool iecActive = services_.iec && services_.iec->serverOn() && isRunMode();
    if (v.Slave_Type == 0) {
        images_.setCoil(v.Slave_Addr, SlaveImages::isOnText(newText) ? 1 : 0);
    } else if (v.Slave_Type == 1) {
        int b = 0, q = 0;
        // An on text gives b 1 and quality 0. A valid off text gives b 0 and quality 0. No value
        // gives b 0 and quality 128.
        if (SlaveImages::isOnText(newText))
            b = 1;
        else
            q = isValidText(newText) ? 0 : 128;
        images_.setDiscrete(v.Slave_Addr, uint8_t(b));
        if (iecActive) sendDiscreteToIec(v, index, b, q);
    } else if (v.Slave_Type == 4) {
        if (iecActive) {
            if (IecSignal* sig = signalOf(v)) {
                double value = strToFloatDef(newText, 0);
                // A text that reads as no number gets quality 128 and value 0.
                int q = strToFloatDef(newText, -123456789) == -123456789 ? 128 : 0;
                if (v.Block_Value == 1) value = v.Blocked_Value;
                if (v.Block_Quality == 1) q = v.Blocked_Quality;
                services_.iec->measuredUpdate(sig, q, Clock::instance().now(), value);
            }
        }
        // The register image is updated whether or not IEC is active.
        images_.writeRegisterValue(v.Slave_Addr, v.Reg_Format, strToFloatDef(newText, 0));
    }
}

// Texts are taken by value. Callers pass references into the table, whose texts the conversion and
// scripts here may change.
void Engine::ProcessChange(const QString& name, int index, QString newText, QString oldText,
                                QString script) {
    if (index < 1 || index > vars().PeremCount()) return;
    if (changeDepth_ >= kMaxChangeDepth) {
        // A script that writes its own variable (or two that write each other)
        // would otherwise recurse until the stack is gone.
        log(QStringLiteral("change chain cut at depth %1: %2").arg(kMaxChangeDepth).arg(name));
        return;
    }
    DepthGuard depth(changeDepth_);
    Tx2& v = vars().perem(index);

    // Converts only when a formula is set, the name is the record's own, and the variable is
    // neither DMZ nor computed.
    if (v.slot != Slot_DMZ && v.slot != Slot_Computed && !v.Conv_Formula.isEmpty() && v.Perem == name)
        convert(v, newText);

    // Value after conversion is compared with the stored old text; equal means nothing changed.
    if (v.Value == vars().oldValue(index)) return;
    if (onChange) onChange(index, name, newText);

    // The DMZ queue, display and slave images are fed only for a change under the record's own
    // name.
    if (!v.Perem.isEmpty() && v.Perem == name) {
        if (services_.dmz && services_.dmz->queuesChanges()) dmzQueue_.appendChange(index);
        if (services_.display) services_.display->updateBound(v.Bound_Controls, newText, name);
        updateSlaveImages(v, index, newText);
    }

    // A database record needs all three names, and either temporary files for the database or
    // database archiving turned on.
    if (!v.Reg_Name.isEmpty() && !v.Obj_Rus_Name.isEmpty() && !v.Obj_Eng_Name.isEmpty() &&
        (project_.TempFilesForDb || settings_.databaseArchiving) && services_.database) {
        setContext(index, oldText, newText);
        services_.database->record(
            {QStringLiteral("1"), v.Reg_Name, v.Obj_Eng_Name, v.Obj_Rus_Name, newText});
    }
    if (v.Arch_Izmen == 1 && isValidText(newText) && services_.history)
        services_.history->historyRecord(name, index, 1, strToFloatDef(newText, 0));
    if (v.Arch_Ghurnal == 1 && isValidText(newText) && isValidText(oldText) && services_.history)
        services_.history->journalRecord(name, index, newText);
    // A script text of five characters or fewer counts as none.
    if (script.size() > 5 && services_.scripts) {
        setContext(index, oldText, newText);
        services_.scripts->runScript(script, newText);
    }
}

// Handles the text already stored in the variable's Value. It converts, compares with the old text
// and feeds the display, slave images and script, but not archives, database, DMZ or IEC. Nesting
// that is too deep is dropped without a log line.
void Engine::ApplyPolledValue(int index) {
    if (index < 1 || index > vars().PeremCount()) return;
    if (changeDepth_ >= kMaxChangeDepth) return;
    DepthGuard depth(changeDepth_);
    Tx2& v = vars().perem(index);
    QString newText = v.Value;
    if (!v.Conv_Formula.isEmpty()) convert(v, newText);
    const QString oldText = vars().oldValue(index);
    if (v.Value == oldText) return;
    const QString name = v.Perem;
    if (onChange) onChange(index, name, newText);
    if (services_.display) services_.display->updateBound(v.Bound_Controls, newText, name);
    if (v.Slave_Type == 0)
        images_.setCoil(v.Slave_Addr, SlaveImages::isOnText(newText) ? 1 : 0);
    else if (v.Slave_Type == 1)
        images_.setDiscrete(v.Slave_Addr, SlaveImages::isOnText(newText) ? 1 : 0);
    else if (v.Slave_Type == 4 && v.Reg_Format >= 0 && v.Reg_Format <= 5)
        images_.writeRegisterValue(v.Slave_Addr, v.Reg_Format, strToFloatDef(newText, 0));
    const QString script = v.Script;
    if (script.size() > 5 && services_.scripts) {
        setContext(index, oldText, newText);
        services_.scripts->runScript(script, newText);
    }
}

void Engine::WriteValue(const QString& name, const QString& text) {
    const int i = vars().FindPerem(name);
    // A name that no variable has is written to a scheme element instead.
    if (i == 0) {
        if (services_.display) services_.display->writeElement(name, text);
        return;
    }
    {
        Tx2& v = vars().perem(i);
        // An OPC variable keeps its Value until the server reports it; the written text is handed
        // on as it is.
        if (v.slot != Slot_OPC) v.Value = text;
        const QString handed = v.slot == Slot_OPC ? text : v.Value;
        ProcessChange(v.Perem, i, handed, vars().oldValue(i), v.Script);
    }
    Tx2& v = vars().perem(i); // the script may have run: take the record afresh
    switch (v.slot) {
    case Slot_OPC:
        if (services_.opc) services_.opc->writeOPC(name, text);
        break;
    case Slot_IniFile:
        iniWrite(name, v.Value);
        break;
    case Slot_ModbusMaster:
        if (services_.modbus) services_.modbus->QueueModbusWrite(i, v.Value);
        break;
    case Slot_SimpleModbus:
        simpleModbusWrite(i, text, false);
        break;
    default:
        break;
    }
    // Stored after the outputs, so the next MainCycle does not handle this write again.
    vars().oldValue(i) = vars().perem(i).Value;
}

// Writes the value under every ini variable with this name. "True" is written as 1 and "False" as
// 0. A text that is neither and is no number writes nothing.
void Engine::iniWrite(const QString& name, const QString& text) {
    double n;
    if (isTrueText(text))
        n = 1;
    else if (isFalseText(text))
        n = 0;
    else {
        n = strToFloatDef(text, -12345);
        if (n == -12345) return;
    }
    for (int i = 1; i <= vars().PeremCount(); ++i) {
        const Tx2& v = vars().perem(i);
        if (v.slot != Slot_IniFile || v.Perem.isEmpty() || v.Perem != name) continue;
        IniFile ini;
        QString error;
        // A file that exists but cannot be read is not overwritten.
        if (ini.load(iniPath(v), &error)) {
            // The number is written in floatToStr form, so "True" ends up as "1" in the file.
            ini.writeString(v.TopicName, v.ItemName, floatToStr(n));
            ini.save(&error);
        }
        if (!error.isEmpty()) log(QStringLiteral("ini write of %1 failed: %2").arg(name, error));
    }
}

// Sends a value to the simple poller's device named by AppName, at the register in ItemName. A
// register of 0, or no number, sends nothing.
void Engine::simpleModbusWrite(int index, const QString& text, bool fromCycle) {
    SimplePollerLink* poller = services_.poller;
    if (!poller || index < 1 || index > vars().PeremCount()) return;
    const Tx2& v = vars().perem(index);
    const int reg = strToIntDef(v.ItemName, 0);
    if (reg == 0) return;

    // The value to send, or none for texts that are no value.
    int value = 0;
    bool haveValue = true;
    const double n = strToFloatDef(text, -12345);
    // From the cycle, a text that is no number is sent as 0. From a write, the text must be a
    // number, True or False, or nothing is sent.
    if (fromCycle) {
        const auto num = parseFloat(text);
        // Rounded half to even and clamped to the int range: 2.5 sends 2, and 3e10 sends
        // 2147483647.
        value = num ? int(std::clamp(roundHalfEven(*num), -2147483648.0, 2147483647.0)) : 0;
    } else if (n != -12345)
        value = int(std::clamp(roundHalfEven(n), -2147483648.0, 2147483647.0));
    else if (isTrueText(text))
        value = 1;
    else if (isFalseText(text))
        value = 0;
    else
        haveValue = false;
    if (!haveValue) return;

    // The cycle pauses the poller and waits up to 500 ms for it to go idle, while a write waits 3
    // ms. Either way the write is posted even if the poller is still busy.
    if (fromCycle) poller->setPause(true);
    const int attempts = fromCycle ? 500 : 3;
    for (int k = 0; k < attempts && poller->busy(); ++k)
        QThread::msleep(1);
    const int device = poller->findDevice(v.AppName);
    if (device > 0) {
        poller->setCurrentDevice(device);
        // The first character of TopicName chooses the target: '0' a coil, '4' a register, and
        // anything else nothing.
        const QChar kind = v.TopicName.isEmpty() ? QChar() : v.TopicName[0];
        if (kind == u'0') {
            int coil = value;
            if (!fromCycle) {
                // A typed write accepts "0", "False", "1", "-1" and "True" for a coil, so "5"
                // writes no coil. From the cycle, the rounded number is sent as it is.
                if (text == u"0" || text == u"False")
                    coil = 0;
                else if (text == u"-1" || text == u"1" || text == u"True")
                    coil = 1;
                else
                    coil = -1; // no coil value
            }
            if (coil >= 0 || fromCycle) poller->postWrite(true, device, reg, coil);
        } else if (kind == u'4') {
            poller->postWrite(false, device, reg, value);
        }
    }
    if (fromCycle) poller->setPause(false);
}

void Engine::DeliverSourceValue(int index, const QString& name, const QString& text) {
    // Index 0 or below is ignored. An index that is not a variable of this name belongs to a
    // scheme object.
    if (index <= 0) return;
    if (index > vars().PeremCount() || vars().perem(index).Perem != name) {
        if (services_.display) services_.display->deliverToObject(index, name, text);
        return;
    }
    {
        Tx2& v = vars().perem(index);
        // A blocked variable keeps its blocked value, whatever the source sent.
        QString t = v.Block_Value == 1 ? floatToStr(v.Blocked_Value) : text;
        // A text with "E-" after its first character becomes "0", so "1.5E-12" is stored as 0.
        if (t.indexOf(u"E-", 1) >= 1) t = QStringLiteral("0");
        v.Value = t;
        if (t == vars().oldValue(index)) return;
        ProcessChange(v.Perem, index, t, vars().oldValue(index), v.Script);
    }
    // The old text is what the change handling left stored (after conversion),
    // so the next cycle does not see a converted value as a fresh change and
    // convert it a second time.
    vars().oldValue(index) = vars().perem(index).Value;
}

void Engine::DeliverDdeValue(int tag, const QString& text) {
    // Only tags 1 to 999 that name a variable are taken.
    if (tag < 1 || tag >= 1000 || tag > vars().PeremCount()) return;
    Tx2& v = vars().perem(tag);
    v.Value = text;
    if (v.Value != vars().oldValue(tag)) ProcessChange(v.Perem, tag, v.Value, vars().oldValue(tag), v.Script);
    vars().oldValue(tag) = vars().perem(tag).Value;
}

// One processing pass: trends sampled, file variables read, set-point files written, computed
// variables evaluated, blocked values applied, changes handled, then every old text stored. n is
// taken at the start, so variables added during the pass wait for the next one.
void Engine::MainCycle() {
    VariableTable& t = vars();
    const int n = t.PeremCount();

    if (services_.trends) services_.trends->sampleChannels();

    for (int i = 1; i <= n; ++i) {
        Tx2& v = t.perem(i);
        if (v.slot != Slot_File || v.Path.isEmpty()) continue;
        QString p = v.Path;
        p.replace(u'\\', u'/');
        if (QDir::isRelativePath(p) && !project_.fileName.isEmpty())
            p = QFileInfo(project_.fileName).absoluteDir().filePath(p);
        const auto lines = readTextLines(p);
        if (!lines) continue; // file errors leave the value as it was
        // Line_No counts from 1. A line beyond the end gives an empty value, and Line_No below 1
        // leaves the value alone.
        if (v.Line_No >= 1) v.Value = v.Line_No <= lines->size() ? lines->at(v.Line_No - 1) : QString();
    }

    for (int i = 1; i <= n; ++i) {
        const Tx2& v = t.perem(i);
        // Only set-points with Visible 1 are written, each as a one-line file, on every cycle.
        if (v.slot != Slot_SetPoint || v.Path.isEmpty() || v.Visible != 1) continue;
        QString p = v.Path;
        p.replace(u'\\', u'/');
        if (QDir::isRelativePath(p) && !project_.fileName.isEmpty())
            p = QFileInfo(project_.fileName).absoluteDir().filePath(p);
        QString error;
        if (!writeTextLines(p, {v.Value}, &error))
            log(QStringLiteral("set-point file %1 of %2 not written: %3").arg(p, v.Perem, error));
    }

    {
        // The computed variables of one cycle are computed at one instant.
        const Evaluator::HeldTime instant(eval_);
        for (int i = 1; i <= n; ++i) {
            Tx2& v = t.perem(i);
            if (v.slot != Slot_Computed) continue;
            eval_.Eval_Error = 0;
            bool failed = false;
            double r = 0;
            try {
                r = eval_.evaluate(v.Conv_Formula, 0, 0, 0);
            } catch (const EvalError&) {
                failed = true;
            }
            if (failed || eval_.Eval_Error != 0) {
                v.Value = QStringLiteral("???");
            } else {
                v.Value = floatToStr(r);
                cutDecimals(v.Value);
            }
        }
    }

    for (int i = 1; i <= n; ++i) {
        Tx2& v = t.perem(i);
        // Applied after computing, so a blocked value overrides a computed one.
        if (v.Block_Value == 1) v.Value = floatToStr(v.Blocked_Value);
    }

    for (int i = 1; i <= n; ++i) {
        Tx2& v = t.perem(i);
        const QString& old = t.oldValue(i);
        // old refers into Old_Values; ProcessChange takes its own copy.
        if (v.Value == old) continue;
        ProcessChange(v.Perem, i, v.Value, old, v.Script);
        // Out_Kind 11 sends the changed value to the simple poller, after its change handling.
        if (t.perem(i).Out_Kind == 11) simpleModbusWrite(i, t.perem(i).Value, true);
    }

    // After this every old text equals its value, so the next pass sees only new changes.
    for (int i = 1; i <= n; ++i)
        t.oldValue(i) = t.perem(i).Value;
}

void Engine::mainTimerTick() {
    if (!isRunMode()) {
        Timer1.stop();
        return;
    }
    try {
        const qint64 seconds = runStartTime.msecsTo(Clock::instance().now()) / 1000;
        const qint64 secondsPart = seconds % 60;
        // startupFlag falls at the first tick past second 10 of a minute, for example 11 s after
        // the run started.
        if (secondsPart > 10) startupFlag = false;
        // Once a minute, at the first tick at or after its second 2: a tick
        // seldom falls on that very second.
        if (secondsPart >= 2 && seconds / 60 != dmzRefreshMinute_ && services_.dmz) {
            dmzRefreshMinute_ = seconds / 60;
            services_.dmz->periodicStep();
        }

        // Stopped for the cycle and restarted after it, so ticks never queue up behind a slow
        // cycle.
        Timer1.stop();
        // cycleGuard is false while a cycle runs. processEvents can deliver another tick, which
        // then skips the cycle instead of entering it twice.
        if (cycleGuard) {
            // The guard comes back even when the cycle throws, or no cycle
            // would ever run again.
            struct Restore {
                bool& g;
                ~Restore() { g = true; }
            } restore{cycleGuard};
            cycleGuard = false;
            try {
                MainCycle();
            } catch (...) {
                // The timer is restarted before the exception leaves, so processing goes on; the
                // outer handler logs it.
                Timer1.start();
                throw;
            }
            QCoreApplication::processEvents();
        }
        if (isRunMode()) Timer1.start();

        if (services_.alarms) services_.alarms->checkAlarms();
        // Slave tables are refreshed only when the IEC server or a slave protocol is on.
        if (services_.slaves &&
            ((services_.iec && services_.iec->serverOn()) || services_.slaves->anySlaveOn()))
            services_.slaves->refresh();
    } catch (const std::exception& e) {
        log(QStringLiteral("processing tick failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("processing tick failed"));
    }
}

// Describes the change in the script context as a switching. "1" or "True" is switching on, "0" or
// "False" switching off, and anything else gives none. The old text must be a value and the index
// must name a variable. The name given is Rus_name, or the variable name when that is empty. Old
// "0" and new "True" give "Включение" for that variable.
std::optional<SwitchingChange> currentSwitching(Engine& ws) {
    const ScriptContext& ctx = ws.scriptContext();
    QString action;
    if (ctx.Cur_Value == u"1" || ctx.Cur_Value == u"True")
        action = QStringLiteral("Включение");
    else if (ctx.Cur_Value == u"0" || ctx.Cur_Value == u"False")
        action = QStringLiteral("Отключение");
    else
        return std::nullopt;
    if (ctx.Cur_Old_Value.isEmpty() || ctx.Cur_Old_Value == u"??" || ctx.Cur_Old_Value == u"???")
        return std::nullopt;
    const int i = ctx.Cur_Index;
    if (i < 1 || i > ws.vars().PeremCount()) return std::nullopt;
    const Tx2& v = ws.vars().perem(i);
    return SwitchingChange{action, i, v.Rus_name.isEmpty() ? v.Perem : v.Rus_name};
}

} // namespace kordan
