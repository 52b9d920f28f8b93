/*
 * Edits a label's font record and returns a copy of the starting record with only the changed
 * fields replaced. The constructor fills four controls from the record, and value() reads them
 * back on request. Name and size are always taken from the controls. Style and colour are written
 * back only when the user actually changed them, so codes the controls cannot show survive.
 */
#include "ui/editor/labelfontdialog.h"

#include "model/schemes/colors.h"
#include "ui/okcancel.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kordan::ui {

LabelFontDialog::LabelFontDialog(const fon& font, QWidget* parent) : QDialog(parent), start_(font) {
    setObjectName(QStringLiteral("LabelFontDialog"));
    setWindowTitle(QStringLiteral("Цвет и шрифт"));
    FontName = new QFontComboBox(this);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setEditable(true);
    FontName->setEditText(font.Name);
    FontSize = new QSpinBox(this);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(1, 400);
    // A size of zero or below shows as 8; the spin box accepts 1 to 400.
    FontSize->setValue(font.Size > 0 ? font.Size : 8);
    FontStyle = new QComboBox(this);
    FontStyle->setObjectName(QStringLiteral("FontStyle"));
    // The items are the style codes 0..5 of the variable's font.
    FontStyle->addItems({QStringLiteral("Обычный"), QStringLiteral("Жирный"), QStringLiteral("Курсив"),
                         QStringLiteral("Подчёркнутый"), QStringLiteral("Зачёркнутый"),
                         QStringLiteral("Жирный курсив")});
    // A style code outside 0..5 shows as the first item, Обычный. startStyle_ keeps the shown
    // index, so value() can tell a real choice from this fallback.
    startStyle_ = font.Style >= 0 && font.Style <= 5 ? font.Style : 0;
    FontStyle->setCurrentIndex(startStyle_);
    FontColor = new QPushButton(QStringLiteral("Цвет..."), this);
    FontColor->setObjectName(QStringLiteral("FontColor"));
    setColor(colorToQColor(font.Color));
    connect(FontColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(color_, this);
        // Cancelling the colour dialog gives an invalid colour and leaves both color_ and
        // colorChosen_ unchanged.
        if (!c.isValid()) return;
        setColor(c);
        colorChosen_ = true;
    });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Шрифт"), FontName);
    form->addRow(QStringLiteral("Размер"), FontSize);
    form->addRow(QStringLiteral("Начертание"), FontStyle);
    form->addRow(QStringLiteral("Цвет"), FontColor);
    auto* box = okCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

void LabelFontDialog::setColor(const QColor& c) {
    color_ = c;
    // The button shows the colour as its background, written in the #rrggbb form that QColor::name
    // returns.
    FontColor->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
}

fon LabelFontDialog::value() const {
    fon f = start_;
    f.Name = FontName->currentText();
    f.Size = FontSize->value();
    // A style code outside 0..5 and a system colour stay as they were unless
    // another one is chosen.
    if (FontStyle->currentIndex() != startStyle_) f.Style = FontStyle->currentIndex();
    if (colorChosen_) f.Color = colorFromQColor(color_);
    return f;
}

} // namespace kordan::ui
