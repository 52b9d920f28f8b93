/*
 * Supplies the answer a dismissed dialog yields, and two prompt implementations built on it.
 * HeadlessPrompts logs each request through its optional log callback and declines it.
 * ScriptedPrompts appends each request to `asked` and hands out queued answers, texts and
 * registrations in order. When a queue runs dry it falls back to the same decline. In both,
 * declining a text or a registration means returning no value.
 */
#include "core/prompts.h"

namespace kordan {

// Ok when Ok is the only button, Cancel where a Cancel button exists, and No for a Yes/No pair.
Answer declineAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
        return Answer::Cancel;
    case Buttons::YesNo:
        return Answer::No;
    }
    // Reached only for a value outside the listed button sets; such a dialog is declined as
    // Cancel.
    return Answer::Cancel;
}

// Prompts that offer no registration dialog decline the request.
std::optional<RegistrationAnswer> Prompts::registration(const QStringList&) {
    return std::nullopt;
}

void HeadlessPrompts::log(const QString& line) const {
    // Without a log callback the request is still declined, only silently.
    if (log_) log_(line);
}

Answer HeadlessPrompts::ask(const QString& text, Buttons buttons) {
    log(QStringLiteral("question declined (no operator): ") + text.trimmed());
    return declineAnswer(buttons);
}

void HeadlessPrompts::message(const QString& text) {
    log(QStringLiteral("message: ") + text);
}

std::optional<QString> HeadlessPrompts::password(const QString& caption, const QString&) {
    log(QStringLiteral("password declined (no operator): ") + caption);
    return std::nullopt;
}

std::optional<QString> HeadlessPrompts::input(const QString& caption, const QString&, const QString&) {
    log(QStringLiteral("input declined (no operator): ") + caption);
    return std::nullopt;
}

std::optional<RegistrationAnswer> HeadlessPrompts::registration(const QStringList&) {
    log(QStringLiteral("registration declined (no operator)"));
    return std::nullopt;
}

Answer ScriptedPrompts::ask(const QString& text, Buttons buttons) {
    asked << QStringLiteral("ask: ") + text;
    // An empty queue answers as the headless prompts do: a YesNo question gets No.
    if (answers.empty()) return declineAnswer(buttons);
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

void ScriptedPrompts::message(const QString& text) {
    asked << QStringLiteral("message: ") + text;
}

std::optional<QString> ScriptedPrompts::password(const QString& caption, const QString&) {
    asked << QStringLiteral("password: ") + caption;
    if (texts.isEmpty()) return std::nullopt;
    const QString t = texts.takeFirst();
    // The entry is consumed either way. A null QString stands for a cancelled dialog, while an
    // empty but non-null text is a real answer.
    if (t.isNull()) return std::nullopt;
    return t;
}

std::optional<QString> ScriptedPrompts::input(const QString& caption, const QString&, const QString&) {
    asked << QStringLiteral("input: ") + caption;
    if (texts.isEmpty()) return std::nullopt;
    const QString t = texts.takeFirst();
    if (t.isNull()) return std::nullopt;
    return t;
}

std::optional<RegistrationAnswer> ScriptedPrompts::registration(const QStringList& logins) {
    asked << QStringLiteral("registration: ") + logins.join(u',');
    if (registrations.empty()) return std::nullopt;
    RegistrationAnswer a = std::move(registrations.front());
    registrations.pop_front();
    // A queued answer with a null login stands for a cancelled registration; it is taken off the
    // queue all the same.
    if (a.login.isNull()) return std::nullopt;
    return a;
}

} // namespace kordan
