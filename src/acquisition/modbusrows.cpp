/*
 * Lays out the master's row table and names its rows. number() gives the devices the numbers 1, 2,
 * ... and assigns rows: one link row per device, then one row per register, with one free number
 * between devices. bind() runs number() and then ties each row to the first project variable with
 * the same device name and item name. The item names and references come from reference(), which
 * formats a register number by its type; the 32-bit formats take two rows but only the odd one
 * carries a name.
 */
#include "acquisition/modbusrows.h"

#include "model/variabletable.h"

#include <QHash>

namespace kordan {

bool modbusWideFormat(const TREG_MB& g) {
    return (g.RegType == MbReg_InputRegs || g.RegType == MbReg_HoldingRegs) &&
           (g.Format == MbFmt_UInt32 || g.Format == MbFmt_Int32 || g.Format == MbFmt_Float32);
}

namespace {

// Coils are zero-padded to five digits and HoldingBool to six; every other type gives type ×
// 100000 + n.
QString reference(int type, qint64 n) {
    switch (type) {
    case MbReg_Coils:
        return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
    case MbReg_HoldingBool:
        return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
    default:
        return QString::number(qint64(type) * 100000 + n);
    }
}

bool knownType(int t) {
    return t == MbReg_Coils || t == MbReg_DiscreteInputs || t == MbReg_InputRegs || t == MbReg_HoldingRegs ||
           t == MbReg_HoldingBool;
}

} // namespace

// Example: a wide group named P with Start 10: i = 1 gives P_<ref 10>_<ref 11>, i = 2 gives empty
// and i = 3 gives the references of 12 and 13. Unknown types give empty names, so they are never
// bound.
QString modbusItemName(const TREG_MB& g, int i) {
    if (!knownType(g.RegType)) return {};
    const qint64 n = qint64(g.Start) + i - 1;
    if (modbusWideFormat(g)) {
        if (i % 2 == 0) return {};
        return g.Name + u'_' + reference(g.RegType, n) + u'_' + reference(g.RegType, n + 1);
    }
    return g.Name + u'_' + reference(g.RegType, n);
}

QStringList modbusItemNames(const TModBus_dev& d) {
    QStringList names;
    for (const TREG_MB& g : d.Groups)
        for (int i = 1; i <= g.Count; ++i) {
            const QString item = modbusItemName(g, i);
            if (!item.isEmpty()) names << item;
        }
    return names;
}

QString modbusReference(const TREG_MB& g, int i) {
    const qint64 n = qint64(g.Start) + i - 1;
    // HoldingBool rows are shown as 500000 + n instead of the six-digit form used in the item
    // names.
    const int type = g.RegType == MbReg_HoldingBool ? -1 : g.RegType;
    auto ref = [&](qint64 k) { return type == -1 ? QString::number(500000 + k) : reference(g.RegType, k); };
    if (modbusWideFormat(g)) return i % 2 == 0 ? QString() : ref(n) + u'/' + ref(n + 1);
    return ref(n);
}

void ModbusRows::number(std::vector<TModBus_dev>& devices) {
    // Example: device 1 with a 3-register group gets link row 101 and rows 102..104; device 2 then
    // starts at 106, leaving 105 free. total is an upper bound that the final resize trims to the
    // last row used. A group with Count 0 or less gets FirstRow = LastRow + 1 and no rows.
    int r = kFirstRow - 2;
    int total = kFirstRow;
    for (const TModBus_dev& d : devices) {
        total += 2;
        for (const TREG_MB& g : d.Groups)
            total += std::max(g.Count, 0);
    }
    rows_.assign(size_t(total), ModbusRow{});
    indents_.assign(size_t(total), TIndent{});
    values_.assign(size_t(total), 0.0);
    for (size_t k = 0; k < devices.size(); ++k) {
        TModBus_dev& d = devices[k];
        d.DeviceNumber = int(k) + 1;
        r += 2;
        d.LinkRow = r;
        rows_[size_t(r)].device = d.DeviceNumber;
        for (size_t gi = 0; gi < d.Groups.size(); ++gi) {
            TREG_MB& g = d.Groups[gi];
            const int count = std::max(g.Count, 0);
            g.FirstRow = r + 1;
            g.LastRow = r + count;
            for (int i = 1; i <= count; ++i) {
                ModbusRow& row = rows_[size_t(r + i)];
                row = {d.DeviceNumber, int(gi) + 1, i, g.Start + i - 1, g.RegType, g.Format};
            }
            r = g.LastRow;
        }
    }
    rows_.resize(size_t(std::max(r + 1, kFirstRow)));
    indents_.resize(rows_.size());
    values_.resize(rows_.size());
}

void ModbusRows::bind(std::vector<TModBus_dev>& devices, VariableTable& vars) {
    number(devices);
    // The first variable of each (device, item) pair, in table order.
    QHash<QString, QHash<QString, int>> first;
    // MB_Item is cleared for every variable first; of duplicate (AppName, TopicName) pairs only
    // the first in table order is bound, and the later ones stay 0.
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        Tx2& v = vars.perem(i);
        v.MB_Item = 0;
        if (v.slot != Slot_ModbusMaster) continue;
        auto& items = first[v.AppName];
        if (!items.contains(v.TopicName)) items.insert(v.TopicName, i);
    }
    auto bindRow = [&](const TModBus_dev& d, int r, const QString& item, int kind) {
        // Rows beyond kMaxRow are neither named nor bound. Other rows get their item and kind even
        // when no variable matches.
        if (r > kMaxRow) return;
        TIndent& t = indents_[size_t(r)];
        t.item = item;
        t.valueKind = kind;
        const auto dev = first.constFind(d.Name);
        if (dev == first.constEnd()) return;
        const auto it = dev->constFind(item);
        if (it == dev->constEnd()) return;
        t.var = *it;
        vars.perem(*it).MB_Item = r;
    };
    for (const TModBus_dev& d : devices) {
        bindRow(d, d.LinkRow, QStringLiteral("Alarm"), 11);
        for (const TREG_MB& g : d.Groups) {
            const int kind = (g.RegType == MbReg_InputRegs || g.RegType == MbReg_HoldingRegs) ? 5 : 11;
            for (int i = 1; i <= g.Count; ++i) {
                const QString item = modbusItemName(g, i);
                if (!item.isEmpty()) bindRow(d, g.FirstRow + i - 1, item, kind);
            }
        }
    }
}

} // namespace kordan
