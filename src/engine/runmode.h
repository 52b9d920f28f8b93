#pragma once
// The start of run mode and the return to edit mode as ordered lists of named
// steps. The engine does its own part of a step (flags, formulas, timers);
// services attach what they start or stop to the step where it belongs, so the
// order of the whole sequence stays fixed however many services are present.
// A step with nothing attached and nothing of the engine's own does nothing.
#include <QString>
#include <functional>
#include <vector>

namespace kordan {

// Start of run mode, in order.
enum class StartStep {
    ClearBlocks = 1,        // clear Block_Value / Block_Quality of every variable
    PrepareRunState,        // CSV flag off, selection handles, start-up flag, alarm arrays
    StartOpcWatchdog,       // ReadOPC_WD, run-mode menu
    ReadIniVariables,       // kind 20 values from their ini files
    ContentCountsAndPoller, // scheme content counts, simple Modbus flags, poller settings
    StartSimplePoller,      // simple poller thread
    StatusBarAndRedraw,     // status bar colour, redraw the active scheme
    StartExcelTimer,        // DataToEXCEL
    SetRunMode,             // Run_Mode := 1, caption
    TrendsAndScriptTimers,  // trend channels, script timers
    BuildBindings,          // Bound_Controls, alarm list boxes
    SchemesToRun,           // run-time objects of every scheme, DDE items
    ConnectOpc,             // connect the OPC servers (errors ignored)
    StartupScript,          // the start-up script
    StartChartTimers,       // trend-with-timer controls
    ReadOpcOnce,            // one synchronous OPC read (errors ignored)
    ShowCanvases,           // canvas layers by content count
    PrepareFormulas,        // Conv_Formula of every variable
    RedrawSchemes,          // redraw every scheme
    StartArchiveToFile,     // archive list, DataToFil
    StartModbusSlave,       // Modbus slave (serial, TCP) and the slave mapping
    MarkRunStart,           // run start time, CSV flag on
    StartModbusMaster,      // bind rows, start the Modbus master
    StartServers,           // IEC 60870-5-104 server, DMZ link, web server
    BuildGroups,            // object groups, periodic archiving note
    StartProcessingTimer,   // Timer1
    HideToTray,             // when the project asks for it
};
constexpr int kStartStepCount = 27;

// Return to edit mode, in order (the password question comes before these).
enum class StopStep {
    MenusAndWatchdog = 1, // window list, ReadOPC_WD, edit menu
    StopThreads,          // simple poller, OPC probe, Modbus master threads
    StopTimers,           // status bar, DataToFil, DataToEXCEL, Timer1
    ClearRunMode,         // Run_Mode := 0, caption
    SchemesToEdit,        // schemes back to edit, OPC disconnect, script timers, autorun := 0
    StopServers,          // Modbus TCP slave, Modbus master, IEC 104 server, DMZ link, web server
};
constexpr int kStopStepCount = 6;

QString stepName(StartStep s);
QString stepName(StopStep s);

// One service's part of a step.
struct StepHook {
    QString service;              // shown in the log: "start <service>" / "stop <service>"
    std::function<void()> action; // an exception is logged and the sequence goes on
};

class RunModeSequence {
public:
    RunModeSequence();

    // The engine's own part of a step (runs before the services' parts).
    void setOwn(StartStep s, std::function<void()> action);
    void setOwn(StopStep s, std::function<void()> action);
    // A service's part, run in the order of attachment.
    void attach(StartStep s, const QString& service, std::function<void()> action);
    void attach(StopStep s, const QString& service, std::function<void()> action);
    // Removes every part of `service` from both sequences: a service that goes
    // away before the engine takes its parts with it.
    void detach(const QString& service);

    // Run every step in order. `log` receives one line per service part.
    void runStart(const std::function<void(const QString&)>& log);
    void runStop(const std::function<void(const QString&)>& log);

private:
    struct Step {
        QString name;
        std::function<void()> own;
        std::vector<StepHook> hooks;
    };
    static void runSteps(std::vector<Step>& steps, const QString& verb,
                         const std::function<void(const QString&)>& log);
    std::vector<Step> start_;
    std::vector<Step> stop_;
};

} // namespace kordan
