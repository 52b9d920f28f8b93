#pragma once
// Users who may register as operator, and the edit password.
#include <QString>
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

} // namespace kordan
