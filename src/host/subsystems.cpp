#include "host/subsystems.h"

#include "acquisition/modbusmasterservice.h"
#include "alarms/alarmengine.h"
#include "core/workstation.h"
#include "schemes/displayservice.h"
#include "scripts/soundplayer.h"
#include "slaves/dmzlinkservice.h"
#include "slaves/iec104station.h"
#include "slaves/modbusslaveservice.h"

namespace kordan {

Subsystems::Subsystems(Workstation& ws)
    : display_(std::make_unique<SchemeDisplay>(ws)),
      sound_(std::make_unique<QtSoundPlayer>([&ws](const QString& line) { ws.log(line); })),
      alarms_(std::make_unique<AlarmEngine>(ws, display_.get())),
      modbusSlave_(std::make_unique<ModbusSlaveService>(ws)),
      modbusMaster_(std::make_unique<ModbusMasterService>(ws)),
      iec104_(std::make_unique<Iec104Station>(ws)),
      dmzLink_(std::make_unique<DmzLinkService>(ws)), ws_(ws) {
    ws.services().sound = sound_.get();
}

Subsystems::~Subsystems() {
    // Links to the outside stop before the display they may still feed.
    dmzLink_.reset();
    iec104_.reset();
    modbusMaster_.reset();
    modbusSlave_.reset();
    alarms_.reset();
    if (ws_.services().sound == sound_.get()) ws_.services().sound = nullptr;
    sound_.reset();
    display_.reset();
}

} // namespace kordan
