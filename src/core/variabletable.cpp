/*
 * Keeps variables and value arrays in vectors whose slot 0 holds a placeholder, so counts are size
 * minus one and valid indices run from 1 to the count. Lookups scan linearly and match names
 * exactly. Deleting moves the last entry into the gap, so the former last index stops being valid.
 * Old_Values is sized apart from Perems: it grows on demand and is never shrunk or moved by a
 * delete. Rename and delete call their hooks before the record changes.
 */
#include "core/variabletable.h"

namespace kordan {

VariableTable::VariableTable() {
    // clear() puts the placeholders in place, so a new table reports zero variables and zero
    // arrays.
    clear();
}

void VariableTable::clear() {
    Perems.clear();
    Perems.emplace_back();
    Old_Values.assign(1, QString());
    Arrays.clear();
    Arrays.emplace_back();
    Arrays.front().Arr_Values.clear();
    Arrays.front().Arr_Flags.clear();
}

QString& VariableTable::oldValue(int i) {
    // Any non-negative index is served. For example, index 5 with three slots grows the vector to
    // six, and the new texts are empty.
    if (static_cast<size_t>(i) >= Old_Values.size()) Old_Values.resize(static_cast<size_t>(i) + 1);
    return Old_Values[static_cast<size_t>(i)];
}

int VariableTable::FindPerem(QStringView name) const {
    // Scans upward from 1. With "A" at 2 and at 7 this gives 2, while FindLastPerem gives 7; 0
    // always means not found.
    const int n = PeremCount();
    for (int i = 1; i <= n; ++i)
        if (Perems[static_cast<size_t>(i)].Perem == name) return i;
    return 0;
}

int VariableTable::FindLastPerem(QStringView name) const {
    for (int i = PeremCount(); i >= 1; --i)
        if (Perems[static_cast<size_t>(i)].Perem == name) return i;
    return 0;
}

int VariableTable::append(Tx2 record) {
    // The limit is checked before anything changes, so a full table is left intact when this
    // throws.
    if (PeremCount() >= kMaxPerems)
        throw LimitError("Превышено предельное число переменных (" + std::to_string(kMaxPerems) + ")");
    Perems.push_back(std::move(record));
    const int i = PeremCount();
    if (Old_Values.size() <= static_cast<size_t>(i)) Old_Values.resize(static_cast<size_t>(i) + 1);
    // A delete leaves the old text of the former last entry behind; a new
    // variable must not inherit it, or its first change could go unhandled.
    Old_Values[static_cast<size_t>(i)].clear();
    return i;
}

void VariableTable::remove(int i) {
    const int n = PeremCount();
    if (i < 1 || i > n) return;
    // The hook sees the record at its own index before it is overwritten.
    if (onRemove) onRemove(i, Perems[static_cast<size_t>(i)]);
    // Removing entry 3 of 5 moves record 5 into slot 3. Slot 3 of Old_Values keeps the text of the
    // variable that was deleted.
    if (i != n) Perems[static_cast<size_t>(i)] = std::move(Perems[static_cast<size_t>(n)]);
    Perems.pop_back();
}

bool VariableTable::rename(int i, const QString& newName) {
    if (i < 1 || i > PeremCount()) return false;
    Tx2& v = perem(i);
    // Renaming to the current name succeeds without calling the hook.
    if (v.Perem == newName) return true;
    if (newName.isEmpty()) return false;
    if (onRename) onRename(v.Perem, newName);
    v.Perem = newName;
    return true;
}

int VariableTable::FindArray(QStringView name) const {
    const int n = ArrayCount();
    for (int i = 1; i <= n; ++i)
        if (Arrays[static_cast<size_t>(i)].Arr_Name == name) return i;
    return 0;
}

int VariableTable::addArray(const QString& name) {
    if (ArrayCount() >= kMaxArrays)
        throw LimitError("Превышено предельное число массивов (" + std::to_string(kMaxArrays) + ")");
    T_arrays a;
    a.Arr_Name = name;
    Arrays.push_back(std::move(a));
    return ArrayCount();
}

void VariableTable::removeArray(int i) {
    const int n = ArrayCount();
    if (i < 1 || i > n) return;
    // Arrays use the same move-last-into-place delete as variables, but with no hook.
    if (i != n) Arrays[static_cast<size_t>(i)] = std::move(Arrays[static_cast<size_t>(n)]);
    Arrays.pop_back();
}

} // namespace kordan
