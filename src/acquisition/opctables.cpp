/*
 * Turns the variable table into the client's connection and item lists in one pass. Each OPC-slot
 * variable appends an item, gets that item's number written back, and is tied either to a
 * connection found by scanning those made so far or to one appended new. The returned tables are
 * built fresh on each call.
 */
#include "acquisition/opctables.h"

#include "model/variabletable.h"

namespace kordan {

OpcTables buildOpcTables(VariableTable& vars, const std::vector<OPCservertype>& configured, int defaultRate) {
    OpcTables t;
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        Tx2& v = vars.perem(i);
        if (v.slot != Slot_OPC) continue;
        OpcItemEntry item;
        item.name = v.Perem;
        item.varIndex = i;
        item.itemId = v.TopicName;
        t.items.push_back(item);
        // Item numbers are 1-based positions: the third OPC variable found gets 3.
        v.OPC_Item = int32_t(t.items.size());

        const OPCservertype* entry = nullptr;
        for (const OPCservertype& s : configured)
            if (s.ObjectName == v.AppName) entry = &s;
        int found = 0;
        for (size_t c = 0; c < t.connections.size(); ++c) {
            const OpcConnectionEntry& e = t.connections[c];
            if ((e.ProgID == v.AppName && e.ComputerName == v.Path) || e.ObjectName == v.AppName)
                found = int(c) + 1;
        }
        if (found == 0) {
            OpcConnectionEntry e;
            if (entry) {
                e.ProgID = entry->ProgID;
                e.ComputerName = entry->ComputerName;
                e.ObjectName = entry->ObjectName;
                e.UpdateRate = entry->UpdateRate;
            } else {
                e.ProgID = v.AppName;
                e.ComputerName = v.Path;
                e.UpdateRate = defaultRate;
            }
            t.connections.push_back(e);
            // A new connection's number is the list size after the push, so the first one made is
            // 1.
            found = int(t.connections.size());
        }
        t.items.back().connection = found;
    }
    return t;
}

} // namespace kordan
