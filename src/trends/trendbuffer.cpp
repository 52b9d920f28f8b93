/*
 * Keeps a series' points in one deque and its own label texts in a second deque, in the same
 * order. A point with label k > 0 refers to labels_[k - labelBase_ - 1], so dropping old points
 * raises labelBase_ instead of renumbering the kept points.
 */
#include "trends/trendbuffer.h"

#include <algorithm>
#include <climits>

namespace kordan {

void TrendBuffer::append(double value, qint64 msecs, int32_t label) {
    points_.push_back(TrendPoint{value, msecs, label});
}

void TrendBuffer::appendLabelled(double value, qint64 msecs, const QString& label) {
    if (label.isEmpty()) {
        append(value, msecs, -1);
        return;
    }
    // Label numbers run on from the dropped ones; a series that has carried
    // 2^31 own labels since its clearing starts numbering again.
    if (labelBase_ + qint64(labels_.size()) >= INT32_MAX) rebaseLabels();
    labels_.push_back(label);
    append(value, msecs, int32_t(labelBase_ + qint64(labels_.size())));
}

void TrendBuffer::keepNewest(qsizetype keep) {
    if (keep < 0) keep = 0;
    const qsizetype drop = size() - keep;
    if (drop <= 0) return;
    qsizetype ownLabels = 0;
    // Counts the own labels among the dropped points, e.g. dropping three points labelled 1, -1
    // and 2 removes two texts and raises labelBase_ by 2.
    for (auto it = points_.begin(), e = points_.begin() + drop; it != e; ++it)
        if (it->label > 0) ++ownLabels;
    points_.erase(points_.begin(), points_.begin() + drop);
    firstX_ += drop;
    labels_.erase(labels_.begin(),
                  labels_.begin() + std::min<qsizetype>(ownLabels, qsizetype(labels_.size())));
    labelBase_ += ownLabels;
}

void TrendBuffer::rebaseLabels() {
    // Subtracting labelBase_ makes the oldest kept own label 1 again, matching labels_[0].
    for (TrendPoint& p : points_)
        if (p.label > 0) p.label = int32_t(qint64(p.label) - labelBase_);
    labelBase_ = 0;
}

void TrendBuffer::clear() {
    points_.clear();
    labels_.clear();
    labelBase_ = 0;
    firstX_ = 0;
}

} // namespace kordan
