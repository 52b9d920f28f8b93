#pragma once
// Settings of the IEC 60870-5-104 controlled station.
#include <cstdint>

namespace kordan {

struct Iec104Settings {
    bool On = false;
    int32_t Port = 2404; // values below 500 are served on 2404
    int32_t K = 12;      // a stored value below 2 opens as 12
    int32_t W = 8;       // a stored value below 2 opens as 8
    bool SinglePointsWithoutTime = false; // "Передавать телесигнализацию без меток времени"
};

} // namespace kordan
