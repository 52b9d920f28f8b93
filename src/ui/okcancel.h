#pragma once
// The "OK" and "Cancel" buttons of a dialog, wired to its accept and reject.
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace kordan::ui {

inline QDialogButtonBox* okCancelButtons(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    // accept() is virtual: dialogs that check their input before closing get their own.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace kordan::ui
