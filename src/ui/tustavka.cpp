/*
 * Edits a variable's set-point: its name, its lower and upper limits, and a vertical track bar
 * whose position setPointPosition and setPointValueText map to and from the value. loadFrom copies
 * the variable into the controls under loading_, so their signals write nothing back. In run mode,
 * limit changes and bar moves go straight into the variable; bar moves go in only when mayMove
 * allows. Outside run mode, changes wait for OK, which checks them and stores the range and the
 * value, plus a new name outside run mode. showSetPointDialog reuses one dialog per owner, found
 * by its object name.
 */
#include "ui/tustavka.h"

#include "model/variabletable.h"
#include "ui/okcancel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace kordan::ui {

namespace {
// Without limits of its own a set-point is offered this range.
constexpr SetPointRange kDefaultRange{0, 100};
} // namespace

const QString TUstavka::kBadRange = QStringLiteral("Нижний предел больше верхнего");

TUstavka::TUstavka(VariableTable& table, QWidget* parent) : QDialog(parent), table_(table) {
    setObjectName(QStringLiteral("Ustavka"));
    setWindowTitle(QStringLiteral("Уставка"));
    PeremName = new QLineEdit(this);
    PeremName->setObjectName(QStringLiteral("PeremName"));
    auto spin = [this](const char* name) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2);
        // Every limit change goes to limitsChanged, which ignores it while loading_ is set.
        connect(s, &QSpinBox::valueChanged, this, [this] { limitsChanged(); });
        return s;
    };
    LowLimit = spin("LowLimit");
    HighLimit = spin("HighLimit");
    TrackBar1 = new QSlider(Qt::Vertical, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setMinimumHeight(160);
    connect(TrackBar1, &QSlider::valueChanged, this, &TUstavka::trackMoved);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имя переменной"), PeremName);
    form->addRow(QStringLiteral("Верхний предел"), HighLimit);
    form->addRow(QStringLiteral("Нижний предел"), LowLimit);
    auto* row = new QHBoxLayout;
    row->addLayout(form);
    row->addWidget(TrackBar1);
    auto* box = okCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(box);
}

SetPointRange TUstavka::range() const {
    // The pair is read straight from the spin boxes, so lower can be greater than upper.
    return {LowLimit->value(), HighLimit->value()};
}

void TUstavka::loadFrom(int index) {
    index_ = index;
    // index_ is stored even when it is out of range. Later calls then find it invalid and act on
    // nothing: edit returns false and accept rejects.
    if (index < 1 || index > table_.PeremCount()) return;
    const Tx2& v = table_.perem(index);
    SetPointRange r = setPointRange(v);
    if (r.lower == r.upper) r = kDefaultRange; // a track bar without room could not be moved
    // loading_ keeps the signals fired by the setters below from writing into the variable.
    loading_ = true;
    PeremName->setText(v.Perem);
    // Names stay fixed while running: lookups then go through an index of them.
    PeremName->setReadOnly(isRunMode && isRunMode());
    LowLimit->setValue(r.lower);
    HighLimit->setValue(r.upper);
    // The bar's range is set before its value, so the position is placed within the new limits.
    TrackBar1->setRange(r.lower, r.upper);
    TrackBar1->setValue(setPointPosition(r, v.Value));
    loading_ = false;
}

void TUstavka::limitsChanged() {
    if (loading_) return;
    const SetPointRange r = range();
    // The bar follows the limits; its value stays where the operator left it.
    loading_ = true;
    // min and max keep the slider range valid while the limits are crossed. For example, lower 80
    // and upper 20 give a bar range of 20..80.
    TrackBar1->setRange(std::min(r.lower, r.upper), std::max(r.lower, r.upper));
    loading_ = false;
    // Crossed limits are not passed on; "OK" refuses them.
    if (r.lower <= r.upper && isRunMode && isRunMode() && index_ >= 1 && index_ <= table_.PeremCount())
        setSetPointRange(table_.perem(index_), r);
}

void TUstavka::trackMoved(int position) {
    // Outside run mode the bar only moves; its value is written on OK.
    if (loading_ || !isRunMode || !isRunMode()) return;
    if (index_ < 1 || index_ > table_.PeremCount()) return;
    if (mayMove && !mayMove()) {
        // Refused: the bar goes back to the value that stands.
        loading_ = true;
        TrackBar1->setValue(setPointPosition(range(), table_.perem(index_).Value));
        loading_ = false;
        return;
    }
    // The position is converted to the stored value text under the current spin limits.
    table_.perem(index_).Value = setPointValueText(range(), position);
    if (redraw) redraw();
}

bool TUstavka::edit(int index, const QPoint& at) {
    loadFrom(index);
    if (index_ < 1 || index_ > table_.PeremCount()) return false;
    adjustSize();
    // The dialog opens 50 pixels to the right of and below the given point.
    move(at + QPoint(50, 50));
    return exec() == QDialog::Accepted;
}

void TUstavka::accept() {
    // An invalid index closes the dialog as rejected.
    if (index_ < 1 || index_ > table_.PeremCount()) return QDialog::reject();
    const QString name = PeremName->text();
    if (name.trimmed().isEmpty()) {
        showMessage(message, this, QStringLiteral("Введите имя переменной"));
        // Returning without accepting keeps the dialog open for correction.
        return;
    }
    const SetPointRange r = range();
    if (r.lower > r.upper) {
        showMessage(message, this, kBadRange);
        return;
    }
    Tx2& v = table_.perem(index_);
    setSetPointRange(v, r);
    // The value is taken from the bar's position, so in edit mode OK is the step that stores it.
    v.Value = setPointValueText(r, TrackBar1->value());
    const bool running = isRunMode && isRunMode();
    if (!running && v.Perem != name) table_.rename(index_, name); // bound objects follow the new name
    if (redraw) redraw();
    QDialog::accept();
}

bool showSetPointDialog(QWidget* owner, VariableTable& table, int index, const QPoint& at,
                        std::function<bool()> isRunMode, std::function<void()> redraw, MessageFn message,
                        std::function<bool()> mayMove) {
    if (!owner) {
        // Without an owner, a dialog on the stack serves this one call and is destroyed when it
        // returns.
        TUstavka once(table);
        once.mayMove = std::move(mayMove);
        once.isRunMode = std::move(isRunMode);
        once.redraw = std::move(redraw);
        once.message = std::move(message);
        return once.edit(index, at);
    }
    // A direct child named Ustavka is reused, so repeated calls for one owner share a dialog. The
    // hooks are replaced on every call.
    auto* dlg = owner->findChild<TUstavka*>(QStringLiteral("Ustavka"), Qt::FindDirectChildrenOnly);
    if (!dlg) dlg = new TUstavka(table, owner);
    dlg->isRunMode = std::move(isRunMode);
    dlg->redraw = std::move(redraw);
    dlg->message = std::move(message);
    dlg->mayMove = std::move(mayMove);
    return dlg->edit(index, at);
}

} // namespace kordan::ui
