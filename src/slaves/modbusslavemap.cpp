#include "slaves/modbusslavemap.h"

namespace kordan {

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
    for (const TMBConnections& row : map.Coils)
        for (int i = 1; i <= n; ++i) {
            Tx2& v = vars.perem(i);
            if (v.Perem != row.VarName) continue;
            v.Slave_Type = 0;
            v.Slave_Addr = row.Address;
        }
    for (TMBConnections& row : map.DiscreteInputs) {
        const int type = row.InfoType >= 1 && row.InfoType <= 3 ? row.InfoType : 1;
        row.MainIndex = 0;
        for (int i = 1; i <= n; ++i) {
            Tx2& v = vars.perem(i);
            const bool main = !row.VarName.isEmpty() && v.Perem == row.VarName;
            const bool inverse = !main && !row.InverseName.isEmpty() && v.Perem == row.InverseName;
            if (!main && !inverse) continue;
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
            for (int i = 1; i <= n; ++i) {
                Tx2& v = vars.perem(i);
                if (v.Perem == row.InverseName && v.Slave_Type == 1 && v.Slave_Addr == row.Address &&
                    v.Inverse == 1)
                    v.Pair_Index = row.MainIndex;
            }
    }
    for (const TMBConnections& row : map.Registers)
        for (int i = 1; i <= n; ++i) {
            Tx2& v = vars.perem(i);
            if (v.Perem != row.VarName) continue;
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
