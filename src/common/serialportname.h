#pragma once
// Serial port names as projects store them ("COM3", "\\\\.\\COM3", "Com3:")
// mapped to a device of this machine: /dev/ttyS{n-1}, unless load.ini's
// section "Ports" names another device for that port (COM3=/dev/ttyUSB0).
// A Linux device path is used as it is.
#include <QString>

namespace kordan {

QString serialDevicePath(const QString& stored, const QString& programFolder);

} // namespace kordan
