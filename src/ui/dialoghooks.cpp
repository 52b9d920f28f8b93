/*
 * Each helper calls its hook when one is set and otherwise opens a Qt dialog, so callers get the
 * same result either way.
 */
#include "ui/dialoghooks.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace kordan::ui {

std::optional<QString> askInput(const InputFn& fn, QWidget* parent, const QString& caption,
                                const QString& prompt, const QString& initial) {
    if (fn) return fn(caption, prompt, initial);
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &ok);
    // Cancel gives nullopt, which callers can tell apart from an accepted empty text.
    if (!ok) return std::nullopt;
    return text;
}

void showMessage(const MessageFn& fn, QWidget* parent, const QString& text) {
    if (fn)
        fn(text);
    else
        QMessageBox::information(parent, QApplication::applicationName(), text);
}

} // namespace kordan::ui
