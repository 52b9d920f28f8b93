#pragma once
// Configuration of the Modbus slave (serial and TCP) and the slave map it
// shares with the IEC 60870-5-104 station.
#include <QString>
#include <cstdint>
#include <vector>

namespace kordan {

// Information types of a discrete-input row; a missing or invalid value counts as 1.
enum SlaveInfoType : int32_t {
    Info_SinglePoint = 1,       // "<30> Одноэлем. инф."
    Info_DoublePointOneTag = 2, // "<31> Двухэлем. инф. один тэг"
    Info_DoublePointTwoTags = 3 // "<31> Двухэлем. инф. из двух тэгов"
};

// One row of a slave map table. Which fields apply depends on the table:
// coils use name and address; discrete inputs add the inverse name, the
// command address and the information type; registers add the data format.
struct TMBConnections {
    QString VarName;
    QString InverseName;                 // discrete inputs
    int32_t Address = 0;                 // physical Modbus address, also the IEC object address
    int32_t MainIndex = 0;               // run time: main variable of a two-tag double point
    int32_t CommandAddress = 0;          // discrete inputs: IEC command address, 0 = none
    int32_t Format = 0;                  // registers: data format 0..6
    int32_t InfoType = Info_SinglePoint; // discrete inputs
};

struct AllowedAddress {
    QString Ip;
    QString Comment;
};

struct ModbusSlaveConfig {
    int32_t Address = 1;                   // only the low 8 bits are compared
    QString Port = QStringLiteral("COM1"); // serial port (the port component's text forms)
    QString Baud = QStringLiteral("9600");
    QString StopBits = QStringLiteral("1");
    QString Parity = QStringLiteral("None");
    bool SlaveSwitch = false; // a further switch of the slave dialog, kept as stored
    bool RtuOn = false;
    bool TcpOn = false;
    int32_t TcpPort = 2405;
    std::vector<TMBConnections> Coils;
    std::vector<TMBConnections> DiscreteInputs;
    std::vector<TMBConnections> Registers;
    bool AllowedOnly = false; // accept connections only from AllowedAddresses
    std::vector<AllowedAddress> AllowedAddresses;
};

} // namespace kordan
