#pragma once
// The slave map as the running slave sees it: the per-variable slave fields
// computed from the three tables when run mode starts, and which variables sit
// at each coil and register address, so a write from a master finds its
// variables without a scan of the whole table.
#include "model/config/modbusslaveconfig.h"
#include "model/variabletable.h"

#include <unordered_map>
#include <vector>

namespace kordan {

// Sets Slave_Type, Slave_Addr, Reg_Format, IEC_Type, Inverse, Pair_Index,
// Pair_Wait of every variable and the main variable index of the
// discrete-input rows. Coils, then discrete inputs, then registers; a
// variable named in several rows keeps the last row that matched.
void applySlaveMap(VariableTable& vars, ModbusSlaveConfig& map);

class SlaveAddressIndex {
public:
    // Built from the per-variable fields (after applySlaveMap).
    void build(const VariableTable& vars);
    void clear();
    // Indices of the variables at a coil / register address, in table order.
    const std::vector<int>& coilVariables(int addr) const { return find(coils_, addr); }
    const std::vector<int>& registerVariables(int addr) const { return find(registers_, addr); }

private:
    using Map = std::unordered_map<int, std::vector<int>>;
    static const std::vector<int>& find(const Map& m, int addr);
    Map coils_;
    Map registers_;
};

} // namespace kordan
