/*
 * Keeps a scheme's objects in order and finds them by name through an index rebuilt only when
 * needed. SchemeObjectList owns the objects and gives each object's nameWatch a pointer to its
 * stale_ flag, cleared again when the object leaves the list. find rebuilds the name map whenever
 * stale_ is set. Scheme wraps the list with unique-name insertion, moves and removals by pointer.
 * It also keeps the element-by-line incidence matrix and converts coordinates between scheme and
 * screen by the zoom percentage.
 */
#include "model/schemes/scheme.h"

#include "common/numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kordan {

SchemeObjectList& SchemeObjectList::operator=(SchemeObjectList&& o) noexcept {
    if (this == &o) return *this;
    // clear detaches this list's current objects before they are replaced.
    clear();
    items_ = std::move(o.items_);
    byName_ = std::move(o.byName_);
    stale_ = o.stale_;
    duplicates_ = o.duplicates_;
    o.items_.clear();
    o.byName_.clear();
    for (const auto& item : items_)
        item->nameWatch().flag = &stale_;
    return *this;
}

SchemeObjectList::~SchemeObjectList() {
    clear();
}

// Flags are reset before the objects are destroyed.
void SchemeObjectList::clear() {
    for (const auto& item : items_)
        item->nameWatch().flag = nullptr;
    items_.clear();
    byName_.clear();
    stale_ = false;
    duplicates_ = false;
}

// Const because find calls it; the first object of a name in list order wins the index, later ones
// only set duplicates_, and unnamed objects are skipped.
void SchemeObjectList::rebuild() const {
    byName_.clear();
    duplicates_ = false;
    for (const auto& item : items_) {
        if (item->name().isEmpty()) continue;
        if (!byName_.try_emplace(key(item->name()), item.get()).second) duplicates_ = true;
    }
    stale_ = false;
}

SchemeObject* SchemeObjectList::find(QStringView name) const {
    if (name.isEmpty()) return nullptr;
    if (stale_) rebuild();
    const auto it = byName_.find(key(name));
    return it == byName_.end() ? nullptr : it->second;
}

SchemeObject* SchemeObjectList::insert(size_t at, std::unique_ptr<SchemeObject> object) {
    SchemeObject* o = object.get();
    // Positions past the end append.
    at = std::min(at, items_.size());
    const bool last = at == items_.size();
    items_.insert(items_.begin() + qsizetype(at), std::move(object));
    o->nameWatch().flag = &stale_;
    if (stale_ || o->name().isEmpty()) return o;
    auto [it, added] = byName_.try_emplace(key(o->name()), o);
    if (!added) {
        duplicates_ = true;
        // An appended duplicate leaves the earlier indexed object in place, which is what rebuild
        // would give, so the index stays valid.
        if (!last) stale_ = true; // it may come before the one indexed
    }
    return o;
}

std::unique_ptr<SchemeObject> SchemeObjectList::take(size_t at) {
    // at must be a valid position; it is not checked.
    std::unique_ptr<SchemeObject> o = std::move(items_[at]);
    items_.erase(items_.begin() + qsizetype(at));
    o->nameWatch().flag = nullptr;
    if (!stale_ && !o->name().isEmpty()) {
        // With duplicates present another object of the same name may need the entry, so the index
        // is rebuilt later instead of edited.
        if (duplicates_) {
            stale_ = true;
        } else if (const auto it = byName_.find(key(o->name()));
                   it != byName_.end() && it->second == o.get()) {
            byName_.erase(it);
        }
    }
    return o;
}

SchemeObject* Scheme::findObject(QStringView name) const {
    return objects_.find(name);
}

SchemeObject* Scheme::addObject(SchemeObject object) {
    // Component names are unique without regard to letter case.
    if (hasObjectNamed(object.name())) return nullptr;
    return objects_.insert(objects_.items().size(), std::make_unique<SchemeObject>(std::move(object)));
}

bool Scheme::removeObject(const SchemeObject* object) {
    // A linear search by pointer; the taken object is destroyed when the returned pointer is
    // dropped.
    const int at = indexOf(object);
    if (at < 0) return false;
    objects_.take(size_t(at));
    return true;
}

int Scheme::indexOf(const SchemeObject* object) const {
    const auto& items = objects_.items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == object) return int(i);
    return -1;
}

SchemeObject* Scheme::insertObject(int index, SchemeObject object) {
    if (hasObjectNamed(object.name())) return nullptr;
    // Clamped to 0 through the count, where the count appends.
    index = qBound(0, index, objectCount());
    return objects_.insert(size_t(index), std::make_unique<SchemeObject>(std::move(object)));
}

bool Scheme::moveObject(const SchemeObject* object, int index) {
    const int from = indexOf(object);
    if (from < 0) return false;
    // The bound is count minus one because the list is one shorter after take; moving the first of
    // three objects to 5 puts it last, at 2.
    index = qBound(0, index, objectCount() - 1);
    auto held = objects_.take(size_t(from));
    objects_.insert(size_t(index), std::move(held));
    return true;
}

void Scheme::resizeIncidence() {
    // Existing cells keep their values and new ones start at 0.
    incidence.resize(elements.size());
    for (auto& row : incidence)
        row.resize(lines.size(), 0);
}

quint8 Scheme::incidenceAt(int element, int line) const {
    if (element < 0 || size_t(element) >= incidence.size()) return 0;
    const auto& row = incidence[size_t(element)];
    return line >= 0 && size_t(line) < row.size() ? row[size_t(line)] : 0;
}

QImage Scheme::backgroundImage() const {
    return hasBackground ? decodePictureFile(background) : QImage();
}

int Scheme::zoomFromText(QStringView text) {
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > 127) return 100;
    const auto v = parseInt(text);
    // Zero would make the mouse conversion divide by zero.
    return v && *v > 0 ? *v : 100;
}

// Positions start at step and include the first one past extent: extent 25, step 10 gives 10, 20,
// 30.
std::vector<int> Scheme::gridPositions(int extent, int step) {
    std::vector<int> out;
    if (step < 1) step = kGridStep; // a step of 0 would never end
    for (int x = step;; x += step) {
        out.push_back(x);
        if (x > extent) break;
    }
    return out;
}

// Rounded as the platform rounds: halves to even.
// Held within the integers: a stray coordinate far out must not wrap round.
int Scheme::toScreen(int v) const {
    // At zoom 150, 5 becomes 7.5 and rounds to 8, while 3 becomes 4.5 and rounds to 4.
    return int(std::clamp(roundHalfEven(double(v) * zoom / 100.0), double(INT_MIN), double(INT_MAX)));
}
int Scheme::fromScreen(int v) const {
    // A zoom of 0 or less returns the value unchanged; at 150, 8 becomes 5.33, giving 5.
    return zoom > 0
               ? int(std::clamp(roundHalfEven(double(v) * 100.0 / zoom), double(INT_MIN), double(INT_MAX)))
               : v;
}

} // namespace kordan
