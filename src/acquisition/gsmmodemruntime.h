#pragma once
// One GSM modem while polling runs: a copy of its settings taken when polling
// starts, the state of its dialogue and the numbering of its gateway packets.
// Only the polling thread that owns the modem's port changes it; the Modbus
// window reads the status texts from the main thread, so those are kept
// behind a lock and handed out as copies.
#include "engine/services.h"
#include "model/config/gsmmodem.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>

namespace kordan {

class GsmModemRuntime {
public:
    // Status texts keep at most this many characters (the newest ones):
    // a modem that babbles must not grow them without end.
    static constexpr int kMaxStatusText = 1000;

    GsmModemRuntime(int number, const TGSMmodem& config);

    int number() const { return number_; }
    const TGSMmodem& config() const { return cfg_; }
    // The initialisation string used when the modem has none.
    void setInitString(const QString& s) { cfg_.InitString = s; }

    void setMessage(const QString& text);
    void setLastCommand(const QString& text);
    void setLastAnswer(const QString& text);
    void setConnected(bool on);
    bool connected() const;
    GsmModemStatusRow status() const;
    // Every message as it is set (tests and traces watch the dialogue).
    std::function<void(const QString&)> onMessage;

    // The next packet number (1 after 65000) and the packet with it.
    QByteArray wrap(uint8_t channel, const QByteArray& payload);
    uint16_t packetNumber() const { return packetNumber_; }
    void setPacketNumber(uint16_t n) { packetNumber_ = n; }
    // A reply through the modem: for the gateway the payload of the packet
    // that answers the last one sent (empty on errors, "+++++" for the
    // answer to the packet before it), otherwise the reply as it came.
    // `errLog` gets the lines of the packet log.
    QByteArray unwrap(const QByteArray& reply, qint64 nowMs,
                      const std::function<void(const QString&)>& errLog);

    // Owned by the polling thread.
    int thread = 0;
    bool answersCommands = false;
    qint64 dialMs = -1;       // clock time of the last dial command
    qint64 lastReplyMs = -1;  // clock time of the last non-empty reply
    qint64 dialTime = 0;      // ms since the epoch
    qint64 lastReplyTime = 0; // ms since the epoch

private:
    int number_;
    TGSMmodem cfg_;
    uint16_t packetNumber_ = 0;
    mutable std::mutex m_;
    GsmModemStatusRow status_;
};

} // namespace kordan
