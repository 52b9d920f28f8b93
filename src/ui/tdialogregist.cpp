/*
 * Operator login dialog: a combo box of user names, a password field and OK/Cancel. fill() is
 * called before the dialog is shown, and login() and password() read the current values after it
 * closes.
 */
#include "ui/tdialogregist.h"

#include "ui/okcancel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordan::ui {

TDialog_regist::TDialog_regist(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Dialog_regist"));
    setWindowTitle(QStringLiteral("Регистрация ползователя"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Выберите пользователя:"), this));
    Name_User = new QComboBox(this);
    Name_User->setObjectName(QStringLiteral("Name_User"));
    v->addWidget(Name_User);
    v->addWidget(new QLabel(QStringLiteral("Введите парль:"), this));
    Password_User = new QLineEdit(this);
    Password_User->setObjectName(QStringLiteral("Password_User"));
    // The typed password is shown masked.
    Password_User->setEchoMode(QLineEdit::Password);
    v->addWidget(Password_User);
    auto* buttons = okCancelButtons(this);
    v->addWidget(buttons);
}

void TDialog_regist::fill(const QStringList& logins) {
    Name_User->clear();
    Name_User->addItems(logins);
    Password_User->clear();
    // Adding items to an empty combo box selects the first login, so focus goes straight to the
    // password.
    Password_User->setFocus();
}

QString TDialog_regist::login() const {
    return Name_User->currentText();
}

QString TDialog_regist::password() const {
    return Password_User->text();
}

} // namespace kordan::ui
