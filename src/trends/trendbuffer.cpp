#include "trends/trendbuffer.h"

namespace kordan {

void TrendBuffer::append(double value, qint64 msecs, int32_t label) {
    points_.push_back(TrendPoint{value, msecs, label});
}

void TrendBuffer::appendLabelled(double value, qint64 msecs, const QString& label) {
    if (label.isEmpty()) {
        append(value, msecs, -1);
        return;
    }
    labels_.push_back(label);
    append(value, msecs, int32_t(labels_.size()));
}

void TrendBuffer::keepNewest(qsizetype keep) {
    if (keep < 0) keep = 0;
    const qsizetype drop = size() - keep;
    if (drop <= 0) return;
    points_.erase(points_.begin(), points_.begin() + drop);
    firstX_ += drop;
    if (isEmpty()) labels_.clear();
}

void TrendBuffer::clear() {
    points_.clear();
    labels_.clear();
    firstX_ = 0;
}

} // namespace kordan
