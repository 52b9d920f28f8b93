#pragma once
// Settings of the simple serial poller: fixed-layout Modbus RTU devices and
// ЦЭ6850 meters.
#include <QString>
#include <cstdint>
#include <vector>

namespace kordan {

// One simple Modbus RTU device. Defaults are those of a new project's first device.
struct TModBusPr {
    int32_t Timeout = 0; // response timeout T, ms, added to the line time-outs
    QString Port = QStringLiteral("Com1:");
    int32_t BaudRate = 9600;
    QString Parity = QStringLiteral("E");
    int32_t DataBits = 8;
    int32_t StopBits = 1;    // 1 or 2
    int32_t UnitAddress = 1; // only the low 8 bits are sent
    int32_t DiStart = 1, DiCount = 120;
    bool DiOn = true;
    int32_t HrStart = 1, HrCount = 125;
    bool HrOn = true;
    int32_t CoilStart = 1, CoilCount = 120;
    bool CoilOn = true;
};

// A device of the poller's table with the name variables use as `AppName`.
struct SimplePollerDevice {
    QString Name;
    TModBusPr Pr;
};

// ЦЭ6850 meter settings; all fields are texts as the dialog keeps them.
struct Tce6850Pr {
    QString Name;
    QString Port;    // "com1:" …
    QString Speed;   // baud rate
    QString Address; // factory number of the meter
    QString Timeout; // milliseconds
};

struct SimplePollerConfig {
    static constexpr int kMaxDevices = 9; // the table; the poller itself uses at most 8
    static constexpr int kMaxMeters = 30;
    std::vector<SimplePollerDevice> Devices;
    std::vector<Tce6850Pr> Meters;
};

} // namespace kordan
