/*
 * Builds what the pages read from the variable table: the list of object groups, a layout of
 * pre-encoded row cells split by Diskr, and snapshots that copy every variable's Value.
 * buildLayout runs once per run, while takeSnapshot runs on each publish and shares the layout
 * pointer rather than copying the layout.
 */
#include "archives/web/websnapshot.h"

#include "archives/web/webtext.h"
#include "model/variabletable.h"

#include <QSet>

namespace kordan::web {

std::vector<WebGroup> BuildObjectGroups(const VariableTable& vars) {
    std::vector<WebGroup> groups;
    QSet<QString> seen;
    // Variables are numbered from 1; each name is kept where it first appears, and the scan stops
    // once kMaxObjectGroups names are taken.
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        const Tx2& v = vars.perem(i);
        if (v.Obj_Eng_Name.isEmpty() || seen.contains(v.Obj_Eng_Name)) continue;
        if (int(groups.size()) >= kMaxObjectGroups) break;
        seen.insert(v.Obj_Eng_Name);
        groups.push_back({v.Obj_Rus_Name.isEmpty() ? v.Obj_Eng_Name : v.Obj_Rus_Name, v.Obj_Eng_Name});
    }
    return groups;
}

std::shared_ptr<const WebLayout> buildLayout(const VariableTable& vars, const QString& projectFolder,
                                             int refreshSeconds) {
    auto layout = std::make_shared<WebLayout>();
    layout->groups = BuildObjectGroups(vars);
    layout->projectFolder = projectFolder;
    layout->refreshSeconds = refreshSeconds;
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        const Tx2& v = vars.perem(i);
        // Only Diskr above 1 is skipped; 0 goes to the measurement rows and any other value to the
        // discrete rows.
        if (v.Diskr > 1) continue;
        WebRow row;
        row.index = i;
        row.group = v.Obj_Eng_Name;
        row.cells = "<td>";
        appendEscaped(row.cells, v.Obj_Rus_Name.isEmpty() ? v.Obj_Eng_Name : v.Obj_Rus_Name);
        row.cells += "</td><td>";
        appendEscaped(row.cells, v.Rus_name.isEmpty() ? v.Perem : v.Rus_name);
        row.cells += "</td>";
        (v.Diskr == 0 ? layout->measurementRows : layout->discreteRows).push_back(std::move(row));
    }
    return layout;
}

std::shared_ptr<const WebSnapshot> takeSnapshot(const VariableTable& vars,
                                                std::shared_ptr<const WebLayout> layout,
                                                std::vector<ActiveAlarmRow> alarms) {
    auto s = std::make_shared<WebSnapshot>();
    s->layout = std::move(layout);
    const int n = vars.PeremCount();
    s->values.reserve(size_t(n) + 1);
    // The empty entry at index 0 lets values be indexed directly by table number.
    s->values.emplace_back();
    for (int i = 1; i <= n; ++i)
        s->values.push_back(vars.perem(i).Value);
    s->alarms = std::move(alarms);
    return s;
}

} // namespace kordan::web
