/*
 * Reads and writes the machine settings kept in load.ini through IniFile, and picks the program
 * folder. Reading starts from a default-built LoadIniSettings and lets each present key override
 * one field, correcting values that are out of range. Writing loads the existing file first, so
 * only the known keys change and every other line survives. resolveProgramFolder chooses among an
 * explicit folder, the executable's folder and the user's data folder, then creates and checks the
 * result.
 */
#include "model/settings.h"

#include "common/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kordan {
namespace {

// Each name is trimmed; a list that does not split into exactly 12 names, for example eleven,
// falls back to the whole default list rather than mixing old and new names.
QStringList readNames(const IniFile& ini, QStringView key, const QStringList& def) {
    if (!ini.hasKey(u"Locale", key)) return def;
    QStringList names = ini.readString(u"Locale", key).split(u',');
    for (QString& n : names)
        n = n.trimmed();
    return names.size() == 12 ? names : def;
}

// Only a value of exactly one character is taken: an empty value or one such as ", " keeps the
// default.
QChar readChar(const IniFile& ini, QStringView key, QChar def) {
    const QString s = ini.readString(u"Locale", key);
    return s.size() == 1 ? s[0] : def;
}

// An empty value keeps the default format.
QString readFormat(const IniFile& ini, QStringView key, const QString& def) {
    const QString s = ini.readString(u"Locale", key);
    return s.isEmpty() ? def : s;
}

// A relative path is resolved against the current directory, then "." and ".." parts are folded
// away.
QString cleanPath(const QString& p) {
    return QDir::cleanPath(QDir(p).absolutePath());
}

bool isWritableDir(const QString& p) {
    const QFileInfo fi(p);
    return fi.isDir() && fi.isWritable();
}

} // namespace

Locale readLocale(const IniFile& ini) {
    Locale l;
    l.decimalSeparator = readChar(ini, u"DecimalSeparator", l.decimalSeparator);
    l.dateSeparator = readChar(ini, u"DateSeparator", l.dateSeparator);
    l.timeSeparator = readChar(ini, u"TimeSeparator", l.timeSeparator);
    l.shortDateFormat = readFormat(ini, u"ShortDateFormat", l.shortDateFormat);
    l.longDateFormat = readFormat(ini, u"LongDateFormat", l.longDateFormat);
    l.shortTimeFormat = readFormat(ini, u"ShortTimeFormat", l.shortTimeFormat);
    l.longTimeFormat = readFormat(ini, u"LongTimeFormat", l.longTimeFormat);
    l.monthNames = readNames(ini, u"MonthNames", l.monthNames);
    l.shortMonthNames = readNames(ini, u"ShortMonthNames", l.shortMonthNames);
    return l;
}

LoadIniSettings LoadIniSettings::read(const IniFile& ini) {
    LoadIniSettings s;
    s.Load = ini.readString(u"Autorun", u"Load", s.Load);
    s.Avtozapusk = ini.readBool(u"Autorun", u"Avtozapusk", s.Avtozapusk);
    s.AdviceCallback = ini.readBool(u"OPC", u"AdviceCallback", s.AdviceCallback);
    s.DataCallback = ini.readBool(u"OPC", u"DataCallback", s.DataCallback);
    s.ReadSynchronously = ini.readBool(u"OPC", u"ReadSynchronously", s.ReadSynchronously);
    s.OPCUpdateRate = ini.readInteger(u"OPC", u"OPCUpdateRate", s.OPCUpdateRate);
    // Out of range, for example 50 or 0, means 500, not the nearer limit of 100.
    if (s.OPCUpdateRate < kMinUpdateRate || s.OPCUpdateRate > kMaxUpdateRate)
        s.OPCUpdateRate = kDefaultUpdateRate;
    s.RashirenLog = ini.readBool(u"OPC", u"RashirenLog", s.RashirenLog);
    s.CanArch = ini.readBool(u"DB", u"CanArch", s.CanArch);
    s.OperatorResetMinutes = ini.readInteger(u"Operator", u"ResetAfterMinutes", s.OperatorResetMinutes);
    // A negative value counts as 0, which means the operator's registration never ends.
    if (s.OperatorResetMinutes < 0) s.OperatorResetMinutes = 0;
    s.DmzMasters = ini.readString(u"DMZ", u"Masters").trimmed();
    s.locale = readLocale(ini);
    return s;
}

LoadIniSettings LoadIniSettings::read(const QString& path) {
    IniFile ini;
    // A missing or unreadable file gives every default value.
    if (!ini.load(path)) return LoadIniSettings();
    return read(ini);
}

void LoadIniSettings::writeTo(IniFile& ini) const {
    ini.writeString(u"Autorun", u"Load", Load);
    ini.writeBool(u"Autorun", u"Avtozapusk", Avtozapusk);
    ini.writeBool(u"OPC", u"AdviceCallback", AdviceCallback);
    ini.writeBool(u"OPC", u"DataCallback", DataCallback);
    ini.writeBool(u"OPC", u"ReadSynchronously", ReadSynchronously);
    ini.writeInteger(u"OPC", u"OPCUpdateRate", OPCUpdateRate);
    ini.writeBool(u"OPC", u"RashirenLog", RashirenLog);
    ini.writeBool(u"DB", u"CanArch", CanArch);
    // A file without the key keeps meaning "this machine only" until one is typed.
    if (!DmzMasters.trimmed().isEmpty() || ini.hasKey(u"DMZ", u"Masters"))
        ini.writeString(u"DMZ", u"Masters", DmzMasters.trimmed());
}

bool LoadIniSettings::write(const QString& path, QString* error) const {
    IniFile ini;
    // An existing file we cannot read is not overwritten: its other lines
    // would be lost.
    if (!ini.load(path, error)) return false;
    writeTo(ini);
    return ini.save(error);
}

ProgramFolder resolveProgramFolder(const QString& homeOption, const QString& envHome, const QString& exeDir) {
    ProgramFolder r;
    // The command-line option wins over the environment value; the executable's folder is
    // considered only when both are empty.
    QString chosen = !homeOption.isEmpty() ? homeOption : envHome;
    if (chosen.isEmpty()) {
        // The executable's folder is used only when it already exists and can be written; it is
        // never created, and no error is set on this path.
        if (!exeDir.isEmpty() && isWritableDir(exeDir)) {
            r.path = cleanPath(exeDir);
            return r;
        }
        // Neither explicit nor usable executable folder: a "kordan" folder under the user's data
        // location.
        chosen =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kordan");
    }
    r.path = cleanPath(chosen);
    // mkpath also succeeds for a folder that exists, so the write check still runs; on either
    // error the path is still returned with the reason.
    if (!QDir().mkpath(r.path))
        r.error = QStringLiteral("Не удалось создать папку программы ") + r.path;
    else if (!isWritableDir(r.path))
        r.error = QStringLiteral("Нет права записи в папку программы ") + r.path;
    return r;
}

ProgramFolder resolveProgramFolder(const QString& homeOption) {
    // Without an application object the executable's folder is empty, so the data-folder fallback
    // applies.
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return resolveProgramFolder(homeOption, qEnvironmentVariable("KORDAN_HOME"), exeDir);
}

} // namespace kordan
