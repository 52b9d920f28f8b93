/*
 * Runs a GSM modem over a serial line with AT commands: dialling with an init sequence and
 * retries, sending the gateway configuration once connected, and hanging up or idling at the end
 * of a poll cycle. GsmDialogue talks through a GsmLine (SerialGsmLine gives a SerialLine fixed
 * timeouts) and waits through a GsmClock (SteadyGsmClock). It records its progress in
 * GsmModemRuntime: messages, last command and answer, the connected flag, answersCommands and
 * dialMs. send() and read() do nothing once the StopSignal has fired, and a false wait() makes
 * every caller give up its step. dial() sets dialMs, which collectDialAnswer() and endOfCycle()
 * measure from, and endOfCycle() may call hangUp().
 */
#include "acquisition/gsmdialogue.h"

#include "acquisition/gsmgatewaycodec.h"
#include "acquisition/modbusmastercodec.h"
#include "acquisition/gsmmodemruntime.h"
#include "acquisition/stopsignal.h"
#include "common/clock.h"

#include <QRegularExpression>
#include <algorithm>
#include <chrono>

namespace kordan {

// The start time is kept in nanoseconds, so elapsedMs() counts from construction.
SteadyGsmClock::SteadyGsmClock()
    : startNs_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count()) {}

qint64 SteadyGsmClock::elapsedMs() const {
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // Integer division truncates: 1 999 999 ns since the start reads as 1 ms.
    return (now - startNs_) / 1000000;
}

bool SteadyGsmClock::wait(int ms, const StopSignal& stop) {
    // GsmDialogue treats a false result as "stop" and abandons the step that was waiting.
    return stop.sleep(ms);
}

SerialGsmLine::SerialGsmLine(SerialLine& line, int responseTimeout, int gapMs, const StopSignal& stop)
    : line_(line), stop_(stop) {
    t_.gapMs = gapMs;
    // The read timeout is held to 100..630 000 ms, so a responseTimeout of 50 becomes 100. Writes
    // get 1000 ms plus 1000 ms per byte.
    t_.readTotalMs = std::clamp(responseTimeout, 100, 630000);
    t_.writeConstMs = 1000;
    t_.writePerByteMs = 1000;
}

bool SerialGsmLine::send(const QByteArray& bytes) {
    return line_.write(bytes, t_, stop_);
}

QByteArray SerialGsmLine::read() {
    return line_.read({}, t_, stop_);
}

// Returns an empty string when the number is acceptable, otherwise the message to show. Only ASCII
// digits and + * # , W w P p pass; unicode() < 128 rejects non-ASCII digits.
QString gsmDialNumberProblem(const QString& number) {
    if (number.isEmpty()) return QStringLiteral("Номер телефона не задан, набор не выполняется");
    for (QChar c : number)
        if (!(c.isDigit() && c.unicode() < 128) && !QStringLiteral("+*#,WwPp").contains(c))
            return QStringLiteral("Номер телефона \"%1\" не набран: в номере допустимы только цифры, "
                                  "+ * # , W P")
                .arg(number);
    return {};
}

// An empty string passes because the loop finds nothing to reject. dial() substitutes a default
// before calling this.
QString gsmInitStringProblem(const QString& init) {
    for (QChar c : init)
        if (!(c.isDigit() && c.unicode() < 128) && c != u',')
            return QStringLiteral("Строка инициализации \"%1\" не отправлена: в ней допустимы только "
                                  "цифры и запятые")
                .arg(init);
    return {};
}

namespace {

const QByteArray kCR("\r");

bool has(const QString& text, const char* what) {
    return text.contains(QLatin1String(what));
}

// A modem's text for the status and the log: the line ends are not kept.
QString shown(const QByteArray& bytes) {
    static const QRegularExpression ends(QStringLiteral("[\\r\\n]+"));
    return QString::fromLatin1(bytes).replace(ends, QStringLiteral(" ")).trimmed();
}

} // namespace

GsmDialogue::GsmDialogue(GsmModemRuntime& modem, GsmLine& line, GsmClock& clock, const StopSignal& stop,
                         std::function<void(const QString&)> log)
    : m_(modem), line_(line), clock_(clock), stop_(stop), log_(std::move(log)) {}

