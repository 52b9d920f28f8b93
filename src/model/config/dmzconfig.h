#pragma once
// Settings of the DMZ link between a master and a slave workstation.
#include <QString>
#include <cstdint>

namespace kordan {

struct DmzSettings {
    bool On = false;
    int32_t Role = 0;     // 0 master (sends), 1 slave (receives)
    int32_t Port = 30000; // the slave listens, the master connects
    QString SlaveIp = QStringLiteral("127.0.0.1");
};

} // namespace kordan
