/*
 * Turns the query bytes of the pages into choices. Form values are percent-decoded, read as
 * cp1251, and then have their numeric character references resolved. chooseGroup reads p_ti for
 * the values pages. chooseDate reads the three date parameters through queryValue, fills the gaps
 * from today and throws PageError for a day that does not exist.
 */
#include "archives/web/webquery.h"

#include "common/cp1251.h"
#include "common/numbers.h"

namespace kordan::web {
namespace {

// Returns -1 for anything but 0-9, a-f and A-F; decoding of decimal references uses it too and
// rejects values above 9.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "&#1234;" and "&#x4D2;" back to their characters; anything else stays.
QString decodeReferences(const QString& s) {
    // At most eight digits are read. A reference counts only when it has at least one digit, ends
    // with ';' and names a code point from 1 to 0x10FFFF outside the surrogates, so "&#1041;"
    // becomes Б. Anything else, such as "&#65" without ';', is copied one character at a time.
    if (!s.contains(u"&#")) return s;
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == u'&' && i + 2 < s.size() && s[i + 1] == u'#') {
            qsizetype j = i + 2;
            const bool hex = j < s.size() && (s[j] == u'x' || s[j] == u'X');
            if (hex) ++j;
            const qsizetype digits = j;
            char32_t code = 0;
            while (j < s.size() && j - digits < 8) {
                const char16_t c = s[j].unicode();
                const int d = c < 0x80 ? hexDigit(char(c)) : -1;
                if (d < 0 || (!hex && d > 9)) break;
                code = code * (hex ? 16 : 10) + char32_t(d);
                ++j;
            }
            if (j > digits && j < s.size() && s[j] == u';' && code > 0 && code <= 0x10FFFF &&
                !(code >= 0xD800 && code <= 0xDFFF)) {
                out += QString::fromUcs4(&code, 1);
                i = j + 1;
                continue;
            }
        }
        out += s[i];
        ++i;
    }
    return out;
}

} // namespace

QString decodeFormValue(std::string_view bytes) {
    QByteArray raw;
    raw.reserve(qsizetype(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // "a%20b+c" decodes to "a b c", while "%4" and "%zz" stay as written; the bytes are read
        // as cp1251 only after all of them are decoded.
        if (c == '+') {
            raw += ' ';
        } else if (c == '%' && i + 2 < bytes.size() && hexDigit(bytes[i + 1]) >= 0 &&
                   hexDigit(bytes[i + 2]) >= 0) {
            raw += char(hexDigit(bytes[i + 1]) * 16 + hexDigit(bytes[i + 2]));
            i += 2;
        } else {
            raw += c;
        }
    }
    return decodeReferences(fromCp1251(raw));
}

// Only a query that starts with p_ti= names a group, and everything after it, including any
// further &parameter, is the name. Both the raw and the decoded form are kept so a group matches
// either way, and a decoded all also selects every group. Any other query selects no group and no
// rows.
GroupChoice chooseGroup(std::string_view query) {
    GroupChoice g;
    if (query.empty() || query == "p_ti=all") {
        g.all = true;
        return g;
    }
    constexpr std::string_view key = "p_ti=";
    if (query.substr(0, key.size()) == key) {
        const std::string_view rest = query.substr(key.size());
        g.byName = true;
        g.raw = fromCp1251(QByteArrayView(rest.data(), qsizetype(rest.size())));
        g.decoded = decodeFormValue(rest);
        if (g.decoded == u"all") g.all = true;
    }
    return g;
}

// The name is matched as a plain substring, so p_day= is also found inside xp_day=.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name) {
    const size_t at = query.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view v = query.substr(at + name.size());
    const size_t amp = v.find('&');
    return amp == std::string_view::npos ? v : v.substr(0, amp);
}

DateChoice chooseDate(std::string_view query, const QDate& today) {
    // Values are read as cp1251 text without percent-decoding; a missing value, or one that
    // parseInt cannot read, takes the fallback.
    auto read = [&](std::string_view name, int fallback) {
        const auto v = queryValue(query, name);
        if (!v) return fallback;
        const auto n = parseInt(fromCp1251(QByteArrayView(v->data(), qsizetype(v->size()))));
        return n ? int(*n) : fallback;
    };
    DateChoice c;
    c.year = read("p_year=", today.year());
    c.month = read("p_mounth=", today.month());
    c.day = read("p_day=", today.day());
    // The calendar of the pages runs from year 1 to 9999, as the file dates do.
    if (c.year >= 1 && c.year <= 9999) c.date = QDate(c.year, c.month, c.day);
    // QDate gives an invalid date for month 2 with day 30 or for month 13, and a year outside
    // 1..9999 leaves the date unset, so each of these cases throws.
    if (!c.date.isValid())
        throw PageError("Invalid argument to date encode: year " + std::to_string(c.year) + ", month " +
                        std::to_string(c.month) + ", day " + std::to_string(c.day));
    return c;
}

} // namespace kordan::web
