/*
 * Hashes passwords as lowercase hexadecimal MD5 of their cp1251 bytes and checks a typed password
 * against a stored digest, comparing with a loop that runs over the longer length whatever the
 * contents.
 */
#include "model/users.h"

#include "common/cp1251.h"

#include <QCryptographicHash>
#include <algorithm>

namespace kordan {

QString PasswordHash(const QString& password) {
    return QString::fromLatin1(QCryptographicHash::hash(toCp1251(password), QCryptographicHash::Md5).toHex());
}

bool passwordEncodable(const QString& password) {
    return fromCp1251(toCp1251(password)) == password;
}

bool digestEquals(const QString& digest, const QString& stored) {
    // Every position of the longer text is visited whatever the contents.
    const qsizetype n = std::max(digest.size(), stored.size());
    // A length difference alone marks a mismatch, so the zero padding below cannot make "ab" equal
    // "ab" followed by a zero character.
    unsigned diff = digest.size() == stored.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned a = i < digest.size() ? digest.at(i).unicode() : 0u;
        const unsigned b = i < stored.size() ? stored.at(i).unicode() : 0u;
        diff |= a ^ b;
    }
    return diff == 0;
}

bool passwordMatches(const QString& password, const QString& storedHash) {
    return digestEquals(PasswordHash(password), storedHash);
}

QStringList userLogins(const std::vector<TUsers>& users) {
    QStringList out;
    out.reserve(qsizetype(users.size()));
    for (const TUsers& u : users)
        out << u.Login;
    return out;
}

} // namespace kordan
