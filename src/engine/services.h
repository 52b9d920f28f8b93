#pragma once
// What the workstation engine needs from the services around it. Each service
// (scheme display, slave protocols, archives, scripts, acquisition) implements
// the small interface it answers to and registers it with the Engine; an
// interface left unset means the service is not there and its effect is skipped.
// This keeps value propagation independent of how each service works inside.
//
// It is also the only way one subsystem reaches another: the alarms play
// through the sound player the scripts built, the scheme control runs object
// scripts, the archives repaint the components they fill. Each does it
// through an interface here, never by including the other's headers.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>
#include <vector>

namespace kordan {

class Scheme;
class SchemeObject;
class IecSignal;

// Scheme display: refreshes the objects bound to a variable, and the scheme
// elements that are written or fed by name when no variable has that name.
class DisplayService {
public:
    virtual ~DisplayService() = default;
    virtual void updateBound(const std::vector<SchemeObject*>& bound, const QString& newText,
                             const QString& name) = 0;
    // Writes a scheme element by name (the second branch of a write by name).
    // Returns false when no open scheme has an element of that name.
    virtual bool writeElement(const QString& name, const QString& text) = 0;
    // A delivered value meant for a scheme object with this index and name.
    virtual void deliverToObject(int index, const QString& name, const QString& text) = 0;
    // A drawn element's state was changed from outside the scheme (a polled
    // device): the element records the change and the scheme is redrawn.
    virtual void elementWritten(Scheme& scheme, int element, int oldState) {
        (void)scheme;
        (void)element;
        (void)oldState;
    }
    // The model of a scheme object changed; its view repaints.
    virtual void objectChanged(SchemeObject& object) { (void)object; }
    // Every alarm list box of the open schemes, as collected at the last
    // start of run mode.
    virtual std::vector<SchemeObject*> alarmLists() const { return {}; }
};

// IEC 60870-5-104 signal table of the controlled station.
class IecSignals {
public:
    virtual ~IecSignals() = default;
    virtual bool serverOn() const = 0;
    // The station's signal for this slave address, nullptr when none.
    virtual IecSignal* findSignal(int slaveAddr) = 0;
    // Point update: type 1 single, 2 double (from one variable), 3 double (pair).
    virtual void pointUpdate(IecSignal* s, int value, int quality, int type, const QDateTime& t) = 0;
    virtual void measuredUpdate(IecSignal* s, int quality, const QDateTime& t, double value) = 0;
};

// DMZ link: whether changes are queued for the partner station.
class DmzLink {
public:
    virtual ~DmzLink() = default;
    virtual bool queuesChanges() const = 0; // link on and this station is the master
    virtual void periodicStep() {}          // the main tick's once-a-minute step
};

// Archives of changes and the event journal.
class HistoryService {
public:
    virtual ~HistoryService() = default;
    virtual void historyRecord(const QString& name, int index, int flag, double value) = 0;
    virtual void journalRecord(const QString& name, int index, const QString& text) = 0;
    virtual void periodicCheck(const QDateTime&) {} // once a second
    // One line of today's event journal. A variable event names variable
    // `index` and adds the event text, or, without one, "Включение" or
    // "Отключение" as the value text says; a free event is the text alone.
    virtual void writeJournal(int index, const QString& eventText, bool freeEvent, const QString& valueText) {
        if (!freeEvent && eventText.isEmpty()) journalRecord(QString(), index, valueText);
    }
};

class DatabaseJournal {
public:
    virtual ~DatabaseJournal() = default;
    virtual void record(const QStringList& fields) = 0;
};

// Script interpreter: runs a variable's script (comma text of its lines).
class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    virtual void runScript(const QString& commaText, const QString& newValue) = 0;
    // A script that log lines name by `source` ("start-up script").
    virtual void runScriptFrom(const QString& source, const QString& commaText, const QString& newValue) {
        (void)source;
        runScript(commaText, newValue);
    }
    // One line of a scheme object's script (the click handling runs each line).
    virtual void runScriptLine(const QString& line, const QString& newValue, const QString& source) {
        (void)line;
        (void)newValue;
        (void)source;
    }
    // The date picker the operator clicked last, by component name: commands
    // that show a stored day read its date.
    virtual void selectDatePicker(const QString& name) { (void)name; }
};

// The named script timers of the project: rebuilt, disabled, after a project
// is read; running only in run mode.
class ScriptTimerControl {
public:
    virtual ~ScriptTimerControl() = default;
    virtual void rebuild() = 0;
    virtual void enableAll() = 0;
    virtual void disableAll() = 0;
};

// What scripts reach of the open schemes: components found by name and kind,
// the notice that a component's model changed, the scaling of every open
// scheme and the names the script editors offer. The scheme layer implements
// it over the open schemes; the interpreter runs without any window.
enum class ComponentKind { Any, StaticText, StringGrid, ListBox, Chart, DatePicker };

