// kordan check PROJECT: reads a project file and prints what it holds.
#include "commands.h"
#include "model/projectfile.h"
#include "model/unservedsources.h"
#include "scripts/scriptlint.h"

#include <cstdio>
#include <map>

using namespace kordan;

namespace {

// Any slot value outside the listed Slot_ constants prints as "unknown", so every counted kind
// still gets a label in the summary.
const char* sourceKindName(int slot) {
    switch (slot) {
    case Slot_None:
        return "none";
    case Slot_Constant:
        return "constant";
    case Slot_File:
        return "file";
    case Slot_DDE:
        return "DDE";
    case Slot_Measurement:
        return "measurement";
    case Slot_Computed:
        return "computed";
    case Slot_SetPoint:
        return "set-point";
    case Slot_SimpleModbus:
        return "simple Modbus";
    case Slot_CE6850:
        return "CE6850";
    case Slot_OPC:
        return "OPC";
    case Slot_IniFile:
        return "ini file";
    case Slot_DMZ:
        return "DMZ";
    case Slot_ModbusMaster:
        return "Modbus master";
    default:
        return "unknown";
    }
}

// Writes the text as raw UTF-8 bytes with fwrite, not through a printf format, so a '%' inside a
// scheme or variable name is printed as it is.
void out(const QString& s) {
    const QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    std::fputc('\n', stdout);
}

} // namespace

// Returns 2 on a wrong argument count and 1 when the project cannot be opened or reading stopped
// early; otherwise 0, even when sections were missing.
int cmdCheck(const QStringList& args) {
    if (args.size() != 1) {
        std::fputs("usage: kordan check PROJECT\n", stderr);
        return 2;
    }
    Project p;
    const ProjectReadReport rep = openProject(p, args[0]);
    // When opened is false nothing usable was read, so no summary is printed and only the report's
    // error goes to stderr.
    if (!rep.opened) {
        std::fprintf(stderr, "kordan check: %s\n", rep.error.toUtf8().constData());
        return 1;
    }
    out(QStringLiteral("Project: %1").arg(args[0]));
    out(QStringLiteral("Schemes: %1").arg(p.schemes.size()));
    for (const QString& problem : rep.schemeProblems)
        out(QStringLiteral("  ") + problem);
    // std::map keeps the kinds sorted by slot number, so the per-kind lines come out in ascending
    // slot order, each kind present once.
    std::map<int, int> kinds;
    // Variables are numbered from 1 to PeremCount inclusive; with 3 variables, perem(1), perem(2)
    // and perem(3) are counted.
    for (int i = 1; i <= p.vars.PeremCount(); ++i)
        ++kinds[p.vars.perem(i).slot];
    out(QStringLiteral("Variables: %1").arg(p.vars.PeremCount()));
    for (const auto& [slot, n] : kinds)
        out(QStringLiteral("  kind %1 (%2): %3")
                .arg(slot)
                .arg(QString::fromLatin1(sourceKindName(slot)))
                .arg(n));
    // The DDE block is printed only when ddeSources returns at least one line.
    const QStringList dde = ddeSources(p);
    if (!dde.isEmpty()) {
        out(QStringLiteral("Not served on this platform (no DDE): %1").arg(dde.size()));
        for (const QString& line : dde)
            out(QStringLiteral("  ") + line);
    }
    out(QStringLiteral("Script timers: %1").arg(p.Timers.size()));
    out(QStringLiteral("Alarms: %1").arg(p.Alarms.size()));
    out(QStringLiteral("Users: %1").arg(p.Users.Users.size()));
    out(QStringLiteral("Navigation entries: %1").arg(p.Navigation.size()));
    out(QStringLiteral("OPC server entries: %1").arg(p.OpcServers.size()));
    // Register groups are totalled over all Modbus master devices; two devices with 3 and 5 groups
    // print "register groups: 8".
    size_t groups = 0;
    for (const TModBus_dev& d : p.ModbusMaster.Devices)
        groups += d.Groups.size();
    out(QStringLiteral("Modbus devices: %1, register groups: %2")
            .arg(p.ModbusMaster.Devices.size())
            .arg(groups));
    out(QStringLiteral("GSM modems: %1").arg(p.GsmModems.size()));
    // The first number is the sum of the three maps; 4 coils, 2 discrete inputs and 10 registers
    // print 16.
    out(QStringLiteral("Slave map rows: %1 (coils %2, discrete inputs %3, registers %4)")
            .arg(p.Slave.Coils.size() + p.Slave.DiscreteInputs.size() + p.Slave.Registers.size())
            .arg(p.Slave.Coils.size())
            .arg(p.Slave.DiscreteInputs.size())
            .arg(p.Slave.Registers.size()));
    out(QStringLiteral("Reports: %1").arg(p.Reports.size()));
    out(QStringLiteral("Value arrays: %1").arg(p.vars.ArrayCount()));
    const QStringList scriptLines = scriptProblems(p);
    out(QStringLiteral("Script lines that can never run: %1").arg(scriptLines.size()));
    for (const QString& line : scriptLines)
        out(QStringLiteral("  ") + line);
    // The two notes are else-if, so only one appears; a stopped read wins, and only it makes the
    // exit code 1.
    if (rep.stoppedEarly) {
        out(QStringLiteral("Reading stopped at line %1, section %2 (%3): %4")
                .arg(rep.stopLine)
                .arg(rep.stopSectionNumber)
                .arg(rep.stopSection, rep.error));
        // What was read is shown, but the file was not read whole.
        return 1;
    } else if (rep.missingFromSection > 0) {
        // This note is informational only: the command still returns 0.
        out(QStringLiteral("Older file: sections from %1 (%2) on are missing and read as zeros")
                .arg(rep.missingFromSection)
                .arg(projectSectionName(rep.missingFromSection)));
    }
    return 0;
}
