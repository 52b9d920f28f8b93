/*
 * Builds every subsystem over the workstation and tears them down explicitly in the reverse order.
 * Members are built in declaration order, so the alarm engine receives an already built display
 * and the GSM modem service an already built Modbus master.
 */
#include "host/subsystems.h"

#include "acquisition/gsmmodemservice.h"
#include "acquisition/modbusmasterservice.h"
#include "acquisition/opcclientservice.h"
#include "acquisition/simplepollerservice.h"
#include "alarms/alarmengine.h"
#include "archives/archives.h"
#include "archives/excel/excelexport.h"
#include "archives/web/webserver.h"
#include "host/workstation.h"
#include "schemes/displayservice.h"
#include "scripts/soundplayer.h"
#include "slaves/dmzlinkservice.h"
#include "slaves/iec104station.h"
#include "slaves/modbusslaveservice.h"
#include "trends/trendservice.h"

namespace kordan {

// The logging lambda captures ws by reference, so the workstation must outlive the sound player.
Subsystems::Subsystems(Workstation& ws)
    : display_(std::make_unique<SchemeDisplay>(ws)),
      archives_(std::make_unique<Archives>(ws)),
      excel_(std::make_unique<ExcelExport>(ws)),
      sound_(std::make_unique<QtSoundPlayer>([&ws](const QString& line) { ws.log(line); })),
      alarms_(std::make_unique<AlarmEngine>(ws, display_.get())),
      modbusSlave_(std::make_unique<ModbusSlaveService>(ws)),
      modbusMaster_(std::make_unique<ModbusMasterService>(ws)),
      gsmModems_(std::make_unique<GsmModemService>(ws, *modbusMaster_)),
      simplePoller_(std::make_unique<SimplePollerService>(ws)),
      iec104_(std::make_unique<Iec104Station>(ws)),
      dmzLink_(std::make_unique<DmzLinkService>(ws)),
      opcClient_(std::make_unique<OpcClientService>(ws)),
      trends_(std::make_unique<TrendService>(ws)),
      web_(std::make_unique<WebServer>(ws)), ws_(ws) {
    // The sound player is the one subsystem this class registers in the services itself; the
    // destructor unregisters it only if it is still the registered one.
    ws.services().sound = sound_.get();
}

Subsystems::~Subsystems() {
    // Links to the outside stop before the display they may still feed.
    web_.reset();
    trends_.reset();
    opcClient_.reset();
    dmzLink_.reset();
    iec104_.reset();
    gsmModems_.reset(); // stops the master's threads that call it
    simplePoller_.reset();
    modbusMaster_.reset();
    modbusSlave_.reset();
    alarms_.reset();
    // Checked so that a player registered later by another owner is not cleared.
    if (ws_.services().sound == sound_.get()) ws_.services().sound = nullptr;
    sound_.reset();
    excel_.reset();    // recordings end: their workbooks are written a last time
    archives_.reset(); // writes what is queued and syncs the files
    display_.reset();
}

} // namespace kordan
