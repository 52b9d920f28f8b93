/*
 * Stores time-stamped trace lines. add hands every level-0 record to onError, stores other levels
 * only when their mask bit is set, and stops at kCapacity.
 */
#include "slaves/iec104messages.h"

#include "common/clock.h"

namespace kordan {

void Iec104MessageStore::add(int level, const QString& text) {
    if (level == 0 && onError) onError(text);
    if (level != 0 && (level > 31 || !(mask_ & (1u << level)))) return;
    if (lines_.size() >= kCapacity) return;
    const QString stamp = Clock::instance().now().toString(QStringLiteral("hh:mm:ss.zzz"));
    // The 1000th line is the overflow mark instead of the text.
    if (lines_.size() == kCapacity - 1)
        lines_ << stamp + QStringLiteral(" *** ERROR: ПЕРЕПОЛНЕНИЕ TMessBuff!!!");
    else
        lines_ << stamp + u' ' + text;
}

bool Iec104MessageStore::contains(const QString& part) const {
    for (const QString& l : lines_)
        if (l.contains(part)) return true;
    return false;
}

} // namespace kordan
