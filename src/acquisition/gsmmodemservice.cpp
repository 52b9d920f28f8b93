/*
 * Connects the Modbus master's polling threads to the GSM modems. When polling starts it rebuilds
 * a table of runtimes from the project. Each later call finds the modem by its 1-based number
 * under a lock, then hands the work to that runtime or to a short-lived GsmDialogue over the
 * thread's port. Exchange logs go to per-thread and per-modem text files, but only while polling
 * runs with exchange saving on.
 */
#include "acquisition/gsmmodemservice.h"

#include "acquisition/gsmgatewaycodec.h"
#include "acquisition/modbusmastercodec.h"
#include "acquisition/modbusmasterservice.h"
#include "common/cp1251.h"
#include "engine/engine.h"

#include <QDir>
#include <QFile>
#include <QTime>

namespace kordan {

GsmModemService::GsmModemService(Engine& ws, ModbusMasterService& master)
    : ws_(ws), master_(master), clock_(std::make_shared<SteadyGsmClock>()) {
    // Registers itself as the master's modem hooks and as the engine's GSM service; the destructor
    // undoes only those registrations that still point here.
    master_.setModemHooks(this);
    ws_.services().gsm = this;
}

GsmModemService::~GsmModemService() {
    // The threads call in here: they end before this goes.
    if (master_.modemHooks() == this) {
        master_.StopModbusPolling();
        master_.setModemHooks(nullptr);
    }
    if (ws_.services().gsm == this) ws_.services().gsm = nullptr;
}

void GsmModemService::setClock(std::shared_ptr<GsmClock> clock) {
    clock_ = std::move(clock);
}

void GsmModemService::pollingStarts() {
    // The new table is built outside the lock and swapped in whole, so a window read sees either
    // the old table or the new one; modems past kMaxModems are ignored.
    std::vector<std::unique_ptr<GsmModemRuntime>> fresh;
    const std::vector<TGSMmodem>& project = ws_.project().GsmModems;
    for (size_t i = 0; i < project.size() && i < size_t(TGSMmodem::kMaxModems); ++i)
        fresh.push_back(std::make_unique<GsmModemRuntime>(int(i) + 1, project[i]));
    {
        std::lock_guard lock(m_);
        modems_ = std::move(fresh);
    }
    saveExchange_ = ws_.project().ModbusMaster.SaveExchange;
    logFolder_ = ws_.settings().programFolder.isEmpty() ? QDir::currentPath() : ws_.settings().programFolder;
    // Set last: append writes nothing until this flag is on.
    polling_ = true;
}

void GsmModemService::pollingStops() {
    polling_ = false;
}

GsmModemRuntime* GsmModemService::runtime(int modem) {
    std::lock_guard lock(m_);
    return modem >= 1 && modem <= int(modems_.size()) ? modems_[size_t(modem - 1)].get() : nullptr;
}

int GsmModemService::modemOfPort(const QString& port, int thread) {
    std::lock_guard lock(m_);
    // Because the search runs from the end, the highest-numbered modem on a shared port wins and
    // records the calling thread; 0 means no modem uses the port.
    for (int i = int(modems_.size()); i >= 1; --i)
        if (modems_[size_t(i - 1)]->config().Port == port) {
            modems_[size_t(i - 1)]->thread = thread;
            return i;
        }
    return 0;
}

bool GsmModemService::callSeveral(int modem) {
    const GsmModemRuntime* m = runtime(modem);
    return m && m->config().CallSeveral;
}

bool GsmModemService::dial(int modem, SerialLine& line, int thread, const StopSignal& stop,
                           const QString& number) {
    GsmModemRuntime* m = runtime(modem);
    if (!m || !line.isOpen()) return false;
    SerialGsmLine gl(line, m->config().ResponseTimeout, kAnswerGapMs, stop);
    // The dialogue is rebuilt on each call; whatever must last between calls lives in the runtime.
    GsmDialogue d(*m, gl, *clock_, stop, [this, thread](const QString& t) { threadLog(thread, t); });
    return d.dial(number);
}

void GsmModemService::endOfCycle(int modem, SerialLine& line, int thread, const StopSignal& stop) {
    GsmModemRuntime* m = runtime(modem);
    if (!m) return;
    SerialGsmLine gl(line, m->config().ResponseTimeout, kAnswerGapMs, stop);
    GsmDialogue d(*m, gl, *clock_, stop, [this, thread](const QString& t) { threadLog(thread, t); });
    d.endOfCycle();
}

QByteArray GsmModemService::wrap(int modem, const QByteArray& frame) {
    GsmModemRuntime* m = runtime(modem);
    // Only the gateway (type 0) wraps frames, using its configured port as the channel; other
    // modems pass frames through unchanged.
    if (!m || m->config().Type != 0) return frame;
    return m->wrap(uint8_t(m->config().GatewayPort), frame);
}

QByteArray GsmModemService::unwrap(int modem, const QByteArray& reply) {
    GsmModemRuntime* m = runtime(modem);
    if (!m) return reply;
    return m->unwrap(reply, clock_->elapsedMs(), [this, modem](const QString& t) { crcLog(modem, t); });
}

bool GsmModemService::replyComplete(int modem, const QByteArray& request, const QByteArray& bytes) {
    GsmModemRuntime* m = runtime(modem);
    if (!m) return false;
    if (m->config().Type != 0) return mbReplyComplete(request, bytes);
    if (bytes.size() < kGwOverhead) return false;
    const int len = uint8_t(bytes[5]) | (uint8_t(bytes[6]) << 8);
    // A gateway reply is whole once its declared length plus nine bytes have arrived: a length of
    // 5 needs 14 bytes.
    return bytes.size() >= len + kGwOverhead;
}

int GsmModemService::modemTimeout(int modem) {
    const GsmModemRuntime* m = runtime(modem);
    // -1 marks an unknown modem.
    return m ? m->config().ResponseTimeout : -1;
}

std::optional<GsmModemStatusRow> GsmModemService::modemStatus(int modem) const {
    std::lock_guard lock(m_);
    if (modem < 1 || modem > int(modems_.size())) return std::nullopt;
    // The table's lock is taken before the runtime's own lock.
    return modems_[size_t(modem - 1)]->status();
}

void GsmModemService::threadLog(int thread, const QString& text) {
    append(QStringLiteral("ThreadGSM%1.txt").arg(thread), text);
}

void GsmModemService::crcLog(int modem, const QString& text) {
    append(QStringLiteral("Err_crc%1.txt").arg(modem), text);
}

void GsmModemService::append(const QString& file, const QString& text) {
    if (!saveExchange_ || !polling_) return;
    const QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + text;
    // fileMutex_ keeps appends from several threads apart; if the file fails to open, the line is
    // dropped silently.
    std::lock_guard lock(fileMutex_);
    QFile f(QDir(logFolder_).filePath(file));
    if (f.open(QIODevice::Append)) f.write(toCp1251(line) + "\r\n");
}

} // namespace kordan
