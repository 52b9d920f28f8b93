/*
 * Builds two dialogs that each edit one record of a scheme's drawn layer: an element (or
 * substation) and a line. Each constructor copies the record at a 1-based index from the editor's
 * scheme into original_. It then creates one widget per shown field, keeping the spin boxes and
 * text fields in maps keyed by field name. value() starts from that copy and overwrites each shown
 * field from its widget, so any field the dialog does not show passes through unchanged. apply()
 * hands the record to the editor, and accept() applies it and then closes.
 */
#include "ui/editor/drawndialogs.h"

#include "schemes/editing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kordan::ui {
namespace {

// QSpinBox clamps to its range, so a stored number beyond ±1,000,000 comes back clamped when
// value() reads it.
QSpinBox* spin(int value) {
    auto* s = new QSpinBox;
    s->setRange(-1000000, 1000000);
    s->setValue(value);
    return s;
}

// The buttons call accept() and reject() virtually, so the accept overrides below, which write the
// record, run when Ok is pressed.
QDialogButtonBox* okCancel(QDialog* d) {
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

} // namespace

// ---------------------------------------------------------------- element

ElementDialog::ElementDialog(SchemeEditor& editor, int element, QWidget* parent)
    : QDialog(parent), editor_(editor), index_(element), subtype_(new QComboBox(this)),
      used_(new QCheckBox(QStringLiteral("Используется"), this)) {
    const auto& els = editor.scheme().elements;
    // An index outside 1..size leaves original_ default-constructed, and every field starts from
    // those defaults.
    if (element >= 1 && size_t(element) <= els.size()) original_ = els[size_t(element - 1)];
    // Only kind 50 gets the substation title; the fields are the same either way.
    setWindowTitle(original_.kind == 50 ? QStringLiteral("Свойства подстанции")
                                        : QStringLiteral("Свойства элемента"));
    const DrawnElement& e = original_;

    auto* form = new QFormLayout;
    auto addText = [&](const char* key, const QString& label, const QString& value) {
        auto* le = new QLineEdit(value, this);
        texts_[key] = le;
        form->addRow(label, le);
    };
    addText("name", QStringLiteral("Имя"), e.name);
    addText("server", QStringLiteral("Сервер / тип протокола"), e.server);
    addText("topic", QStringLiteral("Тема / тип регистра"), e.topic);
    addText("item", QStringLiteral("Элемент / номер регистра"), e.item);
    addText("stateFile", QStringLiteral("Файл состояния"), e.stateFile);
    addText("onPicture", QStringLiteral("Рисунок \"включен\""), e.onPictureName);
    addText("offPicture", QStringLiteral("Рисунок \"отключен\""), e.offPictureName);
    addText("s1", QStringLiteral("Строка S1"), e.s1);
    subtype_->addItems(
        {QStringLiteral("Рисунок"), QStringLiteral("Дискретный вход"), QStringLiteral("Выключатель")});
    // A subtype outside 0..2 is shown clamped; for example, 5 shows index 2 ("Выключатель"), but
    // the box is disabled below so value() keeps the 5.
    subtype_->setCurrentIndex(qBound(0, e.subtype, 2));
    if (e.subtype < 0 || e.subtype > 2) subtype_->setEnabled(false); // an unknown subtype is kept as it is
    form->addRow(QStringLiteral("Подтип"), subtype_);
    used_->setChecked(e.used);
    form->addRow(QString(), used_);

    auto* grid = new QGridLayout;
    const std::pair<const char*, int> nums[] = {
        {"x1", e.x1},
        {"y1", e.y1},
        {"x2", e.x2},
        {"y2", e.y2},
        {"kind", e.kind},
        {"state", e.state},
        {"orientation", e.orientation},
        {"sourceType", e.sourceType},
        {"colourCode", e.colourCode},
        {"pictureNumber", e.pictureNumber},
    };
    // The ten numbers are laid out three label/spin pairs per row; for example, i = 4 gives row 1,
    // label column 2, spin column 3.
    int i = 0;
    for (const auto& [key, value] : nums) {
        auto* s = spin(value);
        numbers_[key] = s;
        grid->addWidget(new QLabel(QString::fromLatin1(key), this), i / 3, (i % 3) * 2);
        grid->addWidget(s, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(grid);
    lay->addWidget(okCancel(this));
}

DrawnElement ElementDialog::value() const {
    // Copying original_ first carries over any field the dialog has no widget for.
    DrawnElement e = original_;
    e.name = texts_.at("name")->text();
    e.server = texts_.at("server")->text();
    e.topic = texts_.at("topic")->text();
    e.item = texts_.at("item")->text();
    e.stateFile = texts_.at("stateFile")->text();
    e.onPictureName = texts_.at("onPicture")->text();
    e.offPictureName = texts_.at("offPicture")->text();
    e.s1 = texts_.at("s1")->text();
    // A disabled box means the subtype was out of range, so the stored value is left untouched.
    if (subtype_->isEnabled()) e.subtype = subtype_->currentIndex();
    e.used = used_->isChecked();
    // The rectangle moves with its connection points.
    const int dx = numbers_.at("x1")->value() - original_.x1, dy = numbers_.at("y1")->value() - original_.y1;
    // The offset is measured against the original corner before x1 and y1 are overwritten; moving
    // x1 from 10 to 15 and leaving y1 gives dx 5, dy 0.
    shiftConnectionPoints(e, dx, dy);
    e.x1 = numbers_.at("x1")->value();
    e.y1 = numbers_.at("y1")->value();
    e.x2 = numbers_.at("x2")->value();
    e.y2 = numbers_.at("y2")->value();
    e.kind = numbers_.at("kind")->value();
    e.state = numbers_.at("state")->value();
    e.orientation = numbers_.at("orientation")->value();
    e.sourceType = numbers_.at("sourceType")->value();
    e.colourCode = numbers_.at("colourCode")->value();
    e.pictureNumber = numbers_.at("pictureNumber")->value();
    return e;
}

bool ElementDialog::apply() {
    // The result is the editor's answer for this index and record.
    return editor_.setElement(index_, value());
}

void ElementDialog::accept() {
    // The result of apply() is ignored, so the dialog closes even when the editor refuses the
    // record.
    apply();
    QDialog::accept();
}

// ---------------------------------------------------------------- line

LineDialog::LineDialog(SchemeEditor& editor, int line, QWidget* parent)
    : QDialog(parent), editor_(editor), index_(line),
      isLine_(new QCheckBox(QStringLiteral("Линия (иначе закоротка)"), this)) {
    setWindowTitle(QStringLiteral("Параметры линии"));
    const auto& ls = editor.scheme().lines;
    if (line >= 1 && size_t(line) <= ls.size()) original_ = ls[size_t(line - 1)];
    const DrawnLine& l = original_;
    auto* grid = new QGridLayout;
    const std::pair<const char*, int> nums[] = {
        {"xa", l.xa}, {"ya", l.ya}, {"xb", l.xb}, {"yb", l.yb}, {"xc", l.xc}, {"yd", l.yd}, {"xe", l.xe},
        {"yf", l.yf}, {"q0", l.q0}, {"q1", l.q1}, {"q2", l.q2}, {"q3", l.q3}, {"q4", l.q4}, {"p", l.flagP}};
    // The fourteen numbers go four pairs per row, giving four rows; for example, i = 13 ("p")
    // lands in row 3, label column 2.
    int i = 0;
    for (const auto& [key, value] : nums) {
        auto* s = spin(value);
        numbers_[key] = s;
        grid->addWidget(new QLabel(QString::fromLatin1(key), this), i / 4, (i % 4) * 2);
        grid->addWidget(s, i / 4, (i % 4) * 2 + 1);
        ++i;
    }
    isLine_->setChecked(l.isLine);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(isLine_);
    lay->addWidget(okCancel(this));
}

DrawnLine LineDialog::value() const {
    DrawnLine l = original_;
    // The keys must match those of the constructor's table; map::at throws on a key that is not
    // there.
    auto n = [this](const char* k) { return numbers_.at(k)->value(); };
    l.xa = n("xa");
    l.ya = n("ya");
    l.xb = n("xb");
    l.yb = n("yb");
    l.xc = n("xc");
    l.yd = n("yd");
    l.xe = n("xe");
    l.yf = n("yf");
    l.q0 = n("q0");
    l.q1 = n("q1");
    l.q2 = n("q2");
    l.q3 = n("q3");
    l.q4 = n("q4");
    // The field flagP is shown and read under the key "p".
    l.flagP = n("p");
    l.isLine = isLine_->isChecked();
    return l;
}

bool LineDialog::apply() {
    return editor_.setLine(index_, value());
}

void LineDialog::accept() {
    apply();
    QDialog::accept();
}

} // namespace kordan::ui
