/*
 * Keeps a set-point's limits ordered in Node_Begin and Node_End, and maps value texts to inverted
 * track bar positions and back.
 */
#include "engine/setpoint.h"

#include "common/numbers.h"

#include <algorithm>
#include <cmath>

namespace kordan {

SetPointRange setPointRange(const Tx2& v) {
    return {std::min(v.Node_Begin, v.Node_End), std::max(v.Node_Begin, v.Node_End)};
}

void setSetPointRange(Tx2& v, SetPointRange r) {
    v.Node_Begin = std::min(r.lower, r.upper);
    v.Node_End = std::max(r.lower, r.upper);
}

int setPointPosition(SetPointRange r, const QString& value) {
    const int lo = std::min(r.lower, r.upper), hi = std::max(r.lower, r.upper);
    const std::optional<double> x = parseFloatOrBool(value);
    double v = x && std::isfinite(*x) ? *x : double(lo);
    v = std::clamp(v, double(lo), double(hi));
    // Example: limits 0..100 and value "30.5" round half even to 30, giving position 70; position
    // 70 gives back "30".
    return int(double(hi) + double(lo) - roundHalfEven(v));
}

QString setPointValueText(SetPointRange r, int position) {
    return QString::number(qint64(r.lower) + qint64(r.upper) - qint64(position));
}

} // namespace kordan
