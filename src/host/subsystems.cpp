#include "host/subsystems.h"

#include "acquisition/modbusmasterservice.h"
#include "acquisition/opcclientservice.h"
#include "core/workstation.h"
#include "schemes/displayservice.h"
#include "slaves/dmzlinkservice.h"
#include "slaves/iec104station.h"
#include "slaves/modbusslaveservice.h"

namespace kordan {

Subsystems::Subsystems(Workstation& ws)
    : display_(std::make_unique<SchemeDisplay>(ws)),
      modbusSlave_(std::make_unique<ModbusSlaveService>(ws)),
      modbusMaster_(std::make_unique<ModbusMasterService>(ws)),
      iec104_(std::make_unique<Iec104Station>(ws)),
      dmzLink_(std::make_unique<DmzLinkService>(ws)),
      opcClient_(std::make_unique<OpcClientService>(ws)) {}

Subsystems::~Subsystems() {
    // Links to the outside stop before the display they may still feed.
    opcClient_.reset();
    dmzLink_.reset();
    iec104_.reset();
    modbusMaster_.reset();
    modbusSlave_.reset();
    display_.reset();
}

} // namespace kordan