// Binary payloads (text false) are logged in hex. The result is the line's write result.
bool GsmDialogue::send(const QByteArray& bytes, bool text) {
    // Nothing goes to the modem once polling is off.
    if (stop_.fired()) return false;
    if (log_) log_(QStringLiteral(" -> ") + (text ? shown(bytes) : mbHexText(bytes)));
    return line_.send(bytes);
}

// Empty reads are not logged.
QByteArray GsmDialogue::read() {
    if (stop_.fired()) return {};
    const QByteArray got = line_.read();
    if (log_ && !got.isEmpty()) log_(QStringLiteral(" <- ") + shown(got));
    return got;
}

bool GsmDialogue::wait(int ms) {
    return clock_.wait(ms, stop_);
}

bool GsmDialogue::dial(const QString& numberGiven) {
    if (m_.connected() || stop_.fired()) return false;
    const TGSMmodem& c = m_.config();
    // The flag is cleared here and set again by any OK during the init commands. If it stays
    // false, the ATD answer is not collected.
    m_.answersCommands = false;

    send("AT" + kCR);
    if (read().contains("OK")) {
        m_.setLastCommand(QStringLiteral("AT"));
        m_.answersCommands = true;
    }
    // The default is written into the config first and then read back, so the AT+CBST command and
    // the check both use it.
    if (c.InitString.isEmpty()) m_.setInitString(QStringLiteral("7,0,1"));
    const QString init = m_.config().InitString;
    const QString initProblem = gsmInitStringProblem(init);
    const QStringList commands = {QStringLiteral("ATE1"),  QStringLiteral("AT&W"),
                                  QStringLiteral("ATZ"),   QStringLiteral("AT+CBST=") + init,
                                  QStringLiteral("AT&D2"), QStringLiteral("ATS7=60")};
    for (const QString& cmd : commands) {
        if (stop_.fired()) return false;
        // A bad init string skips only AT+CBST. The other commands are still sent.
        if (cmd.startsWith(u"AT+CBST=") && !initProblem.isEmpty()) {
            m_.setMessage(initProblem);
            continue;
        }
        send(cmd.toLatin1() + kCR);
        const QByteArray answer = read();
        if (!answer.contains("OK")) {
            m_.setMessage(QStringLiteral("GSM-модем не ответил ОК на комнду ") + cmd);
        } else {
            m_.setLastCommand(cmd);
            m_.setLastAnswer(shown(answer));
            m_.answersCommands = true;
        }
    }

    const QString number = numberGiven.isEmpty() ? c.Phone : numberGiven;
    const QString numberProblem = gsmDialNumberProblem(number);
    // DialAttempts counts retries: 0 gives one attempt, 2 gives three. A negative value gives no
    // attempts and goes straight to sendConfiguration().
    const int attempts = c.DialAttempts < 0 ? 0 : c.DialAttempts + 1;
    for (int a = 1; a <= attempts; ++a) {
        if (stop_.fired()) return false;
        // From the second attempt on, the line is first brought back to command mode with "+++"
        // between silent waits, then hung up with ATH.
        if (a > 1) {
            m_.setMessage(QStringLiteral("Сейчас разъединюсь и ещё попробую позвонить"));
            if (!wait(1000)) return false;
            read();
            if (!wait(1000)) return false;
            send("+++");
            if (!wait(500)) return false;
            send("ATH" + kCR);
            read();
            if (!wait(200)) return false;
            m_.setMessage(QStringLiteral("Разъединился. Шаг набора =") + QString::number(a - 1));
        }
        m_.setMessage(QStringLiteral("Сейчас буду набирать номер"));
        if (!numberProblem.isEmpty()) {
            // Dialling again cannot make the number right.
            m_.setMessage(numberProblem);
            return false;
        }
        const QString command = QStringLiteral("ATD") + number;
        send(command.toLatin1() + kCR);
        // dialMs is taken right after ATD is sent. The 40 s answer limit and endOfCycle's silence
        // both count from it.
        m_.dialMs = clock_.elapsedMs();
        m_.dialTime = Clock::instance().nowMSecs();
        QString text;
        if (m_.answersCommands)
            text = collectDialAnswer();
        else
            m_.setMessage(QStringLiteral("Не буду набирать номер, т.к. модем не отвечает на команды"));
        if (stop_.fired()) return false;
        m_.setLastAnswer(text.trimmed());
        if (text.isEmpty()) {
            m_.setMessage(QStringLiteral("GSM-модем не ответил на команду набора номера"));
        } else {
            m_.setLastCommand(command);
            // BUSY is checked first, then NO CARRIER. Only "CONNECT 9600" counts as connected; any
            // other answer falls through to the next attempt.
            if (has(text, "BUSY")) {
                m_.setMessage(
                    QStringLiteral("BUSY занятость GSM-шлюза (то есть, на него уже кто-то звонит)"));
            } else if (has(text, "NO CARRIER")) {
                m_.setMessage(
                    QStringLiteral("NO CARRIER неудачная попытка соединения. попробую дозвониться ещё раз"));
            } else if (has(text, "CONNECT 9600")) {
                m_.setMessage(QStringLiteral("Соединение прошло удачно! ") + text);
                m_.setConnected(true);
                sendConfiguration();
                return !stop_.fired();
            }
        }
        // The AttemptInterval seconds are waited after the last attempt too.
        if (!wait(c.AttemptInterval * 1000)) return false;
    }
    // The configuration is sent even when no attempt connected, and dial() still returns false.
    sendConfiguration();
    return false;
}

