#pragma once
// Machine settings: load.ini in the program folder, and where that folder is.
#include "common/datetime.h"

#include <QString>

namespace kordan {

class IniFile;

struct LoadIniSettings {
    static constexpr int kMinUpdateRate = 100;
    static constexpr int kMaxUpdateRate = 600000;
    static constexpr int kDefaultUpdateRate = 500;

    // [Autorun]
    QString Load;            // project (.kpr) or scheme (.shm) opened at start
    bool Avtozapusk = false; // start run mode after opening it
    // [OPC]
    bool AdviceCallback = false;
    bool DataCallback = true;
    bool ReadSynchronously = false;
    int OPCUpdateRate = kDefaultUpdateRate; // ms
    bool RashirenLog = false;               // extended OPC log
    // [DB]
    bool CanArch = false; // temporary files for the database archive
    // [Operator]
    int OperatorResetMinutes = 0; // ResetAfterMinutes: registration ends after this long idle; 0 = never
    // [DMZ]
    // Masters: the IP addresses (comma-separated) whose data the DMZ slave
    // accepts; empty or missing: this machine only.
    QString DmzMasters;
    // [Locale] (read only; the settings dialog does not write it)
    Locale locale;

    // Missing or unreadable file: every value keeps its default. A value that
    // is not a number keeps its default; an update rate outside 100..600000
    // is taken as 500.
    static LoadIniSettings read(const QString& path);
    static LoadIniSettings read(const IniFile& ini);
    // Writes the Autorun, OPC and DB keys (and DMZ Masters when set or
    // present) into the file, keeping every other line. False and the reason
    // when the file cannot be read or written; the old file then stays as it
    // was.
    bool write(const QString& path, QString* error = nullptr) const;
    void writeTo(IniFile& ini) const;
};

// The [Locale] section: each key overrides one part of the Russian default.
//   DecimalSeparator=,  DateSeparator=.  TimeSeparator=:
//   ShortDateFormat=dd.MM.yyyy  LongDateFormat=d MMMM yyyy
//   ShortTimeFormat=H:mm  LongTimeFormat=H:mm:ss
//   MonthNames=январь,февраль,...   (12 names; ignored unless exactly 12)
//   ShortMonthNames=янв,фев,...     (12 names)
Locale readLocale(const IniFile& ini);

// The program folder (load.ini, Data, SQL, web, Sounds). An explicit folder
// (--home, else KORDAN_HOME) wins; without one, the executable's folder when
// it is writable, else the user's data folder ".../kordan". The folder is
// created when missing.
struct ProgramFolder {
    QString path;  // absolute, without a trailing "/"
    QString error; // set when the chosen folder cannot be created or written
};
ProgramFolder resolveProgramFolder(const QString& homeOption, const QString& envHome, const QString& exeDir);
// The same with KORDAN_HOME and the running executable's folder.
ProgramFolder resolveProgramFolder(const QString& homeOption = QString());

} // namespace kordan
