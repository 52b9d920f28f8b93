#pragma once
// The table of variables and value arrays. Indices are 1-based as scripts and
// files see them; entry 0 is never used. Lookups are exact (case-sensitive)
// and take the first match, because duplicate names are allowed and existing
// projects rely on it. They go through a hash of names kept beside the
// records, so names change only through the table (append, remove, rename).
#include "common/texthash.h"
#include "model/variable.h"

#include <QHashFunctions>
#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kordan {

// Raised when an operation would go past one of the table's fixed limits.
class LimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The indices (ascending) of the entries carrying one name. Most names are
// unique, so the first index lives inline and only duplicates allocate.
class NameIndexList {
public:
    bool empty() const { return first_ == 0; }
    int front() const { return first_; }
    int back() const { return more_.empty() ? first_ : more_.back(); }
    void insert(int i);
    void erase(int i);

private:
    int first_ = 0;
    std::vector<int> more_;
};

// Name -> indices of the entries carrying it, compared exactly.
class NameIndex {
public:
    void clear() { map_.clear(); }
    void reserve(size_t n) { map_.reserve(n); }
    void insert(const QString& name, int i) { map_[name].insert(i); }
    void erase(const QString& name, int i);
    const NameIndexList* find(QStringView name) const {
        const auto it = map_.find(name);
        return it == map_.end() ? nullptr : &it->second;
    }

private:
    TextMap<NameIndexList> map_;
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
    // Room for n records without moving them.
    void reserve(int n);
    // Changes whenever an index found by name may stop being the first one
    // of that name (delete, rename, clear); unique across all tables, so a
    // remembered value never matches another table. Appending keeps it.
    uint64_t nameGeneration() const { return nameGeneration_; }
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

    std::vector<QString> Old_Values;
    Tx2 Tx2_Buffer;

private:
    // A record was named in place, past the table: the index starts over.
    void rebuildIndex() const;
    void bumpGeneration();

    // Entry 0 is a placeholder; size() - 1 records are in use.
    std::vector<Tx2> Perems;
    std::vector<T_arrays> Arrays;
    mutable NameIndex names_;
    NameIndex arrayNames_;
    uint64_t nameGeneration_ = 0;
};

} // namespace kordan
