#include "slaves/modbusslavemap.h"

#include <QHash>
#include <algorithm>

namespace kordan {

namespace {

// Indices of the variables of each name, in table order: a map of thousands
// of rows is then applied without comparing every row with every variable.
using VariablesByName = QHash<QString, std::vector<int>>;

const std::vector<int>& named(const VariablesByName& byName, const QString& name) {
    static const std::vector<int> none;
    if (name.isEmpty()) return none; // a row without a name maps no variable
    const auto it = byName.constFind(name);
    return it == byName.cend() ? none : it.value();
}

} // namespace

void applySlaveMap(VariableTable& vars, ModbusSlaveConfig& map) {
    const int n = vars.PeremCount();
    for (int i = 1; i <= n; ++i) {
        Tx2& v = vars.perem(i);
        v.Slave_Type = -1;
        v.Slave_Addr = -1;
        // The pairing of the last run would otherwise survive a row's removal.
        v.Inverse = 0;
        v.Pair_Index = 0;
        v.Pair_Wait = {0, 0};
    }
    VariablesByName byName;
    for (int i = 1; i <= n; ++i)
        byName[vars.perem(i).Perem].push_back(i);

    for (const TMBConnections& row : map.Coils)
        for (int i : named(byName, row.VarName)) {
            Tx2& v = vars.perem(i);
            v.Slave_Type = 0;
            v.Slave_Addr = row.Address;
        }
    for (TMBConnections& row : map.DiscreteInputs) {
        const int type = row.InfoType >= 1 && row.InfoType <= 3 ? row.InfoType : 1;
        row.MainIndex = 0;
        // Both members in table order, as one scan over the table would meet them.
        std::vector<int> members;
        if (!row.VarName.isEmpty()) members = named(byName, row.VarName);
        if (!row.InverseName.isEmpty() && row.InverseName != row.VarName) {
            const std::vector<int>& inv = named(byName, row.InverseName);
            members.insert(members.end(), inv.begin(), inv.end());
            std::sort(members.begin(), members.end());
        }
        for (int i : members) {
            Tx2& v = vars.perem(i);
            const bool main = !row.VarName.isEmpty() && v.Perem == row.VarName;
            const bool inverse = !main;
            v.Slave_Type = 1;
            v.Slave_Addr = row.Address;
            v.IEC_Type = type;
            v.Inverse = inverse ? 1 : 0;
            v.Pair_Wait[inverse ? 1 : 0] = 1;
            if (main) row.MainIndex = i;
        }
        // The inverse member learns its main member once the whole table
        // was seen, so the order of the two in the table does not matter.
        if (type == 3 && !row.InverseName.isEmpty())
            for (int i : named(byName, row.InverseName)) {
                Tx2& v = vars.perem(i);
                if (v.Slave_Type == 1 && v.Slave_Addr == row.Address && v.Inverse == 1)
                    v.Pair_Index = row.MainIndex;
            }
    }
    for (const TMBConnections& row : map.Registers)
        for (int i : named(byName, row.VarName)) {
            Tx2& v = vars.perem(i);
            v.Slave_Type = 4;
            v.Slave_Addr = row.Address;
            v.Reg_Format = row.Format;
        }
}

void SlaveAddressIndex::build(const VariableTable& vars) {
    clear();
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        const Tx2& v = vars.perem(i);
        if (v.Slave_Type == 0)
            coils_[v.Slave_Addr].push_back(i);
        else if (v.Slave_Type == 4)
            registers_[v.Slave_Addr].push_back(i);
    }
}

void SlaveAddressIndex::clear() {
    coils_.clear();
    registers_.clear();
}

const std::vector<int>& SlaveAddressIndex::find(const Map& m, int addr) {
    static const std::vector<int> none;
    const auto it = m.find(addr);
    return it == m.end() ? none : it->second;
}

} // namespace kordan
