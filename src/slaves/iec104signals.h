#pragma once
// The signal table of the IEC 60870-5-104 station: one signal per mapped
// discrete input (telesignal) and register (telemeasurement) of the slave
// map, with its addresses, its current value, quality and time, and whether
// it changed since it was last reported.
#include "model/config/modbusslaveconfig.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kordan {

class IecSignal {
public:
    enum Category { Telesignal = 3, Telemeasurement = 4 };

    QString name;
    int category = Telesignal;
    uint16_t commonAddress = 0;
    uint32_t objectAddress = 0;
    uint16_t commandCommonAddress = 0; // 0: no command
    uint32_t commandAddress = 0;       // 0: no command
    int descriptor = 0;                // position in the table, from 0
    int infoType = 1;                  // telesignals: 1 single, 2 and 3 double

    // The value (`TValue1`).
    uint8_t type = 0;   // element class: 30, 31 or 36; 0 before the first value
    int point = 0;      // single or double point state
    float measured = 0; // telemeasurements
    bool qualitySet = false;
    uint8_t quality = 0x80;
    QDateTime time;
    bool hasValue = false;
    bool changed = false;

    bool isDouble() const { return category == Telesignal && infoType != 1; }
};

// What `SignalValue` gives the packing of the station.
struct SignalValueView {
    int point = 0;
    float measured = 0;
    uint8_t quality = 0x80;
    QDateTime time;
    int number = 0;
};

class Iec104SignalTable {
public:
    static constexpr int kMaxDescriptors = 15000;

    // Descriptors of the discrete-input rows, then of the register rows, each
    // with address > 0 and a name; signals refused as unnamed or duplicate
    // are recorded through `log`.
    void BuildSignalTable(const ModbusSlaveConfig& map, uint16_t commonAddress,
                          const std::function<void(const QString&)>& log);
    void clear();

    int size() const { return int(signals_.size()); }
    IecSignal& at(int i) { return *signals_[size_t(i)]; }
    const IecSignal& at(int i) const { return *signals_[size_t(i)]; }

    IecSignal* FindSignal(int commonAddress, int objectAddress) const;
    // The signal commanded at these addresses, nullptr when none.
    IecSignal* findCommand(int commonAddress, int objectAddress) const;

    // Point update: type 1 single, 2 and 3 double. Returns whether the signal changed.
    bool SetPointValue(IecSignal* s, int value, int quality, int infoType, const QDateTime& t);
    bool SetMeasuredValue(IecSignal* s, int quality, const QDateTime& t, double value);
    // Writes a quality at once (the substitution window): marks the signal changed.
    void setQuality(IecSignal* s, uint8_t quality);
    // The first signal marked changed, its mark cleared; nullptr when none.
    IecSignal* NextChangedSignal();
    static SignalValueView SignalValue(const IecSignal& s);

    // The value as the substitution window shows it.
    static QString valueText(const IecSignal& s);

private:
    void markChanged(IecSignal* s);
    static qint64 key(int ca, int ioa) { return (qint64(ca & 0xFFFF) << 32) | qint64(uint32_t(ioa)); }

    std::vector<std::unique_ptr<IecSignal>> signals_;
    QHash<qint64, IecSignal*> byAddress_;
    QHash<qint64, IecSignal*> byCommand_;
    std::vector<int> changed_; // descriptors in the order they changed
    size_t changedPos_ = 0;
};

} // namespace kordan
