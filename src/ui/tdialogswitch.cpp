/*
 * A dialog that asks whether to switch something on or off. Each button ends exec() with its own
 * code: done(SwitchOn), done(SwitchOff) or reject(). The window can be reused, with
 * setDescription() changing the text before each run.
 */
#include "ui/tdialogswitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordan::ui {

TdialogSwitch::TdialogSwitch(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialogSwitch"));
    setWindowTitle(QStringLiteral("Выберите операцию"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont f = Label1->font();
    f.setPointSize(19);
    Label1->setFont(f);
    Label1->setMinimumWidth(360);

    ButtonOn = new QPushButton(QStringLiteral("Включить"), this);
    ButtonOn->setObjectName(QStringLiteral("ButtonOn"));
    ButtonOff = new QPushButton(QStringLiteral("Отключить"), this);
    ButtonOff->setObjectName(QStringLiteral("ButtonOff"));
    ButtonCancel = new QPushButton(QStringLiteral("Отменить"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // Enter means "Включить".
    ButtonOn->setDefault(true);
    ButtonOn->setAutoDefault(true);
    // exec() returns 10 or 11; Cancel, Esc and closing the window all return Rejected (0).
    connect(ButtonOn, &QPushButton::clicked, this, [this] { done(SwitchOn); });
    connect(ButtonOff, &QPushButton::clicked, this, [this] { done(SwitchOff); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonOn);
    buttons->addWidget(ButtonOff);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(buttons);
}

void TdialogSwitch::setDescription(const QString& text) {
    Label1->setText(text);
    // Focus goes back to "Включить" each time, so a reused window does not keep focus on the
    // button pressed last time.
    ButtonOn->setFocus();
}

} // namespace kordan::ui
