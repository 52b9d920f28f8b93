// Every subsystem that serves a Workstation, built in one place so the desktop
// and the headless run start exactly the same set. Each subsystem registers
// itself in the Workstation's Services when it is built and leaves them when
// it is destroyed; this class only owns them and fixes their order.
//
// A new subsystem is added here, and only here. The desktop may reach a
// subsystem through its accessor to show it (status panels, windows), never
// to build one.
#pragma once

#include <memory>

namespace kordan {

class Workstation;
class SchemeDisplay;
class ModbusSlaveService;
class ModbusMasterService;
class GsmModemService;
class SimplePollerService;
class Iec104Station;
class DmzLinkService;
class OpcClientService;
class AlarmEngine;
class QtSoundPlayer;
class Archives;
class TrendService;
class ExcelExport;
class WebServer;

class Subsystems {
public:
    explicit Subsystems(Workstation& ws);
    ~Subsystems();
    Subsystems(const Subsystems&) = delete;
    Subsystems& operator=(const Subsystems&) = delete;

    SchemeDisplay& display() { return *display_; }
    ModbusSlaveService& modbusSlave() { return *modbusSlave_; }
    ModbusMasterService& modbusMaster() { return *modbusMaster_; }
    GsmModemService& gsmModems() { return *gsmModems_; }
    SimplePollerService& simplePoller() { return *simplePoller_; }
    Iec104Station& iec104() { return *iec104_; }
    DmzLinkService& dmzLink() { return *dmzLink_; }
    OpcClientService& opcClient() { return *opcClient_; }
    AlarmEngine& alarms() { return *alarms_; }
    QtSoundPlayer& sound() { return *sound_; }
    Archives& archives() { return *archives_; }
    TrendService& trends() { return *trends_; }
    ExcelExport& excel() { return *excel_; }
    WebServer& web() { return *web_; }

private:
    // Destroyed in reverse order: the links to the outside go first, the
    // scheme display (which the others may feed) last.
    std::unique_ptr<SchemeDisplay> display_;
    std::unique_ptr<Archives> archives_;
    std::unique_ptr<ExcelExport> excel_;
    std::unique_ptr<QtSoundPlayer> sound_;
    std::unique_ptr<AlarmEngine> alarms_;
    std::unique_ptr<ModbusSlaveService> modbusSlave_;
    std::unique_ptr<ModbusMasterService> modbusMaster_;
    std::unique_ptr<GsmModemService> gsmModems_; // serves the master's threads: goes before it
    std::unique_ptr<SimplePollerService> simplePoller_;
    std::unique_ptr<Iec104Station> iec104_;
    std::unique_ptr<DmzLinkService> dmzLink_;
    std::unique_ptr<OpcClientService> opcClient_;
    std::unique_ptr<TrendService> trends_;
    std::unique_ptr<WebServer> web_;
    Workstation& ws_;
};

} // namespace kordan
