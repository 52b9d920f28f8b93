#pragma once
// Project-wide archiving settings: the recording of chosen variables into the
// day-folder archive file ("Архивирование данных") and the interval archive.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace kordan {

struct ArchiveSettings {
    // Recording list: names of the recorded variables. While run mode is on
    // the condition "1" and the file name stand in front of the names.
    QStringList List;
    QString FileName;           // recording file name
    QString TimeFormat;         // recording time format ("hh:nn:ss" when shorter than 4)
    int32_t Interval = 10000;   // recording timer interval, ms
    int32_t IntervalUnit = 0;   // interval archive unit: 0 seconds, 1 minutes, 2 hours
    int32_t IntervalValue = 10; // interval archive number (0 is taken as 10)
    QString Reserved;           // stored beside the time format, written back as read
};

} // namespace kordan
