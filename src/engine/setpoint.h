#pragma once
// The set-point dialog's arithmetic. A set-point (source kind 10) is entered
// on a vertical track bar between a lower and an upper limit. The record has
// no fields of its own for the limits; they live in Node_Begin (lower) and
// Node_End (upper), which only measurement indicators (kind 4) use otherwise,
// so they are stored with the project like every other field.
#include "model/variable.h"

#include <QString>

namespace kordan {

struct SetPointRange {
    int lower = 0;
    int upper = 0;
    bool operator==(const SetPointRange&) const = default;
};

// The limits of a set-point as stored (lower and upper in order).
SetPointRange setPointRange(const Tx2& v);
void setSetPointRange(Tx2& v, SetPointRange r);

// The track bar runs upwards: its position is upper + lower - value, the
// value rounded to a whole position and kept within the limits; a value that
// is no number stands at the lower limit.
int setPointPosition(SetPointRange r, const QString& value);
// The value text of a track bar position: lower + upper - position.
QString setPointValueText(SetPointRange r, int position);

} // namespace kordan
