/*
 * Shows the value arrays of a VariableTable as rows built by arrayListRows, and lets the user add,
 * resize and delete them. A row's text is turned back into an array name with arrayNameOfRow. That
 * name, not the row position, is what the table calls receive. Every action ends with refill,
 * which rebuilds the rows and keeps the selection close to where it was.
 */
#include "ui/tspisokarrays.h"

#include "model/variableio.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordan::ui {

TSpisok_arrays::TSpisok_arrays(VariableTable& table, QWidget* parent)
    : QDialog(parent), table_(table), ListBoxPerems(new QListWidget(this)) {
    setObjectName(QStringLiteral("Spisok_arrays"));
    setWindowTitle(QStringLiteral("Список массивов"));
    ListBoxPerems->setObjectName(QStringLiteral("ListBoxPerems"));
    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& text, const char* name, void (TSpisok_arrays::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // With auto-default off, none of these buttons becomes the default that Enter presses.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("Добавить"), "BtnAdd", &TSpisok_arrays::addArray);
    button(QStringLiteral("Задать длину"), "BtnLength", &TSpisok_arrays::setLength);
    button(QStringLiteral("Удалить"), "BtnDelete", &TSpisok_arrays::deleteArray);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBoxPerems);
    layout->addLayout(buttons);
    refill();
}

void TSpisok_arrays::refill() {
    const int row = ListBoxPerems->currentRow();
    ListBoxPerems->clear();
    ListBoxPerems->addItems(arrayListRows(table_));
    if (ListBoxPerems->count() > 0)
        ListBoxPerems->setCurrentRow(std::clamp(row, 0, ListBoxPerems->count() - 1));
}

QString TSpisok_arrays::selectedName() const {
    const auto* item = ListBoxPerems->currentItem();
    // Without a selection the name is empty.
    return item ? arrayNameOfRow(item->text()) : QString();
}

void TSpisok_arrays::addArray() {
    const auto name = askInput(input, this, QStringLiteral("Введите название"), QStringLiteral("название"));
    // Cancel (nullopt) and an empty name add nothing. A failure is shown only when addNamedArray
    // supplied an error text.
    if (name && !name->isEmpty()) {
        QString error;
        if (!addNamedArray(table_, *name, &error) && !error.isEmpty()) showMessage(message, this, error);
    }
    refill();
}

void TSpisok_arrays::setLength() {
    const int i = table_.FindArray(selectedName());
    // FindArray gives 0 when no array has the name, and that includes the empty name of no
    // selection.
    if (i == 0) return;
    T_arrays& a = table_.array(i);
    const auto text = askInput(input, this, QStringLiteral("Введите длину"), QStringLiteral("Длина"),
                               QString::number(a.Arr_Length));
    if (text) {
        const QString error = setArrayLengthFromText(a, *text);
        if (!error.isEmpty()) showMessage(message, this, error);
    }
    refill();
}

void TSpisok_arrays::deleteArray() {
    // The array to delete is chosen by the selected row's name.
    if (ListBoxPerems->currentItem()) deleteArraysNamed(table_, selectedName());
    refill();
}

} // namespace kordan::ui
