/*
 * Maps a stored port name to a device path. Absolute paths pass through, and COM names, with an
 * optional device prefix and trailing colon, are looked up in load.ini's Ports section and
 * otherwise become a ttyS device.
 */
#include "common/serialportname.h"

#include "common/inifile.h"

#include <QDir>
#include <QRegularExpression>

namespace kordan {

QString serialDevicePath(const QString& stored, const QString& programFolder) {
    const QString name = stored.trimmed();
    if (name.startsWith(u'/')) return name;
    static const QRegularExpression com(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM(\\d{1,3}):?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(name);
    if (!m.hasMatch()) return name;
    const int n = m.captured(1).toInt();
    if (!programFolder.isEmpty()) {
        const IniFile ini(QDir(programFolder).filePath(QStringLiteral("load.ini")));
        const QString mapped = ini.readString(u"Ports", QStringLiteral("COM%1").arg(n)).trimmed();
        if (!mapped.isEmpty()) return mapped;
    }
    // COM1 gives /dev/ttyS0; COM0 is returned as stored.
    return n >= 1 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : name;
}

} // namespace kordan
