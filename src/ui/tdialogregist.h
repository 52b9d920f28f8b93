#pragma once
// Operator registration: a login from the user list and a hidden password.
#include <QDialog>

class QComboBox;
class QLineEdit;

namespace kordan::ui {

class TDialog_regist : public QDialog {
    Q_OBJECT
public:
    explicit TDialog_regist(QWidget* parent = nullptr);
    // Fills the logins in table order and empties the password.
    void fill(const QStringList& logins);
    QString login() const;
    QString password() const;

    QComboBox* Name_User;
    QLineEdit* Password_User;
};

} // namespace kordan::ui
