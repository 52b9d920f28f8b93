/*
 * Resolves a sound name to an existing file: the name as given, then under the program folder,
 * then in its Sounds subfolder, else empty.
 */
#include "common/soundfile.h"

#include <QDir>
#include <QFileInfo>

namespace kordan {

QString findSoundFile(const QString& name, const QString& programFolder) {
    if (name.isEmpty()) return {};
    QString n = name;
    n.replace(u'\\', u'/');
    if (QFileInfo(n).isFile()) return n;
    if (programFolder.isEmpty()) return {};
    const QDir dir(programFolder);
    if (QFileInfo(dir.filePath(n)).isFile()) return dir.filePath(n);
    const QString inSounds = dir.filePath(QStringLiteral("Sounds/") + n);
    if (QFileInfo(inSounds).isFile()) return inSounds;
    return {};
}

} // namespace kordan
