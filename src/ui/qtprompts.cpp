/*
 * Answers the engine's Prompts questions with Qt dialogs that are modal over parent_, which may be
 * null. Each button set maps to message box buttons, and the box's result maps back to an Answer.
 * Any other result is turned into the decline answer of that button set. The switching question
 * uses a TdialogSwitch kept as a child of the parent window, and registration builds a fresh
 * TDialog_regist on each call.
 */
#include "ui/qtprompts.h"

#include "ui/tdialogregist.h"
#include "ui/tdialogswitch.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <memory>

namespace kordan::ui {

namespace {

QString title() {
    // Title of message, error and the short ask; the other prompts take the caller's caption.
    return QApplication::applicationName();
}

QMessageBox::StandardButtons standardButtons(Buttons buttons) {
    // b starts with no buttons and each Buttons value sets it in the switch.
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
    return b;
}

// r is the button the box returned; Cancel is not matched here, so it takes the default branch
// just like a closed box.
Answer answerOf(int r, Buttons buttons) {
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

} // namespace

Answer QtPrompts::ask(const QString& text, Buttons buttons) {
    return answerOf(QMessageBox::question(parent_, title(), text, standardButtons(buttons)), buttons);
}

Answer QtPrompts::ask(const QString& caption, const QString& text, Buttons buttons, Icon icon) {
    // Error and Warning get their own icons; every other Icon value shows as a question.
    const QMessageBox::Icon i = icon == Icon::Error     ? QMessageBox::Critical
                                : icon == Icon::Warning ? QMessageBox::Warning
                                                        : QMessageBox::Question;
    // Only a Yes/No box gets a chosen default below: Yes with a question icon, No with an error or
    // warning icon. The other sets keep the box's own default.
    QMessageBox box(i, caption, text, standardButtons(buttons), parent_);
    // A warning's safe answer is the default one.
    if (buttons == Buttons::YesNo)
        box.setDefaultButton(icon == Icon::Question ? QMessageBox::Yes : QMessageBox::No);
    return answerOf(box.exec(), buttons);
}

Answer QtPrompts::chooseSwitching(const QString& description) {
    // The dialog is found again on later calls only if it carries the object name "dialogSwitch"
    // among the parent's direct children.
    TdialogSwitch* dlg = parent_ ? parent_->findChild<TdialogSwitch*>(QStringLiteral("dialogSwitch"),
                                                                      Qt::FindDirectChildrenOnly)
                                 : nullptr;
    // Without a parent nothing owns the dialog, so it lives only for this call and is deleted on
    // return.
    std::unique_ptr<TdialogSwitch> once;
    if (!dlg) {
        if (parent_) {
            dlg = new TdialogSwitch(parent_);
        } else {
            once = std::make_unique<TdialogSwitch>();
            dlg = once.get();
        }
    }
    dlg->setDescription(description);
    // Any result other than the two switching choices, such as closing the dialog, is taken as
    // Cancel.
    switch (dlg->exec()) {
    case TdialogSwitch::SwitchOn:
        return Answer::Yes;
    case TdialogSwitch::SwitchOff:
        return Answer::No;
    default:
        return Answer::Cancel;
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
    // ok stays false when the box is cancelled, which gives nullopt; an accepted empty entry comes
    // back as an empty string.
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
    // Login and password are read only after OK; a cancelled dialog gives nullopt.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    RegistrationAnswer a{dlg.login(), dlg.password()};
    // The typed text leaves the widget with the answer, not before.
    dlg.Password_User->clear();
    return a;
}

} // namespace kordan::ui
