#pragma once
// The set-point dialog "Уставка": the name of a set-point variable (source
// kind 10), its lower and upper limits and a vertical track bar between them.
// In run mode a limit takes effect at once and moving the track bar sets the
// value; "OK" stores the limits, the name and the value in either mode.
#include "engine/setpoint.h"
#include "ui/dialoghooks.h"

#include <QDialog>
#include <QPoint>
#include <functional>

class QLineEdit;
class QSlider;
class QSpinBox;

namespace kordan {
class VariableTable;
}

namespace kordan::ui {

class TUstavka : public QDialog {
    Q_OBJECT
public:
    explicit TUstavka(VariableTable& table, QWidget* parent = nullptr);

    // Fills the dialog from variable index (1-based).
    void loadFrom(int index);
    int index() const { return index_; }
    // loadFrom, then shown modally 50 pixels right of and below `at` (screen).
    bool edit(int index, const QPoint& at);
    void accept() override;

    std::function<bool()> isRunMode;
    std::function<void()> redraw;
    MessageFn message;
    // Asked before the track bar sets a value in run mode; unset allows.
    std::function<bool()> mayMove;

    static const QString kBadRange; // lower limit above the upper one

private:
    SetPointRange range() const;
    void limitsChanged();
    void trackMoved(int position);

    VariableTable& table_;
    int index_ = 0;
    bool loading_ = false;
    QLineEdit* PeremName;
    QSpinBox* LowLimit;
    QSpinBox* HighLimit;
    QSlider* TrackBar1;
};

// The one set-point dialog of a window (made on first use, then reused),
// opened on variable index.
bool showSetPointDialog(QWidget* owner, VariableTable& table, int index, const QPoint& at,
                        std::function<bool()> isRunMode, std::function<void()> redraw, MessageFn message,
                        std::function<bool()> mayMove = {});

} // namespace kordan::ui
