/*
 * Implements the default answers of Prompts, the headless prompts that log each question and
 * decline it, and the scripted prompts that answer from queues a test fills. declineAnswer turns a
 * button set into its refusing button. The headless ask overloads use it directly, and
 * ScriptedPrompts::next falls back on it when its queue is empty, so an unanswered question ends
 * the same way in both.
 */
#include "engine/prompts.h"

namespace kordan {

// Ok alone has no refusing button, so it yields Ok. Sets that include Cancel yield Cancel, and
// YesNo yields No. The return after the switch covers a value that is none of the enumerators.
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
    return Answer::Cancel;
}

// Base defaults: a prompt that cannot show the registration or switching dialog declines them with
// nullopt or Cancel.
std::optional<RegistrationAnswer> Prompts::registration(const QStringList&) {
    return std::nullopt;
}

Answer Prompts::chooseSwitching(const QString&) {
    return Answer::Cancel;
}

void HeadlessPrompts::log(const QString& line) const {
    if (log_) log_(line);
}

Answer HeadlessPrompts::ask(const QString& text, Buttons buttons) {
    log(QStringLiteral("question declined (no operator): ") + text.trimmed());
    return declineAnswer(buttons);
}

void HeadlessPrompts::message(const QString& text) {
    log(QStringLiteral("message: ") + text);
}

// Only the caption reaches the log; nullopt is the cancelled answer, so no password is ever
// produced here.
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

Answer HeadlessPrompts::ask(const QString& title, const QString& text, Buttons buttons, Icon) {
    log(QStringLiteral("question declined (no operator): ") + title + QStringLiteral(": ") + text.trimmed());
    return declineAnswer(buttons);
}

Answer HeadlessPrompts::chooseSwitching(const QString& description) {
    log(QStringLiteral("switching declined (no operator): ") + description);
    return Answer::Cancel;
}

// Pops queued answers in order and returns them unchanged, even one that is not among the shown
// buttons. Once the queue is empty it declines, e.g. YesNo with nothing queued gives No.
Answer ScriptedPrompts::next(Buttons buttons) {
    if (answers.empty()) return declineAnswer(buttons);
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

Answer ScriptedPrompts::ask(const QString& text, Buttons buttons) {
    asked << QStringLiteral("ask: ") + text;
    return next(buttons);
}

Answer ScriptedPrompts::ask(const QString& title, const QString& text, Buttons buttons, Icon) {
    asked << QStringLiteral("ask [") + title + QStringLiteral("]: ") + text;
    return next(buttons);
}

Answer ScriptedPrompts::chooseSwitching(const QString& description) {
    asked << QStringLiteral("switch: ") + description;
    // Switching is scripted as a YesNoCancel question, so an empty queue answers Cancel.
    return next(Buttons::YesNoCancel);
}

void ScriptedPrompts::message(const QString& text) {
    asked << QStringLiteral("message: ") + text;
}

// Only the caption is recorded, never the taken text. A null QString is consumed like any other
// entry and answers Cancel.
std::optional<QString> ScriptedPrompts::password(const QString& caption, const QString&) {
    asked << QStringLiteral("password: ") + caption;
    if (texts.isEmpty()) return std::nullopt;
    const QString t = texts.takeFirst();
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

// The logins are recorded but the scripted password is not. An entry with a null login is consumed
// and answers Cancel.
std::optional<RegistrationAnswer> ScriptedPrompts::registration(const QStringList& logins) {
    asked << QStringLiteral("registration: ") + logins.join(u',');
    if (registrations.empty()) return std::nullopt;
    RegistrationAnswer a = std::move(registrations.front());
    registrations.pop_front();
    if (a.login.isNull()) return std::nullopt;
    return a;
}

} // namespace kordan
