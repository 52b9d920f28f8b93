/*
 * Lists the table's non-empty variable names, each tagged with its index under kIndexRole,
 * followed by the names from the schemeElementNames hook, each tagged 0. The tag decides what
 * choose and deleteCurrent do: a positive index opens or removes a variable in the table, and 0
 * passes the name to the element hooks. prepare sets the mode and refills the list. deleteCurrent
 * refills after every attempt, so the list follows the table.
 */
#include "ui/tsearchperem.h"

#include "model/variabletable.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordan::ui {

TSearch_perem::TSearch_perem(VariableTable& table, QWidget* parent)
    : QDialog(parent), table_(table), ListBoxPerems(new QListWidget(this)) {
    setObjectName(QStringLiteral("Search_perem"));
    ListBoxPerems->setObjectName(QStringLiteral("ListBoxPerems"));
    auto* box = new QDialogButtonBox(this);
    auto* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    deleteButton_ = box->addButton(QStringLiteral("Удалить"), QDialogButtonBox::ActionRole);
    deleteButton_->setObjectName(QStringLiteral("BtnDelete"));
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(ok, &QPushButton::clicked, this, &TSearch_perem::choose);
    connect(deleteButton_, &QPushButton::clicked, this, &TSearch_perem::deleteCurrent);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBoxPerems, &QListWidget::itemDoubleClicked, this, &TSearch_perem::choose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBoxPerems);
    layout->addWidget(box);
    resize(320, 480);
    // Starting in list mode fills the list and sets the delete button's state before any call to
    // prepare.
    prepare(Mode::List);
}

void TSearch_perem::prepare(Mode mode) {
    mode_ = mode;
    setWindowTitle(mode == Mode::List ? QStringLiteral("Список переменных:")
                                      : QStringLiteral("Cвязать объект с переменной:"));
    refill();
}

void TSearch_perem::refill() {
    // The row is kept across the clear and then clamped. For example, with row 3 of four rows
    // selected and one row deleted, clamp(3, 0, 2) selects the new last row. An empty list gives
    // -1, which clamps to row 0.
    const int row = ListBoxPerems->currentRow();
    ListBoxPerems->clear();
    // Indices run from 1 to PeremCount. Empty names are skipped, so a list row does not match an
    // index, which is why each item stores its own index.
    for (int i = 1; i <= table_.PeremCount(); ++i) {
        const QString& name = table_.perem(i).Perem;
        if (name.isEmpty()) continue;
        auto* item = new QListWidgetItem(name, ListBoxPerems);
        item->setData(kIndexRole, i);
    }
    if (schemeElementNames) {
        for (const QString& name : schemeElementNames()) {
            auto* item = new QListWidgetItem(name, ListBoxPerems);
            item->setData(kIndexRole, 0);
        }
    }
    if (ListBoxPerems->count() > 0)
        ListBoxPerems->setCurrentRow(std::clamp(row, 0, ListBoxPerems->count() - 1));
    // Delete is enabled only in list mode outside run mode. deleteCurrent checks run mode again,
    // since it can change after the refill.
    deleteButton_->setEnabled(!runMode() && mode_ == Mode::List);
}

void TSearch_perem::choose() {
    const auto* item = ListBoxPerems->currentItem();
    if (!item) return;
    const QString name = item->text();
    const int index = item->data(kIndexRole).toInt();
    // The name and index are copied out first. accept runs before the hooks, so the dialog is
    // already closed when they act.
    accept();
    if (mode_ == Mode::Bind) {
        if (!runMode() && bindSelected) bindSelected(name);
        return;
    }
    // Index 0 marks a scheme element, so it goes to openElement by name.
    if (index > 0) {
        if (openVariable) openVariable(index);
    } else if (openElement) {
        openElement(name);
    }
}

void TSearch_perem::deleteCurrent() {
    // Variables are deleted in edit mode only: run mode relies on stable indices.
    if (runMode()) return;
    const auto* item = ListBoxPerems->currentItem();
    if (!item) return;
    const int index = item->data(kIndexRole).toInt();
    // The row knows its entry, so exactly the chosen one goes, duplicates or not.
    if (index > 0 && index <= table_.PeremCount() && table_.perem(index).Perem == item->text())
        table_.remove(index);
    else if (index == 0 && deleteElement)
        deleteElement(item->text());
    // The refill runs even when nothing was deleted.
    refill();
}

} // namespace kordan::ui
