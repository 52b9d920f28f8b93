#include "ui/qtprompts.h"

#include "ui/tdialogregist.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace kordan::ui {

namespace {

QString title() {
    return QApplication::applicationName();
}

} // namespace

Answer QtPrompts::ask(const QString& text, Buttons buttons) {
    QMessageBox::StandardButtons b;
    switch (buttons) {
    case Buttons::Ok:
        b = QMessageBox::Ok;
        break;
    case Buttons::OkCancel:
        b = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
        b = QMessageBox::Yes | QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    const auto r = QMessageBox::question(parent_, title(), text, b);
    switch (r) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        // Closing the box without a button declines the question.
        return declineAnswer(buttons);
    }
}

void QtPrompts::message(const QString& text) {
    QMessageBox::information(parent_, title(), text);
}

void QtPrompts::error(const QString& text) {
    QMessageBox::critical(parent_, title(), text);
}

std::optional<QString> QtPrompts::password(const QString& caption, const QString& label) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, caption, label, QLineEdit::Password, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QString> QtPrompts::input(const QString& caption, const QString& prompt,
                                        const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
}

std::optional<RegistrationAnswer> QtPrompts::registration(const QStringList& logins) {
    TDialog_regist dlg(parent_);
    dlg.fill(logins);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    RegistrationAnswer a{dlg.login(), dlg.password()};
    // The typed text leaves the widget with the answer, not before.
    dlg.Password_User->clear();
    return a;
}

} // namespace kordan::ui
