/*
 * Keeps the registered operator and decides whether control actions may go ahead. RegisterOperator
 * checks a prompted login and password against the project's users, and CheckControlAllowed can
 * call it when the project requires an operator and none is registered. checkIdle clears the
 * registration after a set time without input.
 */
#include "engine/operatoraccess.h"

namespace kordan {

bool OperatorAccess::RegisterOperator(const UserSettings& users, Prompts& prompts) {
    const auto answer = prompts.registration(userLogins(users.Users));
    // A declined prompt returns false and leaves the current operator as it was.
    if (!answer) return false;
    // Only the first user of a login is looked at: a later duplicate's
    // password must not open the first one's registration.
    const TUsers* user = nullptr;
    for (const TUsers& u : users.Users) {
        if (u.Login == answer->login) {
            user = &u;
            break;
        }
    }
    const bool ok = user && passwordMatches(answer->password, user->PasswordHash);
    if (ok) {
        operator_ = user->Login;
        // An invalid time makes the next checkIdle start the idle clock from its own now.
        lastActivity_ = QDateTime();
        log(QStringLiteral("operator registered: ") + operator_);
        return true;
    }
    // A failed attempt also drops whoever was registered before.
    operator_.clear();
    log(QStringLiteral("operator registration failed: ") + answer->login);
    prompts.message(QStringLiteral("Неправильный пароль"));
    return false;
}

void OperatorAccess::ResetRegistration() {
    if (operator_.isEmpty()) return;
    log(QStringLiteral("operator registration reset: ") + operator_);
    operator_.clear();
}

bool OperatorAccess::CheckControlAllowed(const UserSettings& users, Prompts& prompts, bool ask) {
    if (!users.ControlRequiresOperator) return true;
    if (!operator_.isEmpty()) return true;
    if (ask && RegisterOperator(users, prompts)) return true;
    log(QStringLiteral("control refused: no registered operator"));
    return false;
}

bool OperatorAccess::checkIdle(const QDateTime& now) {
    // A limit of zero or less turns the idle reset off.
    if (idleMinutes_ <= 0 || operator_.isEmpty()) return false;
    if (!lastActivity_.isValid()) {
        lastActivity_ = now;
        return false;
    }
    // With idleMinutes_ 5, the reset comes once 300 or more seconds have passed since
    // lastActivity_.
    if (lastActivity_.secsTo(now) < qint64(idleMinutes_) * 60) return false;
    log(QStringLiteral("operator registration reset after %1 min without input: ").arg(idleMinutes_) +
        operator_);
    operator_.clear();
    return true;
}

} // namespace kordan
