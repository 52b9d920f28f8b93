/*
 * Writes Unicode text into pages as cp1251: ASCII passes through, characters cp1251 can hold
 * become their byte, and everything else becomes a numeric character reference. appendEscaped also
 * escapes the HTML-special characters, while appendMarkup leaves them as markup.
 * appendEscapedBytes does the same escaping on bytes that are already encoded. appendDisplayNumber
 * formats a value to two decimals with the locale's separator.
 */
#include "archives/web/webtext.h"

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/numbers.h"

#include <charconv>
#include <cmath>

namespace kordan::web {
namespace {

// cp1251 byte of a character, 0 when it has none (NUL itself is never wanted
// in a page and is written as a reference too).
unsigned char cp1251Byte(char16_t c) {
    if (c == 0) return 0;
    if (c < 0x80) return static_cast<unsigned char>(c);
    // The basic Cyrillic letters form one run in cp1251, so U+0410 gives 0xC0 and U+044F gives
    // 0xFF without a table lookup.
    if (c >= 0x0410 && c <= 0x044F) return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    // The rest of the upper half: ask the shared table, which answers '?'
    // for what it cannot hold.
    const QChar q(c);
    const QByteArray b = toCp1251(QStringView(&q, 1));
    // A '?' answer is taken as no byte; a real '?' is ASCII and never reaches this point.
    return b.size() == 1 && b[0] != '?' ? static_cast<unsigned char>(b[0]) : 0;
}

void appendReference(std::string& out, char32_t code) {
    out += "&#";
    out += std::to_string(static_cast<unsigned long>(code));
    out += ';';
}

// Escape selects the escaping variant at compile time; both variants encode everything outside
// ASCII the same way.
template <bool Escape> void append(std::string& out, QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // NUL is kept out of the ASCII branch, so it falls through to cp1251Byte and is written as
        // "&#0;".
        if (c < 0x80 && c != 0) {
            if constexpr (Escape) {
                switch (c) {
                case '&':
                    out += "&amp;";
                    continue;
                case '<':
                    out += "&lt;";
                    continue;
                case '>':
                    out += "&gt;";
                    continue;
                case '"':
                    out += "&quot;";
                    continue;
                case '\'':
                    out += "&#39;";
                    continue;
                default:
                    break;
                }
            }
            out += static_cast<char>(c);
            continue;
        }
        // A valid surrogate pair becomes one reference to the full code point, for example U+1F600
        // as "&#128512;"; a lone surrogate goes on to cp1251Byte like any other unit.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendReference(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
            continue;
        }
        const unsigned char b = cp1251Byte(c);
        if (b)
            out += static_cast<char>(b);
        else
            appendReference(out, c);
    }
}

} // namespace

void appendMarkup(std::string& out, QStringView text) {
    append<false>(out, text);
}

void appendEscaped(std::string& out, QStringView text) {
    append<true>(out, text);
}

// Copies runs of ordinary bytes in one append and replaces only the special ones, NUL among them;
// bytes above 0x7F are copied as they are, as if already encoded.
void appendEscapedBytes(std::string& out, std::string_view bytes) {
    size_t from = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char* rep = nullptr;
        switch (bytes[i]) {
        case '&':
            rep = "&amp;";
            break;
        case '<':
            rep = "&lt;";
            break;
        case '>':
            rep = "&gt;";
            break;
        case '"':
            rep = "&quot;";
            break;
        case '\'':
            rep = "&#39;";
            break;
        case '\0':
            rep = "&#0;";
            break;
        default:
            continue;
        }
        out.append(bytes.data() + from, i - from);
        out += rep;
        from = i + 1;
    }
    out.append(bytes.data() + from, bytes.size() - from);
}

// A value of letters and digits (ASCII, or non-ASCII with a cp1251 byte) plus '_', '-', '.' and
// ':' counts as plain; the empty value does not.
bool isPlainToken(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '_' || u == '-' || u == '.' || u == ':') continue;
        if (u < 0x80) {
            if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))) return false;
            continue;
        }
        if (!c.isLetterOrNumber() || cp1251Byte(u) == 0) return false;
    }
    return true;
}

// Plain tokens are written bare, so x1 stays x1, while a value such as "a b" is quoted with its
// specials escaped.
void appendAttributeValue(std::string& out, QStringView value) {
    if (isPlainToken(value)) {
        appendMarkup(out, value);
        return;
    }
    out += '"';
    appendEscaped(out, value);
    out += '"';
}

std::string markup(QStringView text) {
    std::string s;
    appendMarkup(s, text);
    return s;
}

std::string markupLine(QStringView text) {
    std::string s;
    appendMarkup(s, text);
    s += "\r\n";
    return s;
}

bool appendDisplayNumber(std::string& out, QStringView text) {
    const std::optional<double> v = parseUserFloat(text);
    // When the text does not parse, or parses to exactly -123456.0, nothing is written and the
    // result is false.
    if (!v || *v == -123456.0) return false;
    const double x = *v;
    char buf[64];
    std::string_view digits;
    std::string slow;
    // Only multiples of 1/8 can sit exactly half-way between two hundredths;
    // they take the slow exact rounding, every other value the fast one.
    if (std::isfinite(x) && std::fabs(x) < 1e15 && std::fmod(std::fabs(x) * 8, 1.0) != 0) {
        const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
        digits = std::string_view(buf, size_t(r.ptr - buf));
        // to_chars keeps the sign of a small negative such as -0.001, giving "-0.00", so the minus
        // is dropped.
        if (digits == "-0.00") digits.remove_prefix(1);
    } else {
        slow = formatFixed(x, 2).toStdString();
        digits = slow;
    }
    // When the locale separator is not '.', the dot is replaced by that separator, escaped, so
    // 3.14 becomes 3,14 with a comma.
    const QChar sep = Locale::current().decimalSeparator;
    const size_t dot = digits.find('.');
    if (dot == std::string_view::npos || sep == u'.') {
        out += digits;
    } else {
        out += digits.substr(0, dot);
        appendEscaped(out, QStringView(&sep, 1));
        out += digits.substr(dot + 1);
    }
    return true;
}

} // namespace kordan::web
