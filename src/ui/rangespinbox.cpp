/*
 * Keeps QSpinBox's own validation and only adds a visible refusal when that validation rejects a
 * number outside the range.
 */
#include "ui/rangespinbox.h"

#include <QToolTip>

namespace kordan::ui {

QValidator::State RangeSpinBox::validate(QString& input, int& pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    // Only an Invalid result is looked into, and the state is returned unchanged, so the box never
    // takes the refused text.
    if (state != QValidator::Invalid) return state;
    QString digits = input;
    digits.remove(prefix()).remove(suffix());
    bool number = false;
    const qlonglong n = digits.trimmed().toLongLong(&number);
    // Text that is still no number after the prefix and suffix are removed is refused silently;
    // with range 100..3600000, typing 5000000 shows the tip and emits outOfRange.
    if (number && (n < minimum() || n > maximum())) {
        lastRefusal_ = QStringLiteral("Допустимо от %1 до %2").arg(minimum()).arg(maximum());
        auto* self = const_cast<RangeSpinBox*>(this);
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), lastRefusal_, self);
        emit self->outOfRange(lastRefusal_);
    }
    return state;
}

} // namespace kordan::ui
