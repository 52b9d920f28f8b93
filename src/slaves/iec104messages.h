#pragma once
// The station's message store: 1000 time-stamped lines. Error records
// (level 0) are always kept; trace levels only when enabled in the mask (off
// by default). A full store turns its last line into the overflow mark and
// keeps nothing more.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace kordan {

class Iec104MessageStore {
public:
    static constexpr int kCapacity = 1000;

    void add(int level, const QString& text);
    void setMask(uint32_t mask) { mask_ = mask; } // bit n enables level n (n ≥ 1)
    const QStringList& lines() const { return lines_; }
    bool contains(const QString& part) const;
    void clear() { lines_.clear(); }
    // Also told of every error record (the service log).
    std::function<void(const QString&)> onError;

private:
    QStringList lines_;
    uint32_t mask_ = 0;
};

} // namespace kordan
