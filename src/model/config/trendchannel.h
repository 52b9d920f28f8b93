#pragma once
// A channel of the trend window.
#include <QString>
#include <cstdint>

namespace kordan {

struct TrendChannel {
    int32_t WindowIndex = 0;   // run time
    int32_t VariableIndex = 0; // run time
    int32_t Position = 0;      // position in the trend window's list, run time
    QString Name;
    uint8_t Shown = 0;
    double LastValue = 0;
};

} // namespace kordan
