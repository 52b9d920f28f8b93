#pragma once
// A named script timer as the project stores it. The live periodic timer that
// fires the script is created from this record when the project is loaded.
#include <QString>
#include <cstdint>

namespace kordan {

struct TNamesTimers {
    QString Script =
        QStringLiteral("\" \""); // comma text of the script's lines; a new timer holds a quoted blank
    QString Name;                // identifier; also the live timer's component name
    int32_t Interval = 1000;     // period in milliseconds, kept as stored
};

} // namespace kordan
