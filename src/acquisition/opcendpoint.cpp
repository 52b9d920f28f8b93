/*
 * Maps a computer name to either the local socket of a server name or a TCP host and port. It also
 * lists the local socket files that servers create in the runtime folder, one per server name,
 * each named with a fixed prefix.
 */
#include "acquisition/opcendpoint.h"

#include "acquisition/opcwire.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kordan::opc {

namespace {
const QString kPrefix = QStringLiteral("kordan-opc.");
}

Endpoint parseComputer(const QString& computer) {
    Endpoint e;
    const QString c = computer.trimmed();
    if (c.isEmpty()) return e;
    e.local = false;
    e.port = kDefaultTcpPort;
    e.host = c;
    // "host:port"; an IPv6 address goes in brackets when a port follows.
    const qsizetype colon = c.lastIndexOf(u':');
    const bool bracketed = c.startsWith(u'[');
    // A colon splits off a port only when it is the only colon, or when the text is bracketed and
    // the colon follows ']'. So "plant:4900" gives plant and 4900, "[::1]:4900" gives ::1 and
    // 4900, and "fe80::1" stays whole with the default port.
    if (colon > 0 && (bracketed ? c.at(colon - 1) == u']' : c.indexOf(u':') == colon)) {
        bool ok = false;
        const uint port = c.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            e.error = QStringLiteral("bad port in \"%1\"").arg(c);
            return e;
        }
        e.port = quint16(port);
        e.host = c.left(colon);
    }
    // Brackets around a host are dropped with or without a port, so "[::1]" gives ::1.
    if (e.host.startsWith(u'[') && e.host.endsWith(u']')) e.host = e.host.mid(1, e.host.size() - 2);
    if (e.host.isEmpty()) e.error = QStringLiteral("no host in \"%1\"").arg(c);
    return e;
}

bool validServerName(const QString& progId) {
    if (progId.isEmpty() || progId.size() > 200 || progId == u"." || progId == u"..") return false;
    for (QChar ch : progId)
        if (ch == u'/' || ch.unicode() < 0x20 || ch.unicode() == 0x7F) return false;
    return true;
}

QString runtimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

QString localSocketPath(const QString& progId) {
    return QDir(runtimeFolder()).filePath(kPrefix + progId);
}

QStringList localServerNames() {
    QStringList names;
    const QDir dir(runtimeFolder());
    // QDir::System is needed because sockets are not regular files on Unix; the prefix is stripped
    // from each name before it is returned.
    const QStringList entries = dir.entryList({kPrefix + u'*'}, QDir::System | QDir::Files | QDir::Hidden);
    for (const QString& e : entries)
        names << e.mid(kPrefix.size());
    names.sort();
    names.removeDuplicates();
    return names;
}

} // namespace kordan::opc
