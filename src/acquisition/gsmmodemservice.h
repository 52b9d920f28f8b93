#pragma once
// The GSM modems of the Modbus master: when polling starts it takes a copy of
// the project's modems, and the polling thread of each modem's port calls it
// to dial, to end its cycles and to wrap and unwrap frames. The Modbus window
// reads the modems' status through GsmModemStatus.
#include "acquisition/gsmdialogue.h"
#include "acquisition/gsmmodemruntime.h"
#include "acquisition/modbusmodemhooks.h"
#include "engine/services.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kordan {

class Engine;
class ModbusMasterService;

class GsmModemService : public ModbusModemHooks, public GsmModemStatus {
public:
    // Silence after the first bytes that ends one read of the dialogue.
    static constexpr int kAnswerGapMs = 50;

    GsmModemService(Engine& ws, ModbusMasterService& master);
    ~GsmModemService() override;

    void pollingStarts() override;
    void pollingStops() override;
    int modemOfPort(const QString& port, int thread) override;
    bool callSeveral(int modem) override;
    bool dial(int modem, SerialLine& line, int thread, const StopSignal& stop,
              const QString& number) override;
    void endOfCycle(int modem, SerialLine& line, int thread, const StopSignal& stop) override;
    QByteArray wrap(int modem, const QByteArray& frame) override;
    QByteArray unwrap(int modem, const QByteArray& reply) override;
    bool replyComplete(int modem, const QByteArray& request, const QByteArray& bytes) override;
    int modemTimeout(int modem) override;

    std::optional<GsmModemStatusRow> modemStatus(int modem) const override;

    // Tests set a faster clock; the waits of a dialogue follow it.
    void setClock(std::shared_ptr<GsmClock> clock);
    // The running copy of modem `modem` (1-based), nullptr when none.
    GsmModemRuntime* runtime(int modem);

private:
    void threadLog(int thread, const QString& text);
    void crcLog(int modem, const QString& text);
    void append(const QString& file, const QString& text);

    Engine& ws_;
    ModbusMasterService& master_;
    mutable std::mutex m_; // the table against the window's reads
    std::vector<std::unique_ptr<GsmModemRuntime>> modems_;
    std::shared_ptr<GsmClock> clock_;
    std::atomic<bool> polling_{false};
    bool saveExchange_ = false;
    QString logFolder_;
    std::mutex fileMutex_;
};

} // namespace kordan
