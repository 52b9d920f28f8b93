/*
 * Records sit in a vector whose entry 0 is a placeholder, and a name index maps each name to the
 * ascending indices that carry it. Names change only through append, remove and rename, which keep
 * the index in step; remove, rename and clear also take a fresh generation from one counter shared
 * by all tables. A lookup whose indexed record no longer carries the name rebuilds the index from
 * the records. A delete moves the last record into the freed slot, so only the last index changes.
 */
#include "model/variabletable.h"

#include <algorithm>

namespace kordan {

namespace {

// One counter for every table: a generation is never reused, not even by a
// table made afresh at the address of an old one.
uint64_t g_lastGeneration = 0;

} // namespace

// Keeps first_ the smallest index: a smaller one swaps with first_, and the former first goes into
// the sorted more_. Example: first_ 5, insert 3 gives first_ 3 and more_ {5}. Since 0 marks an
// empty list, index 0 must never be inserted.
void NameIndexList::insert(int i) {
    if (first_ == 0) {
        first_ = i;
        return;
    }
    if (i < first_) std::swap(i, first_);
    more_.insert(std::lower_bound(more_.begin(), more_.end(), i), i);
}

// Erasing the first promotes the smallest of more_; an index not in the list is ignored.
void NameIndexList::erase(int i) {
    if (i == first_) {
        if (more_.empty()) {
            first_ = 0;
        } else {
            first_ = more_.front();
            more_.erase(more_.begin());
        }
        return;
    }
    const auto it = std::lower_bound(more_.begin(), more_.end(), i);
    if (it != more_.end() && *it == i) more_.erase(it);
}

void NameIndex::erase(const QString& name, int i) {
    const auto it = map_.find(QStringView(name));
    if (it == map_.end()) return;
    it->second.erase(i);
    // An emptied list is dropped, so find returns null rather than an empty list.
    if (it->second.empty()) map_.erase(it);
}

VariableTable::VariableTable() {
    // Going through clear puts the placeholder entries in place and assigns a generation.
    clear();
}

void VariableTable::bumpGeneration() {
    nameGeneration_ = ++g_lastGeneration;
}

void VariableTable::clear() {
    Perems.clear();
    Perems.emplace_back();
    Old_Values.assign(1, QString());
    Arrays.clear();
    Arrays.emplace_back();
    // The placeholder array holds no values, whatever a new T_arrays starts with.
    Arrays.front().Arr_Values.clear();
    Arrays.front().Arr_Flags.clear();
    names_.clear();
    arrayNames_.clear();
    bumpGeneration();
}

void VariableTable::reserve(int n) {
    // One slot more than n for the placeholder record.
    Perems.reserve(static_cast<size_t>(n) + 1);
    Old_Values.reserve(static_cast<size_t>(n) + 1);
    names_.reserve(static_cast<size_t>(n));
}

void VariableTable::rebuildIndex() const {
    names_.clear();
    // Inserting in ascending order keeps each list sorted.
    for (int i = 1; i <= PeremCount(); ++i)
        names_.insert(Perems[static_cast<size_t>(i)].Perem, i);
}

QString& VariableTable::oldValue(int i) {
    // Grows on demand and never shrinks, so any index is writable even after deletes.
    if (static_cast<size_t>(i) >= Old_Values.size()) Old_Values.resize(static_cast<size_t>(i) + 1);
    return Old_Values[static_cast<size_t>(i)];
}

int VariableTable::FindPerem(QStringView name) const {
    const NameIndexList* l = names_.find(name);
    if (!l) return 0;
    // Only the front index is checked; if that record was renamed directly through perem(i), the
    // whole index is rebuilt and searched again.
    if (Perems[static_cast<size_t>(l->front())].Perem != name) { // named in place, past the table
        rebuildIndex();
        l = names_.find(name);
        if (!l) return 0;
    }
    return l->front();
}

int VariableTable::FindLastPerem(QStringView name) const {
    const NameIndexList* l = names_.find(name);
    if (!l) return 0;
    if (Perems[static_cast<size_t>(l->back())].Perem != name) {
        rebuildIndex();
        l = names_.find(name);
        if (!l) return 0;
    }
    return l->back();
}

int VariableTable::append(Tx2 record) {
    // Checked before the push, so a full table is left unchanged when this throws. The new index
    // is above every other, so the generation is kept.
    if (PeremCount() >= kMaxPerems)
        throw LimitError("Превышено предельное число переменных (" + std::to_string(kMaxPerems) + ")");
    Perems.push_back(std::move(record));
    const int i = PeremCount();
    names_.insert(Perems.back().Perem, i);
    if (Old_Values.size() <= static_cast<size_t>(i)) Old_Values.resize(static_cast<size_t>(i) + 1);
    // A delete leaves the old text of the former last entry behind; a new
    // variable must not inherit it, or its first change could go unhandled.
    Old_Values[static_cast<size_t>(i)].clear();
    return i;
}

void VariableTable::remove(int i) {
    const int n = PeremCount();
    if (i < 1 || i > n) return;
    // The hook sees the record still at i, before anything moves; an index out of range calls no
    // hook.
    if (onRemove) onRemove(i, Perems[static_cast<size_t>(i)]);
    names_.erase(Perems[static_cast<size_t>(i)].Perem, i);
    // Example: with 5 records, removing 2 unindexes both names, moves record 5 to slot 2 and
    // indexes it there.
    if (i != n) {
        names_.erase(Perems[static_cast<size_t>(n)].Perem, n);
        Perems[static_cast<size_t>(i)] = std::move(Perems[static_cast<size_t>(n)]);
        names_.insert(Perems[static_cast<size_t>(i)].Perem, i);
    }
    Perems.pop_back();
    bumpGeneration();
}

bool VariableTable::rename(int i, const QString& newName) {
    if (i < 1 || i > PeremCount()) return false;
    Tx2& v = perem(i);
    // Checked before the empty test, so an unchanged name returns true with no hook call and no
    // new generation.
    if (v.Perem == newName) return true;
    if (newName.isEmpty()) return false;
    if (onRename) onRename(v.Perem, newName);
    names_.erase(v.Perem, i);
    v.Perem = newName;
    names_.insert(v.Perem, i);
    bumpGeneration();
    return true;
}

// Only the front index is checked; there is no rebuild, a miss falls back to the scan.
int VariableTable::FindArray(QStringView name) const {
    const NameIndexList* l = arrayNames_.find(name);
    if (l && Arrays[static_cast<size_t>(l->front())].Arr_Name == name) return l->front();
    // Missing, or a name was changed in place: the few arrays are looked through.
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
    // The new array's index is the new count.
    arrayNames_.insert(name, ArrayCount());
    return ArrayCount();
}

// Same move-the-last scheme as remove, but with no hook and no new generation.
void VariableTable::removeArray(int i) {
    const int n = ArrayCount();
    if (i < 1 || i > n) return;
    arrayNames_.erase(Arrays[static_cast<size_t>(i)].Arr_Name, i);
    if (i != n) {
        arrayNames_.erase(Arrays[static_cast<size_t>(n)].Arr_Name, n);
        Arrays[static_cast<size_t>(i)] = std::move(Arrays[static_cast<size_t>(n)]);
        arrayNames_.insert(Arrays[static_cast<size_t>(i)].Arr_Name, i);
    }
    Arrays.pop_back();
}

} // namespace kordan
