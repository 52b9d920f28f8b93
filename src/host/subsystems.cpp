#include "host/subsystems.h"

#include "acquisition/modbusmasterservice.h"
#include "core/workstation.h"
#include "schemes/displayservice.h"
#include "slaves/dmzlinkservice.h"
#include "slaves/iec104station.h"
#include "slaves/modbusslaveservice.h"
#include "trends/trendservice.h"

namespace kordan {

Subsystems::Subsystems(Workstation& ws)
    : display_(std::make_unique<SchemeDisplay>(ws)),
      modbusSlave_(std::make_unique<ModbusSlaveService>(ws)),
      modbusMaster_(std::make_unique<ModbusMasterService>(ws)),
      iec104_(std::make_unique<Iec104Station>(ws)),
      dmzLink_(std::make_unique<DmzLinkService>(ws)),
      trends_(std::make_unique<TrendService>(ws)) {}

Subsystems::~Subsystems() {
    // Links to the outside stop before the display they may still feed.
    trends_.reset();
    dmzLink_.reset();
    iec104_.reset();
    modbusMaster_.reset();
    modbusSlave_.reset();
    display_.reset();
}

} // namespace kordan
