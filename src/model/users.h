#pragma once
// Users who may register as operator, and the edit password. Passwords are
// never kept: only their digests, which the project file stores.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kordan {

struct TUsers {
    QString Login;
    QString PasswordHash; // lowercase hexadecimal MD5 of the password's cp1251 bytes
    QString FullName;     // "Полное имя"
    QString Position;     // "Должность"
    int32_t Reserved = 0; // stored, otherwise unused
};

struct UserSettings {
    static constexpr int kMaxUsers = 70;
    std::vector<TUsers> Users;
    QString EditPasswordHash;             // empty: no edit password
    bool ControlRequiresOperator = false; // "Запрещать управление, если пользователь не зарегистрировался"
};

// Lowercase hexadecimal MD5 of the password's cp1251 bytes: the form stored
// projects carry, so it cannot change.
QString PasswordHash(const QString& password);

// True when every character of the password has a cp1251 byte. Others would
// all hash as "?", so "пароль€" and "пароль?" would open the same lock.
bool passwordEncodable(const QString& password);

// Compares a digest with a stored one in time that depends only on their
// lengths, so a wrong guess tells nothing about how much of it was right.
bool digestEquals(const QString& digest, const QString& stored);

// True when the password's digest equals the stored digest.
bool passwordMatches(const QString& password, const QString& storedHash);

// Logins in table order, as the registration list shows them.
QStringList userLogins(const std::vector<TUsers>& users);

} // namespace kordan
