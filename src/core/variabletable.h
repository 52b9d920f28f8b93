#pragma once
// The table of variables and value arrays. Indices are 1-based as scripts and
// files see them; entry 0 is never used. Lookups are exact and take the first
// match, because duplicate names are allowed and existing projects rely on it.
#include "core/variable.h"

#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

namespace kordan {

// Raised when an operation would go past one of the table's fixed limits.
class LimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VariableTable {
public:
    static constexpr int kMaxPerems = 12600;
    static constexpr int kMaxArrays = 100;

    VariableTable();

    // --- variables ---
    int PeremCount() const { return static_cast<int>(Perems.size()) - 1; }
    Tx2& perem(int i) { return Perems[static_cast<size_t>(i)]; }
    const Tx2& perem(int i) const { return Perems[static_cast<size_t>(i)]; }
    QString& oldValue(int i);

    // First variable with exactly this name, 0 when none.
    int FindPerem(QStringView name) const;
    // Last variable with exactly this name, 0 when none.
    int FindLastPerem(QStringView name) const;

    // Appends a record; throws LimitError when the table is full.
    int append(Tx2 record);
    // Deletes entry i: the last record moves into its place. Old_Values stay put.
    void remove(int i);
    // Renames variable i and asks the hook to rename bound objects first. An
    // empty name is refused (false, nothing changes): objects would lose their
    // binding and the variable could no longer be found.
    bool rename(int i, const QString& newName);
    std::function<void(const QString& from, const QString& to)> onRename;
    // Called before a delete so scheme elements can drop their reference.
    std::function<void(int index, const Tx2& record)> onRemove;

    void clear();

    // --- value arrays ---
    int ArrayCount() const { return static_cast<int>(Arrays.size()) - 1; }
    T_arrays& array(int i) { return Arrays[static_cast<size_t>(i)]; }
    const T_arrays& array(int i) const { return Arrays[static_cast<size_t>(i)]; }
    int FindArray(QStringView name) const;
    // Appends an array of the given name and length 1000; throws LimitError when full.
    int addArray(const QString& name);
    void removeArray(int i);

    // Entry 0 is a placeholder; size() - 1 records are in use.
    std::vector<Tx2> Perems;
    std::vector<QString> Old_Values;
    std::vector<T_arrays> Arrays;
    Tx2 Tx2_Buffer;
};

} // namespace kordan
