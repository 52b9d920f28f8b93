#pragma once
// The desktop's answers to the engine's questions: Qt message boxes, input
// boxes and a password entry, modal over the main window.
#include "engine/prompts.h"

class QWidget;

namespace kordan::ui {

class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    Answer ask(const QString& text, Buttons buttons) override;
    void message(const QString& text) override;
    void error(const QString& text) override;
    std::optional<QString> password(const QString& caption, const QString& label) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial) override;
    std::optional<RegistrationAnswer> registration(const QStringList& logins) override;
    Answer ask(const QString& title, const QString& text, Buttons buttons, Icon icon) override;
    // The one switching dialog of the parent window (made on first use).
    Answer chooseSwitching(const QString& description) override;

private:
    QWidget* parent_;
};

} // namespace kordan::ui
