#include "model/unservedsources.h"

#include "model/project.h"

namespace kordan {

QStringList ddeSources(const Project& project) {
    QStringList lines;
    const VariableTable& vars = project.vars;
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        const Tx2& v = vars.perem(i);
        if (v.slot != Slot_DDE) continue;
        lines << QStringLiteral("variable %1 (service %2, topic %3, item %4)")
                     .arg(v.Perem, v.AppName, v.TopicName, v.ItemName);
    }
    // Elements of the older schemes: a discrete input (kind 4, subtype 1)
    // whose data source is a DDE item (type 2).
    const SchemeSet& schemes = project.openSchemes;
    for (int k = 0; k < schemes.count(); ++k) {
        const Scheme& s = schemes.scheme(k);
        for (const DrawnElement& e : s.elements)
            if (e.used && e.kind == 4 && e.subtype == 1 && e.sourceType == 2)
                lines << QStringLiteral("element %1 on scheme %2").arg(e.name, s.name);
    }
    return lines;
}

} // namespace kordan
