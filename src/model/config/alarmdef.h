#pragma once
// Alarm definitions and the alarm window's placement.
#include <QString>
#include <cstdint>

namespace kordan {

struct TAlarm_Type {
    QString Name;
    QString Message;              // shown and journalled when raised
    QString Condition;            // expression; the alarm is active while it gives 1
    int32_t Reserved = 0;         // stored, otherwise unused
    int32_t Priority = 0;         // 1..10 in the editor
    QString WaveFile;             // sound played when raised
    int32_t BackColor = 16777215; // Windows colour value, white
    int32_t FontColor = 0;
    int32_t Bold = 0;
    int32_t UseStyle = 0; // 1: draw the line with the colours and Bold
    uint8_t Journal = 0;  // 1: journal the raise and clear messages
    QString ClearMessage;
};

struct AlarmWindowSettings {
    bool ShowAtStart = false; // "Показывать окно алармов сразу при запуске"
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Left = 0;
    int32_t Top = 0;
};

} // namespace kordan
