#pragma once
// The row table of the Modbus master: every device's link row and one row per
// register of its groups, numbered from 101 with one free number between two
// devices; the binding of variables to rows by item name; the last value of
// every row. Main thread only.
#include "model/config/modbusmasterconfig.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kordan {

class VariableTable;

struct ModbusRow {
    int device = 0; // 1-based device number; 0: the row is unused
    int group = 0;  // 1-based; 0 on a link row
    int index = 0;  // 1-based within the group
    int reg = 0;    // register number
    int regType = 0;
    int format = 0;
};

// One row of the binding table.
struct TIndent {
    QString item;
    int var = 0;       // bound variable, 0 = none
    bool bad = false;  // the last read of the row failed
    bool read = false; // a read of the row has been applied since the start
    QString text;      // the text last delivered for a good value
    int valueKind = 0; // 5 floating point, 11 boolean
};

class ModbusRows {
public:
    static constexpr int kFirstRow = 101;
    static constexpr int kMaxRow = 39999;

    // Numbers the rows of the devices (their link rows and group first/last
    // rows are written back into `devices`) and sets every device's number.
    void number(std::vector<TModBus_dev>& devices);
    // Numbers the rows and binds the variables of kind 23 by device name and
    // item name; each bound variable gets its row in MB_Item, the others 0.
    void bind(std::vector<TModBus_dev>& devices, VariableTable& vars);

    int lastRow() const { return int(rows_.size()) - 1; }
    const ModbusRow& row(int r) const { return rows_[size_t(r)]; }
    TIndent& indent(int r) { return indents_[size_t(r)]; }
    const TIndent& indent(int r) const { return indents_[size_t(r)]; }
    double value(int r) const { return valid(r) ? values_[size_t(r)] : 0.0; }
    void setValue(int r, double v) {
        if (valid(r)) values_[size_t(r)] = v;
    }
    bool valid(int r) const { return r >= kFirstRow && r < int(rows_.size()); }

private:
    std::vector<ModbusRow> rows_;
    std::vector<TIndent> indents_;
    std::vector<double> values_;
};

// The item name of register row i (1-based) of a group, empty for the even
// rows of the 32-bit formats and for types that are not read.
QString modbusItemName(const TREG_MB& g, int i);
// The item names a device offers for binding (without the link row's "Alarm").
QStringList modbusItemNames(const TModBus_dev& d);
// The reference shown in the window for row i of a group ("400001",
// "400001/400002", "00001", "500001"), empty for the even 32-bit rows.
QString modbusReference(const TREG_MB& g, int i);
bool modbusWideFormat(const TREG_MB& g);

} // namespace kordan
