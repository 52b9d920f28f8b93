#pragma once
// A number box that says when a typed or pasted number is out of its range,
// instead of swallowing the keystroke silently: a tool tip names the range,
// and the box keeps its value.
#include <QSpinBox>

namespace kordan::ui {

class RangeSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

    // The text of the last refusal ("Допустимо от 100 до 3600000"); empty when none.
    QString lastRefusal() const { return lastRefusal_; }

signals:
    void outOfRange(const QString& message);

protected:
    QValidator::State validate(QString& input, int& pos) const override;

private:
    mutable QString lastRefusal_;
};

// A named number box of that range.
inline RangeSpinBox* rangeSpin(const char* name, int lo, int hi, QWidget* parent) {
    auto* s = new RangeSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(lo, hi);
    return s;
}

} // namespace kordan::ui
