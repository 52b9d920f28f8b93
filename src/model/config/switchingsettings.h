#pragma once
// Project-wide settings of the switching view of schemes.
#include <QString>
#include <array>
#include <cstdint>

namespace kordan {

struct SwitchingSettings {
    std::array<int32_t, 2> StateCounters{}; // element-state counters, kept as stored
    QString LogFileName;                    // switching log file
};

} // namespace kordan
