#pragma once
// Page text of the web interface: cp1251 bytes, every line followed by CR LF.
// Texts that come from tables, alarms and files are escaped for HTML, and a
// character cp1251 cannot hold is written as a numeric character reference,
// so a name keeps its letters in any browser instead of turning into "?".
#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <string_view>

namespace kordan::web {

// Appends text as cp1251 without escaping (our own markup and captions);
// characters outside cp1251 become "&#N;".
void appendMarkup(std::string& out, QStringView text);
// Appends text as cp1251 with & < > " ' escaped; characters outside cp1251
// become "&#N;" (the code point, also beyond the 16-bit range).
void appendEscaped(std::string& out, QStringView text);
// The same for bytes that already are cp1251 (lines of the history files).
void appendEscapedBytes(std::string& out, std::string_view cp1251);

// An option value that can stand unquoted: letters, digits, "_", "-", ".",
// ":", each one cp1251 holds. Anything else is written quoted.
bool isPlainToken(QStringView text);
// Appends an attribute value: the token as it is, otherwise in double quotes
// and escaped.
void appendAttributeValue(std::string& out, QStringView value);

// Markup as cp1251 bytes, without a line end.
std::string markup(QStringView text);
// The page line of markup, cp1251, with CR LF (encoded once by the caller
// that keeps it, e.g. in a static).
std::string markupLine(QStringView text);

inline void endLine(std::string& out) {
    out += "\r\n";
}
inline void appendLine(std::string& out, std::string_view ascii) {
    out += ascii;
    out += "\r\n";
}

// A number as the pages show it: the text read as a decimal number in the
// user's locale ("." is taken as well), appended with two decimals and the
// locale's separator. False (and nothing appended) when it does not read or
// is the "no number" mark -123456, so the caller shows the text as it stands.
bool appendDisplayNumber(std::string& out, QStringView text);

} // namespace kordan::web
