#pragma once
// What the web pages read. The engine thread builds it and publishes it as
// one immutable object; the request threads only ever read a published one,
// so they never touch the variable table, the alarm list or the groups, and
// a request never waits for the engine (nor the engine for a request beyond
// swapping one pointer).
#include "engine/services.h"

#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kordan {
class VariableTable;
}

namespace kordan::web {

// The object group table (`TNames_PS`) as the pages show it.
struct WebGroup {
    QString Caption; // Obj_Rus_Name of the group's first variable, else its Name
    QString Name;    // an Obj_Eng_Name of the variable table, unique, never empty
};
constexpr int kMaxObjectGroups = 11000;

// Distinct non-empty `Obj_Eng_Name`s in table order (exact comparison), at
// most kMaxObjectGroups; later groups are left out of the choice list.
std::vector<WebGroup> BuildObjectGroups(const VariableTable& vars);

// A variable's row on the measurements or signals page, without its value.
struct WebRow {
    int index = 0;     // in the variable table, from 1
    QString group;     // Obj_Eng_Name, for the group choice
    std::string cells; // the object and name cells, encoded once per run
};

// What stays the same for a whole run: the groups, the rows' fixed parts,
// the folder of the history files and the page refresh.
struct WebLayout {
    std::vector<WebGroup> groups;
    std::vector<WebRow> measurementRows; // Diskr = 0
    std::vector<WebRow> discreteRows;    // Diskr = 1
    QString projectFolder;               // history/yyyy/mm/dd lies under it
    int refreshSeconds = 0;              // load.ini [Web] Refresh; 0: no refresh line
};
// Builds the layout from the table as it stands at the start of run mode.
std::shared_ptr<const WebLayout> buildLayout(const VariableTable& vars, const QString& projectFolder,
                                             int refreshSeconds);

// One published view of the running system.
struct WebSnapshot {
    std::shared_ptr<const WebLayout> layout;
    std::vector<QString> values; // Value of every variable, by table index (0 unused)
    std::vector<ActiveAlarmRow> alarms;

    // The rows of every measurement or every signal, rendered once by the
    // first request that shows them all; later requests of the same
    // snapshot copy them.
    struct RenderedRows {
        std::once_flag once;
        std::string text;
    };
    mutable RenderedRows allMeasurementRows, allSignalRows;
};
std::shared_ptr<const WebSnapshot> takeSnapshot(const VariableTable& vars,
                                                std::shared_ptr<const WebLayout> layout,
                                                std::vector<ActiveAlarmRow> alarms);

// The published snapshot, swapped as a whole.
class SnapshotBox {
public:
    void publish(std::shared_ptr<const WebSnapshot> s) {
        std::lock_guard lock(m_);
        s_.swap(s);
        // The old snapshot (in s) is released outside the lock, after return.
    }
    std::shared_ptr<const WebSnapshot> current() const {
        std::lock_guard lock(m_);
        return s_;
    }

private:
    mutable std::mutex m_;
    std::shared_ptr<const WebSnapshot> s_;
};

} // namespace kordan::web