class ScriptComponents {
public:
    virtual ~ScriptComponents() = default;
    // The component of that name and kind on the open schemes, searched from
    // the last opened window to the first; nullptr when none.
    virtual SchemeObject* findComponent(QStringView name, ComponentKind kind) = 0;
    // A script changed the component's model; its view repaints.
    virtual void componentChanged(SchemeObject& object) = 0;
    // "Масштаб": schemes at 100 % have their components scaled, then every
    // open scheme takes the zoom.
    virtual void scaleSchemes(int percent) = 0;
    // The drawn elements of every open scheme, and every static text, bitmap
    // button, chart and date picker on them.
    virtual QStringList editorNames() const = 0;
};

// Sounds of the workstation: alarms, level sounds of value texts and the
// script command "Проиграть_звук" all play through one player. A new sound
// replaces the one playing, so at most one plays at a time.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts the file in the background, replacing any sound still playing.
    // A missing or unreadable file is skipped silently.
    virtual void play(const QString& path) = 0;
    virtual bool isPlaying() const = 0;
    virtual void stop() = 0;
};

class OpcWriter {
public:
    virtual ~OpcWriter() = default;
    virtual void writeOPC(const QString& name, const QString& text) = 0;
};

class ModbusWriteQueue {
public:
    virtual ~ModbusWriteQueue() = default;
    virtual void QueueModbusWrite(int index, const QString& value) = 0;
};

// One pending single write to a device of the simple poller. The main thread
// fills it and raises `pending`; the poller thread takes it and lowers it.
struct SimpleWriteMailbox {
    int device = 0;
    int reg = 0;
    int value = 0;
    std::atomic<bool> pending{false};
};

// The simple serial poller as the write path sees it.
class SimplePollerLink {
public:
    virtual ~SimplePollerLink() = default;
    virtual bool busy() const = 0;
    virtual void setPause(bool on) = 0;
    // Number (1-based) of the last device with this name, 0 when none.
    virtual int findDevice(const QString& name) const = 0;
    virtual void setCurrentDevice(int device) = 0;
    virtual SimpleWriteMailbox& coilMailbox() = 0;
    virtual SimpleWriteMailbox& registerMailbox() = 0;
    // Hands one write to the poller. A poller that keeps its own queue
    // overrides this; the plain form fills the single mailbox.
    virtual void postWrite(bool coil, int device, int reg, int value) {
        SimpleWriteMailbox& m = coil ? coilMailbox() : registerMailbox();
        m.device = device;
        m.reg = reg;
        m.value = value;
        m.pending = true;
    }
};

// Run-time state of one GSM modem as the Modbus window shows it.
struct GsmModemStatusRow {
    QString name;
    QString lastCommand;
    QString message;
    QString lastAnswer;
    bool connected = false;
};

// The GSM modems of the Modbus master's ports. Their polling threads write
// the status; readers get copies, never the texts the threads are writing.
class GsmModemStatus {
public:
    virtual ~GsmModemStatus() = default;
    // Modem `modem` (1-based) as polling last left it; nullopt when polling
    // has not run with that modem.
    virtual std::optional<GsmModemStatusRow> modemStatus(int modem) const = 0;
};

// One active alarm as other views (the web pages) show it.
struct ActiveAlarmRow {
    QDateTime time;
    int priority = 0;
    QString message;
    bool held = false; // cleared, still waiting for its acknowledgement
};

class AlarmChecker {
public:
    virtual ~AlarmChecker() = default;
    virtual void checkAlarms() = 0;
    // A copy of the active list, in its own order (not by priority), taken
    // on the main thread: other threads read the copy, never the list.
    virtual std::vector<ActiveAlarmRow> activeAlarms() const { return {}; }
};

// Slave protocols: whether any is on, and the per-tick refresh of their tables.
class SlaveRefresh {
public:
    virtual ~SlaveRefresh() = default;
    virtual bool anySlaveOn() const = 0;
    virtual void refresh() = 0;
};

// The Modbus slave as the settings dialog needs it.
class ModbusSlaveLink {
public:
    virtual ~ModbusSlaveLink() = default;
    // Closes the slave's serial port, applies the project's port name, baud
    // rate and parity, and opens it again when RTU is on. False and *error
    // when it cannot be opened.
    virtual bool reopenSerial(QString* error) = 0;
};

// Trend channels sampled at the start of every cycle.
class TrendSampler {
public:
    virtual ~TrendSampler() = default;
    virtual void sampleChannels() = 0;
};

