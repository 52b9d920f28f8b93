/*
 * Keeps a scheme's objects as an owned, ordered list whose names are unique without regard to
 * letter case, and converts coordinates between scheme and screen by the zoom percentage. Objects
 * are found by name but added, inserted, moved and removed by pointer identity, and the list order
 * is the one moveObject and insertObject rearrange. The incidence matrix is sized elements by
 * lines, and reads outside it give 0.
 */
#include "schemes/scheme.h"

#include "common/numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kordan {

// Returns the first object whose name matches without regard to case; an empty name never matches,
// not even an unnamed object.
SchemeObject* Scheme::findObject(QStringView name) const {
    if (name.isEmpty()) return nullptr;
    for (const auto& o : objects_)
        if (o->name().compare(name, Qt::CaseInsensitive) == 0) return o.get();
    return nullptr;
}

SchemeObject* Scheme::addObject(SchemeObject object) {
    // Component names are unique without regard to letter case.
    if (hasObjectNamed(object.name())) return nullptr;
    // The object lives in a unique_ptr, so the returned pointer stays valid when later inserts
    // grow the vector, until the object is removed.
    objects_.push_back(std::make_unique<SchemeObject>(std::move(object)));
    return objects_.back().get();
}

// Compares addresses only: a pointer not on this scheme changes nothing and gives false. Erasing
// destroys the object, so the caller's pointer dangles afterwards.
bool Scheme::removeObject(const SchemeObject* object) {
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
        if (it->get() == object) {
            objects_.erase(it);
            return true;
        }
    }
    return false;
}

int Scheme::indexOf(const SchemeObject* object) const {
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].get() == object) return int(i);
    return -1;
}

SchemeObject* Scheme::insertObject(int index, SchemeObject object) {
    if (hasObjectNamed(object.name())) return nullptr;
    // An index out of range lands at the nearer end: with 5 objects, -3 inserts first and 99
    // inserts at 5.
    index = qBound(0, index, int(objects_.size()));
    auto it = objects_.insert(objects_.begin() + index, std::make_unique<SchemeObject>(std::move(object)));
    return it->get();
}

bool Scheme::moveObject(const SchemeObject* object, int index) {
    const int from = indexOf(object);
    if (from < 0) return false;
    // Bounded to size - 1 because the object is erased before it goes back in: with 5 objects,
    // index 7 moves it to 4, the last place.
    index = qBound(0, index, int(objects_.size()) - 1);
    auto held = std::move(objects_[size_t(from)]);
    objects_.erase(objects_.begin() + from);
    objects_.insert(objects_.begin() + index, std::move(held));
    return true;
}

void Scheme::resizeIncidence() {
    // Rows follow elements and columns follow lines; cells already there keep their values and new
    // ones start at 0.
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

// Only ASCII digits pass, so a sign, a space or another script's digit gives 100: "150" gives 150,
// while "0" and "-5" give 100.
int Scheme::zoomFromText(QStringView text) {
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > 127) return 100;
    const auto v = parseInt(text);
    // Zero would make the mouse conversion divide by zero.
    return v && *v > 0 ? *v : 100;
}

// The list always ends with the first multiple of step beyond extent, so the grid reaches past the
// edge: extent 25 or 20 with step 10 gives 10, 20, 30.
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
    // With zoom 150, v = 5 gives 7.5, rounded to 8, and v = 3 gives 4.5, rounded to 4.
    return int(std::clamp(roundHalfEven(double(v) * zoom / 100.0), double(INT_MIN), double(INT_MAX)));
}
// A zoom of 0 or below returns v unchanged instead of dividing by it.
int Scheme::fromScreen(int v) const {
    return zoom > 0
               ? int(std::clamp(roundHalfEven(double(v) * 100.0 / zoom), double(INT_MIN), double(INT_MAX)))
               : v;
}

} // namespace kordan
