#pragma once
// A GSM modem in front of Modbus master devices on a serial port.
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace kordan {

struct TGSMmodem {
    static constexpr int kMaxModems = 40;
    QString Name;
    QString Port = QStringLiteral("\\\\.\\COM1");
    int32_t Type = 0;        // 0 gateway "Меркурий 228", 1 other modem
    int32_t GatewayPort = 1; // 1..2
    QString Phone;
    bool DisconnectAfterPoll = false;
    int32_t CollectionInterval = 0;  // minutes
    int32_t DialAttempts = 0;        // repeats after the first attempt
    int32_t AttemptInterval = 0;     // seconds
    int32_t GatewaySpeed = 6;        // index into the speed list; 6 = 9600
    int32_t ResponseTimeout = 400;   // ms
    bool ExchangeType = false;       // stored, no effect
    int32_t PacketSkipTimeout = 600; // ms
    int32_t PacketEndPause = 4;      // character times
    // Run-time state of the dialogue; not stored.
    QString LastCommand;
    QString Message;
    QString LastAnswer;
    int32_t ThreadNumber = 0;
    bool Connected = false;
    uint16_t PacketNumber = 0;
    QDateTime LastReplyTime;
    // Stored again.
    QString InitString;           // parameter of AT+CBST=
    QDateTime DialTime;           // run time
    bool AnswersCommands = false; // run time
    bool CallSeveral = false;     // dial the devices' numbers instead of the modem's
};

} // namespace kordan
