#pragma once
// The points of one chart series while the program runs. A point keeps its
// value, the moment it was taken and how it is labelled; its x value is its
// running number since the series was last cleared, so dropping the oldest
// points does not move the newer ones along the bottom axis.
#include <QString>
#include <cstdint>
#include <deque>
#include <vector>

namespace kordan {

struct TrendPoint {
    double value = 0;
    qint64 msecs = 0;   // local time of the sample, ms since the epoch
    int32_t label = -1; // -1 none, 0 the time in the chart's format, k > 0 the k-th own label
};

class TrendBuffer {
public:
    qsizetype size() const { return qsizetype(points_.size()); }
    bool isEmpty() const { return points_.empty(); }
    const TrendPoint& at(qsizetype i) const { return points_[size_t(i)]; }
    // Walking the points in order is cheaper than indexing each.
    using const_iterator = std::deque<TrendPoint>::const_iterator;
    const_iterator begin() const { return points_.begin(); }
    const_iterator end() const { return points_.end(); }
    // x of the i-th kept point.
    double x(qsizetype i) const { return double(firstX_ + i); }
    qint64 firstX() const { return firstX_; }
    // x the next point gets.
    qint64 nextX() const { return firstX_ + size(); }

    void append(double value, qint64 msecs, int32_t label = -1);
    // Appends with a label text of its own.
    void appendLabelled(double value, qint64 msecs, const QString& label);
    // Keeps the newest `keep` points.
    void keepNewest(qsizetype keep);
    void dropOldest() { keepNewest(size() - 1); }
    void clear();
    // Own label texts held (those of the kept points).
    qsizetype ownLabelCount() const { return qsizetype(labels_.size()); }
    // The own label text of a point (empty for the time and unlabelled points).
    QString ownLabel(const TrendPoint& p) const {
        const qint64 k = qint64(p.label) - labelBase_ - 1;
        return p.label > 0 && k >= 0 && k < qint64(labels_.size()) ? labels_[size_t(k)] : QString();
    }

private:
    void rebaseLabels();
    // Blocks of points: the newest are appended and the oldest dropped
    // without moving the others, and little is held beyond the points.
    std::deque<TrendPoint> points_;
    qint64 firstX_ = 0;
    // Own labels in the order of their points; those of dropped points go
    // with them, the numbers of the kept ones staying valid.
    std::deque<QString> labels_;
    qint64 labelBase_ = 0; // own labels dropped since the last clearing
};

} // namespace kordan