// Script commands that write or read the archive, journal and database export
// files. Names and texts are the commands' arguments after the condition;
// components are the ones the command named (nullptr when no open scheme
// holds one of that name and kind); `day` is the date the run took from the
// selected date picker.
class ArchiveService {
public:
    virtual ~ArchiveService() = default;
    virtual void appendFreeArchive(const QString& file, const QStringList& namesOrTexts) = 0;
    virtual void appendDatedArchive(const QString& name, const QStringList& names) = 0;
    virtual void appendDayFolderArchive(const QString& name, const QStringList& names) = 0;
    virtual void appendCsvSnapshot(const QString& name, const QStringList& namesOrTexts) = 0;
    virtual void exportToDatabase(const QString& table, const QStringList& names) = 0;
    virtual void exportArrayToDatabase(const QString& arrayName) = 0;
    virtual void dayArchiveToGrid(SchemeObject* grid, const QString& gridName, const QString& archive,
                                  const QDate& day) = 0;
    virtual void writeNameCorrespondence(const QString& tag, const QString& russianName) = 0;
    // A switching record: action "Включение" or "Отключение" of variable `index`.
    virtual void switchingRecord(const QString& journalTable, const QString& substation, int index,
                                 const QString& elementName, const QString& action) = 0;
    // today: the file of today (a missing file does nothing); otherwise of `day`.
    virtual void dayArchiveToChart(SchemeObject* chart, const QString& chartName, const QString& archive,
                                   const QDate& day, bool today) = 0;
    // One line for today's journal file, already formatted.
    virtual void appendJournalLine(const QString& journal, const QString& line) = 0;
    // A journal message: the line for today's journal file, and the message
    // and source for the database export when that is switched on.
    virtual void journalMessage(const QString& journal, const QString& line, const QString& message,
                                const QString& source) = 0;
    virtual void showJournal(SchemeObject* listBox, const QString& listName, const QString& journal,
                             const QDate& day) = 0;
};

// Workbooks handed to the user: the script commands that copy a string grid
// or fill a report, the archive window's table, and the process recording of
// the active scheme. A failure that ends a script is thrown as a
// std::runtime_error whose text the script log shows.
class ExcelService {
public:
    virtual ~ExcelService() = default;
    enum class Transfer { Block, CellByCell, OtherComputer };
    // grid: the string grid named gridName, nullptr when no open scheme has one.
    virtual void gridToExcel(SchemeObject* grid, const QString& gridName, const QString& workbookTemplate,
                             int rowOffset, int columnOffset, Transfer how, const QString& computer) = 0;
    virtual void reportToExcel(const QString& reportName) = 0;
    // A table (its heading row first) as the sheet "Отчет"; name names the workbook.
    virtual void tableToExcel(const QString& name, const std::vector<QStringList>& rows) = 0;
    // The recording settings of a scheme were confirmed: its workbook is
    // finished and the next tick starts a new one.
    virtual void restartRecording(const Scheme* scheme) = 0;
};

// Script commands on chart components.
class ChartService {
public:
    virtual ~ChartService() = default;
    virtual void addPoint(SchemeObject& chart, int series, double value, const QString& label) = 0;
    // Gives series `series` (from 0) its title; a chart with fewer series
    // first gets line series up to that one.
    virtual void setSeriesTitle(SchemeObject& chart, int series, const QString& title) = 0;
    virtual void clear(SchemeObject& chart) = 0;
    virtual void saveMetafile(SchemeObject& chart, const QString& file) = 0;
    virtual void saveBitmap(SchemeObject& chart, const QString& file) = 0;
    virtual void saveAs(SchemeObject& chart) = 0;
    virtual void undoZoom(SchemeObject& chart) = 0;
    virtual void scroll(SchemeObject& chart, bool horizontal, int percent) = 0;
    virtual void zoom(SchemeObject& chart, int percent) = 0;
    virtual void deleteOldest(SchemeObject& chart) = 0;
};

// Views of the slave protocols a script may open.
class SlaveViews {
public:
    virtual ~SlaveViews() = default;
    // The value-substitution window of the slave protocols.
    virtual void showSubstitution() = 0;
};

// The archive window of one variable, opened from a scheme or "История изменения".
class ArchiveViews {
public:
    virtual ~ArchiveViews() = default;
    // Opens "Архив. Переменная NAME" for variable `index` on `day`; returns
    // false and shows nothing when that day has no recorded data.
    virtual bool showVariableArchive(int index, const QDate& day) = 0;
};

// Every service the engine may call. Null pointers are absent services.
struct Services {
    DisplayService* display = nullptr;
    IecSignals* iec = nullptr;
    DmzLink* dmz = nullptr;
    HistoryService* history = nullptr;
    DatabaseJournal* database = nullptr;
    ScriptRunner* scripts = nullptr;
    ScriptTimerControl* scriptTimers = nullptr;
    ScriptComponents* components = nullptr; // the open schemes as scripts see them
    OpcWriter* opc = nullptr;
    ModbusWriteQueue* modbus = nullptr;
    SimplePollerLink* poller = nullptr;
    AlarmChecker* alarms = nullptr;
    SlaveRefresh* slaves = nullptr;
    TrendSampler* trends = nullptr;
    ModbusSlaveLink* modbusSlave = nullptr;
    ArchiveService* archive = nullptr;
    ExcelService* excel = nullptr;
    ChartService* charts = nullptr;
    SlaveViews* slaveViews = nullptr;
    ArchiveViews* archiveViews = nullptr;
    SoundPlayer* sound = nullptr; // alarms, level sounds and scripts share it
    GsmModemStatus* gsm = nullptr;
};

} // namespace kordan
