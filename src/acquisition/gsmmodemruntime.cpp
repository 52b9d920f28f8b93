/*
 * Keeps one modem's live state: the status texts behind a mutex for the window's reads, the packet
 * counter that wrap advances and unwrap compares against, and the reply times that the
 * end-of-cycle idle rule reads. unwrap turns gwUnwrap's verdict into a payload, an empty result or
 * a retry marker, setting a status message and writing packet-log lines on the way.
 */
#include "acquisition/gsmmodemruntime.h"

#include "acquisition/gsmgatewaycodec.h"
#include "acquisition/modbusmastercodec.h"
#include "common/clock.h"

namespace kordan {

namespace {
QString capped(const QString& s) {
    // Keeps the newest characters: a 1200-character text loses its first 200.
    return s.size() > GsmModemRuntime::kMaxStatusText ? s.right(GsmModemRuntime::kMaxStatusText) : s;
}
} // namespace

GsmModemRuntime::GsmModemRuntime(int number, const TGSMmodem& config) : number_(number), cfg_(config) {
    status_.name = cfg_.Name;
}

void GsmModemRuntime::setMessage(const QString& text) {
    {
        std::lock_guard lock(m_);
        status_.message = capped(text);
    }
    // Called after the lock is released, and with the uncapped text, so a callback that reads
    // status() does not block on the same non-recursive mutex.
    if (onMessage) onMessage(text);
}

void GsmModemRuntime::setLastCommand(const QString& text) {
    std::lock_guard lock(m_);
    status_.lastCommand = capped(text);
}

void GsmModemRuntime::setLastAnswer(const QString& text) {
    std::lock_guard lock(m_);
    status_.lastAnswer = capped(text);
}

void GsmModemRuntime::setConnected(bool on) {
    std::lock_guard lock(m_);
    status_.connected = on;
}

bool GsmModemRuntime::connected() const {
    std::lock_guard lock(m_);
    return status_.connected;
}

GsmModemStatusRow GsmModemRuntime::status() const {
    std::lock_guard lock(m_);
    return status_;
}

QByteArray GsmModemRuntime::wrap(uint8_t channel, const QByteArray& payload) {
    // The number advances before wrapping, so the first packet of a fresh runtime is 1, and the
    // packet after 65000 is 1 again; unwrap later matches replies against this number.
    packetNumber_ = gwNextNumber(packetNumber_);
    return gwWrap(packetNumber_, channel, payload);
}

QByteArray GsmModemRuntime::unwrap(const QByteArray& reply, qint64 nowMs,
                                   const std::function<void(const QString&)>& errLog) {
    if (!reply.isEmpty()) {
        // Any modem: the idle rule of the end of a cycle counts from here.
        lastReplyMs = nowMs;
        lastReplyTime = Clock::instance().nowMSecs();
    }
    // Only type 0 is the gateway; other modems get the reply back untouched, after its time has
    // been noted.
    if (cfg_.Type != 0) return reply;
    if (reply.isEmpty()) {
        setMessage(QStringLiteral("Нет ответа на запрос"));
        return reply;
    }
    const GwUnwrapped u = gwUnwrap(reply, packetNumber_);
    auto log = [&](const QString& line) {
        if (errLog) errLog(line);
    };
    // The hexadecimal text only for what goes wrong: every polled frame passes here.
    QString hex;
    if (u.twoPackets || (u.status != GwReply::Good && u.status != GwReply::Short)) hex = mbHexText(reply);
    if (u.twoPackets)
        log(QStringLiteral(" много байт пришло в пакете N %1 . Пакет: %2").arg(u.firstNumber).arg(hex));
    switch (u.status) {
    case GwReply::Short:
        return reply;
    case GwReply::BadPacket: {
        const QString text = QStringLiteral("Ошибка контрольной суммый CRC24 в пакете N %1 . Пакет: %2")
                                 .arg(u.number)
                                 .arg(hex);
        setMessage(text);
        log(u' ' + text);
        return {};
    }
    // Same text as BadPacket but prefixed with "()", so the log can tell a failed second packet
    // apart.
    case GwReply::BadSecond: {
        const QString text = QStringLiteral("()Ошибка контрольной суммый CRC24 в пакете N %1 . Пакет: %2")
                                 .arg(u.number)
                                 .arg(hex);
        setMessage(text);
        log(u' ' + text);
        return {};
    }
    case GwReply::Good:
        setMessage(QStringLiteral("Успешно получен пакет N ") + QString::number(u.number));
        // Only here is the stripped payload returned; Short hands the reply on whole.
        return u.payload;
    case GwReply::Previous:
    case GwReply::OtherNumber:
        break;
    }
    const QString text = QStringLiteral("Пришел пакет N%1, а отправляли %2").arg(u.number).arg(packetNumber_);
    setMessage(text);
    log(u' ' + text);
    if (u.status == GwReply::Previous) {
        // A late answer: the Modbus master's check rejects this text, and
        // its repeat asks again.
        log(QStringLiteral(" Сейчас ещё раз попробую прочитать "));
        return QByteArrayLiteral("+++++");
    }
    // A reply with any other number is dropped as an empty result.
    return {};
}

} // namespace kordan
