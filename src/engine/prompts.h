#pragma once
// Every modal question the engine asks (confirmations, messages, passwords,
// input boxes) goes through Prompts, so the desktop shows dialogs, the headless
// service logs and declines, and tests answer from a script.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

namespace kordan {

enum class Answer { Ok, Cancel, Yes, No };

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

// The icon of a question box with a title of its own.
enum class Icon { Question, Warning, Error };

// What the operator chose in the registration dialog. The password is handed
// on for one comparison and must not be kept, logged or shown.
struct RegistrationAnswer {
    QString login;
    QString password;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // A message box with the given buttons; returns the button pressed.
    virtual Answer ask(const QString& text, Buttons buttons) = 0;
    // A plain message (one "OK").
    virtual void message(const QString& text) = 0;
    // A failure the user must know of (a message box with the error icon);
    // by default a plain message.
    virtual void error(const QString& text) { message(text); }
    // A password entry shown as "*"; nullopt when cancelled.
    virtual std::optional<QString> password(const QString& caption, const QString& label) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& caption, const QString& prompt,
                                         const QString& initial) = 0;
    // The operator registration dialog over these logins (table order);
    // nullopt when cancelled. Prompts that cannot show it decline.
    virtual std::optional<RegistrationAnswer> registration(const QStringList& logins);
    // A question box with its own title and icon; by default the plain question.
    virtual Answer ask(const QString& title, const QString& text, Buttons buttons, Icon icon) {
        Q_UNUSED(title);
        Q_UNUSED(icon);
        return ask(text, buttons);
    }
    // The switching dialog "Выберите операцию" over the description of what is
    // switched: Yes for "Включить", No for "Отключить", Cancel for "Отменить".
    // Prompts that cannot show it cancel.
    virtual Answer chooseSwitching(const QString& description);
};

// For the headless service: nobody can answer, so every question is logged and
// declined ("No", "Cancel", no password), which always keeps the safe state.
class HeadlessPrompts : public Prompts {
public:
    explicit HeadlessPrompts(std::function<void(const QString&)> log = {}) : log_(std::move(log)) {}
    Answer ask(const QString& text, Buttons buttons) override;
    void message(const QString& text) override;
    std::optional<QString> password(const QString& caption, const QString& label) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial) override;
    std::optional<RegistrationAnswer> registration(const QStringList& logins) override;
    using Prompts::ask;
    Answer ask(const QString& title, const QString& text, Buttons buttons, Icon icon) override;
    Answer chooseSwitching(const QString& description) override;

private:
    void log(const QString& line) const;
    std::function<void(const QString&)> log_;
};

// For tests: answers are taken in order from queues; every question asked is
// recorded in `asked` as "ask: text", "message: text", "password: caption",
// "input: caption", "registration: logins joined by ','", "ask [title]: text"
// (a question with its own title), "switch: description". Typed passwords are
// never recorded. An empty queue declines like the headless prompts.
class ScriptedPrompts : public Prompts {
public:
    std::deque<Answer> answers;
    QStringList texts;                            // for password() and input(); a null QString answers Cancel
    std::deque<RegistrationAnswer> registrations; // a null login answers Cancel
    QStringList asked;

    Answer ask(const QString& text, Buttons buttons) override;
    void message(const QString& text) override;
    std::optional<QString> password(const QString& caption, const QString& label) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial) override;
    std::optional<RegistrationAnswer> registration(const QStringList& logins) override;
    using Prompts::ask;
    Answer ask(const QString& title, const QString& text, Buttons buttons, Icon icon) override;
    // Takes the next of `answers` (Yes, No or Cancel).
    Answer chooseSwitching(const QString& description) override;

private:
    Answer next(Buttons buttons);
};

// The answer that declines a question with these buttons.
Answer declineAnswer(Buttons buttons);

} // namespace kordan