QString GsmDialogue::collectDialAnswer() {
    QByteArray text;
    // The limit counts the whole time since dialling: a modem that keeps
    // talking without the awaited words is given up after 40 s.
    for (int reads = 0; reads < kMaxDialReads && !stop_.fired(); ++reads) {
        text += read();
        // The check runs on the accumulated text, so a word split across two reads is still found.
        if (text.contains("BUSY") || text.contains("NO CARRIER") || text.contains("CONNECT 9600")) break;
        if (clock_.elapsedMs() - m_.dialMs > kDialLimitMs) break;
    }
    return QString::fromLatin1(text);
}

bool GsmDialogue::sendConfiguration() {
    // 7 × 500 ms = 3.5 s of waiting before the payload, and a stop during any of it abandons the
    // send.
    for (int k = 0; k < 7; ++k)
        if (!wait(500)) return false;
    const TGSMmodem& c = m_.config();
    const QByteArray payload =
        gwConfigPayload(c.GatewayPort, c.GatewaySpeed, c.PacketSkipTimeout, c.PacketEndPause);
    // For Type 0 the payload is wrapped with m_.wrap(0, …); other types send it as is.
    send(c.Type == 0 ? m_.wrap(0, payload) : payload, false);
    // Up to 8 reads, ending at the first non-empty one. The reply is not checked, and the result
    // is true either way.
    for (int k = 0; k < 8 && !stop_.fired(); ++k)
        if (!read().isEmpty()) break;
    return true;
}

void GsmDialogue::endOfCycle() {
    const TGSMmodem& c = m_.config();
    // Silence counts from the last reply, or from the dial when none came
    // since; whole minutes of the total time, however long it was.
    const qint64 since = std::max(m_.lastReplyMs, m_.dialMs);
    // since is negative only when neither a reply nor a dial time was recorded. Minutes truncate,
    // so 119 999 ms of silence counts as 1 minute.
    const bool idle = since >= 0 && (clock_.elapsedMs() - since) / 60000 > kIdleMinutes;
    if (c.DisconnectAfterPoll || idle) hangUp();
    // Afterwards the method waits CollectionInterval minutes in one-second steps, returning as
    // soon as a wait reports a stop.
    for (int k = 0; k < c.CollectionInterval * 60; ++k)
        if (!wait(1000)) return;
}

void GsmDialogue::hangUp() {
    // The connected flag is cleared before any hang-up attempt, whether or not ATH later succeeds.
    m_.setConnected(false);
    for (int k = 0; k < 3; ++k)
        read();
    // Hang-up is tried DialAttempts + 1 times and stops at the first OK. When every try fails,
    // only the last answer is kept.
    const int attempts = m_.config().DialAttempts + 1;
    for (int k = 0; k < attempts; ++k) {
        if (!wait(1000)) return;
        send("+++");
        read();
        if (!wait(1500)) return;
        send("ATH" + kCR);
        if (!wait(500)) return;
        const QByteArray answer = read();
        if (answer.contains("OK")) {
            m_.setLastCommand(QStringLiteral("ATH"));
            m_.setMessage(QStringLiteral("Успешное завершение сеанса связи"));
            return;
        }
        m_.setLastAnswer(shown(answer));
    }
}

} // namespace kordan
