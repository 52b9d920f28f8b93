#pragma once
// How a dialog asks the user something. The main window routes these to its
// Prompts; tests answer them from a script; unset, a Qt dialog asks.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kordan::ui {

using InputFn = std::function<std::optional<QString>(const QString& caption, const QString& prompt,
                                                     const QString& initial)>;
using MessageFn = std::function<void(const QString& text)>;

// An input box: the hook when set, else QInputDialog.
std::optional<QString> askInput(const InputFn& fn, QWidget* parent, const QString& caption,
                                const QString& prompt, const QString& initial = QString());
// A message: the hook when set, else a message box.
void showMessage(const MessageFn& fn, QWidget* parent, const QString& text);

} // namespace kordan::ui
