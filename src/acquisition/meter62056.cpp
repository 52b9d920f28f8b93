/*
 * Builds the frames sent to a meter and judges the replies that come back. The sign-on, option
 * select and read command are built independently of each other. meterIdentComplete and
 * meterBlockComplete tell a reader when to stop collecting bytes, and meterParseReply checks a
 * collected block and splits it. meterBcc is shared by the command builder and the parser, so a
 * meter's bccSum flag should be the same for both.
 */
#include "acquisition/meter62056.h"

namespace kordan {

QByteArray meterSignOn(const QString& address) {
    return QByteArray("/?") + address.toLatin1() + QByteArray("!\r\n");
}

QByteArray meterOptionSelect() {
    return QByteArray(1, kAck) + QByteArray("051\r\n");
}

// With sum false this is XOR, so bytes 0x52 0x31 give 0x63. With sum true the same bytes give
// 0x83, and the uint8_t cast wraps the total modulo 256.
uint8_t meterBcc(const QByteArray& bytes, bool sum) {
    uint8_t b = 0;
    for (char c : bytes)
        b = sum ? uint8_t(b + uint8_t(c)) : uint8_t(b ^ uint8_t(c));
    return b;
}

QByteArray meterReadCommand(const QString& parameter, bool bccSum) {
    // The checked body starts at "R", so SOH stays outside the BCC while the STX and ETX inside
    // the body are covered.
    QByteArray body = QByteArray("R1") + kStx + parameter.toLatin1() + QByteArray("()") + kEtx;
    return QByteArray(1, kSoh) + body + char(meterBcc(body, bccSum));
}

bool meterIdentComplete(const QByteArray& reply) {
    return reply.endsWith("\r\n");
}

bool meterBlockComplete(const QByteArray& reply) {
    if (reply.size() == 1 && (reply[0] == kAck || reply[0] == kNak)) return true;
    // The bound i + 1 < size demands one byte after ETX or EOT, so a buffer that ends on the
    // terminator itself is still incomplete.
    for (qsizetype i = 0; i + 1 < reply.size(); ++i)
        if (reply[i] == kEtx || reply[i] == kEot) return true;
    return false;
}

bool meterParseReply(const QByteArray& reply, bool bccSum, QStringList* lines) {
    lines->clear();
    // STX, at least one data byte, ETX, BCC.
    if (reply.size() < 4 || reply[0] != kStx || reply[reply.size() - 2] != kEtx) return false;
    const QByteArray checked = reply.mid(1, reply.size() - 2); // data and ETX
    const uint8_t bcc = uint8_t(reply[reply.size() - 1]);
    // XOR is always accepted. The sum is tried only when bccSum is set, so the flag widens what
    // passes rather than switching modes.
    if (bcc != meterBcc(checked, false) && !(bccSum && bcc == meterBcc(checked, true))) return false;
    const QByteArray data = reply.mid(1, reply.size() - 3);
    // A stray STX or ETX inside the data rejects the whole reply.
    if (data.contains(kStx) || data.contains(kEtx)) return false;
    QString text;
    int running = 0;
    for (char c : data) {
        if (c == '\'' || c == ')') continue;
        // The counter runs across the whole reply, not per line, which numbers the second line's
        // value 2.
        if (c == '(')
            text += QString::number(++running) + u'=';
        else
            text += QChar::fromLatin1(c);
    }
    for (const QString& l : text.split(QStringLiteral("\r\n"))) {
        const QString t = l.trimmed();
        if (!t.isEmpty()) lines->append(t);
    }
    // Data that trims down to nothing gives false even when the BCC matched.
    return !lines->isEmpty();
}

QStringList meterFailureLines(const QString& parameter) {
    QStringList out;
    for (int k = 1; k <= 6; ++k)
        out << parameter + QString::number(k) + QStringLiteral("=Не известно");
    return out;
}

QString meterParameterOf(const QString& item) {
    // Only one trailing digit goes: "VOLT3" gives "VOLT", "VOLT12" gives "VOLT1", and "VOLT" stays
    // as it is.
    if (!item.isEmpty() && item.back() >= u'0' && item.back() <= u'9') return item.left(item.size() - 1);
    return item;
}

} // namespace kordan
