#pragma once
// Everything a project file holds, as plain engine data. The comment after
// each member names the sections of the project file that carry it.
#include "model/config/alarmdef.h"
#include "model/config/archivesettings.h"
#include "model/config/dmzconfig.h"
#include "model/config/gsmmodem.h"
#include "model/config/iec104config.h"
#include "model/config/modbusmasterconfig.h"
#include "model/config/modbusslaveconfig.h"
#include "model/config/opcserverentry.h"
#include "model/config/report.h"
#include "model/config/simplepollerconfig.h"
#include "model/config/switchingsettings.h"
#include "model/config/timerdef.h"
#include "model/config/trendchannel.h"
#include "model/config/webconfig.h"
#include "model/navigation.h"
#include "model/schemes/schemeset.h"
#include "model/users.h"
#include "model/variabletable.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kordan {

struct Project {
    QString fileName;                  // full path of the .kpr, empty for a new project
    QStringList schemes;               // 1: scheme file names, last window first; empty = not yet named
    SchemeSet openSchemes;             // 1: the schemes themselves, entry k named by schemes[k]
    VariableTable vars;                // 7, 15, 19, 28; value arrays 37
    int32_t ProcessingInterval = 1000; // 18: ms

    std::vector<TNamesTimers> Timers;        // 2
    QString StartupScript;                   // 3: comma text
    ArchiveSettings Archive;                 // 4, 31, 32
    SimplePollerConfig Poller;               // 5, 6
    SwitchingSettings Switching;             // 8, 9, 11
    std::vector<TrendChannel> TrendChannels; // 8, 10
    int32_t ExcelInterval = 1000;            // 8: ms, the `DataToEXCEL` timer
    std::vector<OPCservertype> OpcServers;   // 12
    std::vector<TAlarm_Type> Alarms;         // 13, 30
    ModbusSlaveConfig Slave;                 // 14, 16, 33, 34, 35
    std::vector<TNames_Goto> Navigation;     // 17
    UserSettings Users;                      // 18, 20, 22
    Iec104Settings Iec104;                   // 18, 31, 36
    AlarmWindowSettings AlarmWindow;         // 21
    DmzSettings Dmz;                         // 22
    ModbusMasterConfig ModbusMaster;         // 23, 24, 27, 39
    std::vector<TGSMmodem> GsmModems;        // 25, 26
    bool TempFilesForDb = false; // 29: "Создавать временные файлы для базы данных"
    WebServerSettings Web;          // 31
    bool HideToTray = false;        // 34: "Сворачивать в трей при запуске"
    std::vector<T_reports> Reports; // 38

    // Back to the state of a new project: every table emptied (the variable
    // table keeps its hooks), every setting at its default. fileName stays.
    void clearFileData();

    // --- workstation fields (kept by the workstation, not stored in the file) ---
};

} // namespace kordan
