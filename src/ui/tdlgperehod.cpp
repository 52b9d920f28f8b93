/*
 * A dialog for jumping to a scheme by its dispatcher name. An editable combo box and a completer
 * popup share the same upper-cased names: fill() loads both the combo items and the completer
 * model. Typed text is forced to upper case, and text() returns whatever is in the field.
 */
#include "ui/tdlgperehod.h"

#include "ui/okcancel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace kordan::ui {

TDlg_perehod::TDlg_perehod(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Dlg_perehod"));
    setWindowTitle(QStringLiteral("Переход на схему"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Введите диспетчерское наименование"), this));
    CB_Names = new QComboBox(this);
    CB_Names->setObjectName(QStringLiteral("CB_Names"));
    CB_Names->setEditable(true);
    // Typed text is never added to the list of names.
    CB_Names->setInsertPolicy(QComboBox::NoInsert);
    CB_Names->setMaxVisibleItems(22);
    CB_Names->setMinimumWidth(320);
    // The list drops down while the operator types and typing goes on in
    // the field: a completer popup over the same names does both.
    model_ = new QStringListModel(this);
    completer = new QCompleter(model_, this);
    // The popup lists all the names and marks the best match, rather than filtering them.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setMaxVisibleItems(22);
    CB_Names->setCompleter(completer);
    // textEdited fires only on user edits, not on setText, so upper-casing here does not call
    // itself again; the cursor is put back where it was.
    connect(CB_Names->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString up = t.toUpper();
        if (up != t) {
            QLineEdit* e = CB_Names->lineEdit();
            const int pos = e->cursorPosition();
            e->setText(up);
            e->setCursorPosition(pos);
        }
        // The popup is opened only when hidden, so typing goes on without it being reopened.
        if (!completer->popup()->isVisible()) completer->complete();
    });
    v->addWidget(CB_Names);
    auto* buttons = okCancelButtons(this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    v->addWidget(buttons);
}

void TDlg_perehod::fill(const QStringList& names) {
    QStringList up;
    up.reserve(names.size());
    for (const QString& n : names)
        up << n.toUpper();
    CB_Names->clear();
    CB_Names->addItems(up);
    // The field starts empty, with no name selected.
    CB_Names->setCurrentIndex(-1);
    CB_Names->clearEditText();
    // The completer model must get the same upper-cased list, or the popup would offer old names.
    model_->setStringList(up);
    CB_Names->setFocus();
}

QString TDlg_perehod::text() const {
    // The text is returned as typed; it need not be one of the listed names.
    return CB_Names->currentText();
}

} // namespace kordan::ui
