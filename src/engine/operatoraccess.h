#pragma once
// The registered operator and the checks that guard control actions. The
// registration lives only in memory: every start, and every reset, begins
// with nobody registered; mode changes keep it.
#include "engine/prompts.h"
#include "model/users.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace kordan {

class OperatorAccess {
public:
    using Log = std::function<void(const QString&)>;

    void setLog(Log log) { log_ = std::move(log); }

    const QString& registeredOperator() const { return operator_; }

    // The registration dialog over the users' logins. The first user whose
    // login equals the chosen one decides: when the password matches that
    // user's digest the login is registered, otherwise the registration is
    // cleared and "Неправильный пароль" shown. Cancel keeps whatever was
    // registered. True when someone was registered now.
    bool RegisterOperator(const UserSettings& users, Prompts& prompts);

    // "Сброс регистрации".
    void ResetRegistration();

    // Before a control action. Allowed when the project does not demand a
    // registered operator or one is registered; otherwise, when ask is true,
    // allowed exactly when the registration dialog registers someone.
    bool CheckControlAllowed(const UserSettings& users, Prompts& prompts, bool ask);

    // The registration ends after this many minutes without keyboard or mouse
    // input in run mode; 0 keeps it until reset.
    void setIdleResetMinutes(int minutes) { idleMinutes_ = minutes < 0 ? 0 : minutes; }
    int idleResetMinutes() const { return idleMinutes_; }
    void noteActivity(const QDateTime& now) { lastActivity_ = now; }
    // Called once a second in run mode; true when it ended the registration.
    bool checkIdle(const QDateTime& now);

private:
    void log(const QString& line) const {
        if (log_) log_(line);
    }

    QString operator_;
    int idleMinutes_ = 0;
    QDateTime lastActivity_;
    Log log_;
};

} // namespace kordan
