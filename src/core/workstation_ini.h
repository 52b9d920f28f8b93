#pragma once
// The few ini-file operations value propagation needs (reading a kind-20
// variable at run start and writing it back on a write), with the rules of the
// platform's private-profile calls: sections and keys match without regard to
// case, blanks around keys and values are ignored, other lines are kept.
#include <QString>

namespace kordan {

// The value of key in section, or def when the file, section or key is missing.
QString iniReadString(const QString& path, const QString& section, const QString& key, const QString& def);
// Sets key in section (adding the section or key when missing, creating the
// file when needed) and saves the file atomically. False when it cannot be saved.
bool iniWriteString(const QString& path, const QString& section, const QString& key, const QString& value);

} // namespace kordan
