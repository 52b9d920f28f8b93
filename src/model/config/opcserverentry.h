#pragma once
// A configured OPC server entry that variables name in `AppName`.
#include <QString>
#include <cstdint>

namespace kordan {

struct OPCservertype {
    QString ObjectName;     // the name variables refer to
    QString ProgID;         // server ProgID
    QString ComputerName;   // empty: local server
    int32_t UpdateRate = 0; // ms; 0 until edited, shown as 500
};

} // namespace kordan
