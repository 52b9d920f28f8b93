#pragma once
// Hash tables keyed by QString that also answer lookups by QStringView, so a
// name cut out of a formula or a file line is looked up without a copy.
#include <QHash>
#include <QString>
#include <QStringView>
#include <unordered_map>

namespace kordan {

struct TextHash {
    using is_transparent = void;
    size_t operator()(QStringView s) const noexcept { return qHash(s); }
};

struct TextEq {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

template <class V> using TextMap = std::unordered_map<QString, V, TextHash, TextEq>;

} // namespace kordan
