#pragma once
// Configuration of the Modbus master: devices with their register groups and
// the settings all devices share.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace kordan {

// Register types of a group.
enum ModbusRegType : int32_t {
    MbReg_Coils = 0,          // 0xxxx, function 01
    MbReg_DiscreteInputs = 1, // 1xxxx, function 02
    MbReg_InputRegs = 3,      // 3xxxx, function 04
    MbReg_HoldingRegs = 4,    // 4xxxx, function 03
    MbReg_HoldingBool = 5,    // 5xxxx: holding registers read as boolean
};

// Data formats of register groups (types 3, 4 and 5).
enum ModbusDataFormat : int32_t {
    MbFmt_UInt16 = 0,
    MbFmt_Int16 = 1,
    MbFmt_UInt32 = 2,
    MbFmt_Int32 = 3,
    MbFmt_Offset16 = 4, // "16O": register - 32768
    MbFmt_Float32 = 5,
};

struct TREG_MB {
    QString Name;        // prefix of the group's item names
    int32_t Start = 1;   // number of the first register (physical address + 1)
    int32_t Count = 120; // 0..255
    int32_t RegType = MbReg_DiscreteInputs;
    int32_t FirstRow = 0; // assigned when polling starts
    int32_t LastRow = 0;  // assigned when polling starts
    int32_t Format = MbFmt_UInt16;
};

// The phone number kept beside each device for GSM dialling.
struct TNomerTelefona {
    QString Number;
};

struct TModBus_dev {
    static constexpr int kMaxGroups = 55;
    QString Name;
    std::vector<TREG_MB> Groups; // the used groups; the group count is Groups.size()
    QString Port = QStringLiteral("\\\\.\\COM1");
    int32_t BaudRate = 9600;
    int32_t DataBits = 8;
    int32_t StopBits = 1;
    QString Parity = QStringLiteral("N");
    int32_t UnitAddress = 1;   // only the low 8 bits are sent
    int32_t RegisterTotal = 0; // sum of the group counts
    int32_t DeviceNumber = 0;  // assigned when polling starts
    int32_t LinkRow = 0;       // assigned when polling starts
    int32_t TrueValue = 1;     // register value written for a true 5xxxx write
    int32_t FalseValue = 0;
    int32_t Protocol = 0; // 0 ModBus-RTU, 1 ModBus-TCP
    int32_t TcpPort = 502;
    QString IpAddress;
    int32_t DeviceType = 0;               // 0 any Modbus device, 1 ASTRO
    std::array<QString, 6> ChannelArrays; // project arrays receiving the ASTRO channels
    // Two fields older versions kept in the device record; stored and written back as read.
    int32_t Legacy1 = 0;
    int32_t Legacy2 = 0;
    TNomerTelefona Phone; // kept beside the device, moves with it
};

struct ModbusMasterConfig {
    std::vector<TModBus_dev> Devices;
    int32_t ResponseTimeout = 1000; // ms, shared by all devices (`MBtimout`)
    int32_t Retries = 0;            // repeated requests when a device does not answer (`povtornZapros`)
    bool SaveExchange = false;      // exchange log switch; not stored
};

} // namespace kordan
