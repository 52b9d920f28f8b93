/*
 * Converts between numbers and the texts that project files, formulas and users write. The parsers
 * check the text by hand and copy the accepted characters into a local buffer, then let
 * std::from_chars or strtod do the rounding. parseUserFloat and parseFloatOrBool only adapt their
 * input before calling parseFloat. The formatters first get exact digits from to_chars or snprintf
 * and then arrange them: floatToStr picks fixed or E notation from the exponent, realToFileText
 * pads the exponent to four digits, and formatFixed rounds the decimal string itself.
 */
#include "common/numbers.h"

#include "common/datetime.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kordan {

std::optional<double> parseFloat(QStringView t) {
    qsizetype i = 0, n = t.size();
    while (i < n && t[i] == u' ')
        ++i;
    while (n > i && t[n - 1] == u' ')
        --n;
    // Empty or blank-only text fails; the 400 limit keeps the copy and its terminator inside buf.
    if (i >= n || n - i > 400) return std::nullopt;
    char buf[420];
    int k = 0;
    auto ch = [&](qsizetype j) { return t[j].unicode(); };
    if (ch(i) == u'+' || ch(i) == u'-') buf[k++] = static_cast<char>(ch(i++));
    int digits = 0;
    while (i < n && ch(i) >= u'0' && ch(i) <= u'9')
        buf[k++] = static_cast<char>(ch(i++)), ++digits;
    if (i < n && ch(i) == u'.') {
        buf[k++] = '.';
        ++i;
        while (i < n && ch(i) >= u'0' && ch(i) <= u'9')
            buf[k++] = static_cast<char>(ch(i++)), ++digits;
    }
    // At least one digit is needed before or after the point, so "." and "-" alone fail while "5."
    // and ".5" pass.
    if (digits == 0) return std::nullopt;
    if (i < n && (ch(i) == u'E' || ch(i) == u'e')) {
        buf[k++] = 'e';
        ++i;
        if (i < n && (ch(i) == u'+' || ch(i) == u'-')) buf[k++] = static_cast<char>(ch(i++));
        int ed = 0;
        while (i < n && ch(i) >= u'0' && ch(i) <= u'9')
            buf[k++] = static_cast<char>(ch(i++)), ++ed;
        if (ed == 0) return std::nullopt;
    }
    // Any leftover character, such as the comma in "1,5", fails the whole text.
    if (i != n) return std::nullopt;
    buf[k] = 0;
    // from_chars rounds as strtod does; its out-of-range and other rare
    // cases go through strtod, so every result stays the same.
    double v = 0;
    // from_chars does not accept a leading '+', so it is skipped here; strtod below takes the
    // buffer whole.
    if (const auto [ptr, ec] = std::from_chars(buf + (buf[0] == '+' ? 1 : 0), buf + k, v);
        ec == std::errc() && ptr == buf + k)
        return v;
    errno = 0;
    char* end = nullptr;
    v = std::strtod(buf, &end);
    if (!std::isfinite(v)) return std::nullopt;
    // An ERANGE result of magnitude at most 1 is underflow and the small value is returned, so
    // "1e-400" gives a value at or near 0.
    if (errno == ERANGE && std::fabs(v) > 1.0) return std::nullopt;
    return v;
}

std::optional<int32_t> parseInt(QStringView t) {
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (i < n && t[i] == u' ')
        ++i;
    bool neg = false;
    // The sign comes before the base prefix, so "-$10" is accepted.
    if (i < n && (t[i] == u'+' || t[i] == u'-')) neg = t[i++] == u'-';
    int base = 10;
    if (i < n && t[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Nothing after the sign or prefix: "", "-" and "$" fail.
    if (i >= n) return std::nullopt;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = t[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return std::nullopt;
        v = v * base + d;
        // Stops as soon as the value passes 2^32, so v*base+d never overflows int64 and over-long
        // texts fail early.
        if (v > 0x100000000LL) return std::nullopt;
    }
    // Unsigned hex up to FFFFFFFF keeps its bit pattern: "$FFFFFFFF" gives -1 and "$80000000"
    // gives INT32_MIN. Decimal and negative values are range-checked below, so "4294967295" fails.
    if (base == 16 && !neg && v <= 0xFFFFFFFFLL) return static_cast<int32_t>(static_cast<uint32_t>(v));
    if (neg) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<double> parseUserFloat(QStringView t) {
    const QChar sep = Locale::current().decimalSeparator;
    // With "." as the separator, or none of it in the text, no copy is made.
    if (sep == u'.' || !t.contains(sep)) return parseFloat(t);
    QString s = t.toString();
    // With a "," locale, "1,5" becomes "1.5", while a text already using "." passes unchanged, so
    // both forms parse.
    s.replace(sep, u'.');
    return parseFloat(s);
}

std::optional<double> parseFloatOrBool(QStringView t) {
    // The match is exact and case-sensitive; "true" goes on to parseFloat and fails.
    if (t == u"True") return 1.0;
    if (t == u"False") return 0.0;
    return parseFloat(t);
}

QString floatToStr(double x) {
    if (std::isnan(x)) return QStringLiteral("NAN");
    if (std::isinf(x)) return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Also catches -0.0, which is written as "0".
    if (x == 0) return QStringLiteral("0");
    char buf[40];
    // d.dddddddddddddde±XX: 15 significant digits, correctly rounded (as
    // printf's "%.14e" in the C locale, without its cost).
    const auto res =
        std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x), std::chars_format::scientific, 14);
    *res.ptr = 0;
    char digits[16];
    int nd = 0;
    // Collects the 15 significant digits, skipping the point.
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits[nd++] = *p;
    const int exp = std::atoi(std::strchr(buf, 'e') + 1);
    // Trailing zeros go but one digit always stays: 1234.5 gives the digits "12345" with exponent
    // 3.
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;
    // Built in a local buffer and made a text once: one allocation.
    char out[48];
    int k = 0;
    if (x < 0) out[k++] = '-';
    // Fixed notation is used for exponents -4..14. 1234.5 gives "1234" then ".5". 0.00015 has
    // exponent -4 and gives "0.", three zeros and "15".
    if (exp >= -4 && exp < 15) {
        if (exp < 0) {
            out[k++] = '0';
            out[k++] = '.';
            for (int i = -1; i > exp; --i)
                out[k++] = '0';
            for (int i = 0; i < nd; ++i)
                out[k++] = digits[i];
        } else {
            // Positions beyond nd are padded with zeros, so 1e14 gives "100000000000000".
            for (int i = 0; i <= exp; ++i)
                out[k++] = i < nd ? digits[i] : '0';
            if (nd > exp + 1) {
                out[k++] = '.';
                for (int i = exp + 1; i < nd; ++i)
                    out[k++] = digits[i];
            }
        }
    } else {
        // E notation is one digit, a point, the rest and an unpadded exponent: 1.5e-7 gives
        // "1.5E-7" and 1e20 gives "1E20".
        out[k++] = digits[0];
        if (nd > 1) {
            out[k++] = '.';
            for (int i = 1; i < nd; ++i)
                out[k++] = digits[i];
        }
        k += std::snprintf(out + k, sizeof out - size_t(k), "E%d", exp);
    }
    return QString::fromLatin1(out, k);
}

QString realToFileText(double x) {
    // Non-finite values are written as zero.
    if (!std::isfinite(x)) x = 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    const char* e = std::strchr(buf, 'e');
    const int exp = std::atoi(e + 1);
    char out[40];
    // Keeps the mantissa up to the 'e' and puts a space or '-' in front, then a four-digit
    // exponent with its sign: 1.25 gives " 1.25000000000000E+0000", 23 characters.
    std::snprintf(out, sizeof out, "%c%.*sE%c%04d", x < 0 ? '-' : ' ', static_cast<int>(e - buf), buf,
                  exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    return QString::fromLatin1(out);
}

QString formatFixed(double x, int decimals) {
    if (!std::isfinite(x)) return floatToStr(x);
    if (decimals < 0) decimals = 0;
    // Decimals are clamped to 0..18.
    if (decimals > 18) decimals = 18;
    // Exact decimal expansion first, then round half away from zero on it, so an
    // exact tie such as 0.125 gives "0.13" and 0.1449999... stays below.
    char buf[400];
    // Thirty more decimals are printed than kept, so the first dropped digit frac[decimals] always
    // exists.
    std::snprintf(buf, sizeof buf, "%.*f", decimals + 30, std::fabs(x));
    std::string s(buf);
    const size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    std::string kept = intPart + frac.substr(0, decimals);
    // 0.125 at 2 decimals: kept is "012" and frac[2] is '5', so the carry gives "013", which
    // becomes "0.13".
    const bool up = frac[decimals] >= '5';
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (kept[i] == '9') {
                kept[i] = '0';
                --i;
            } else {
                ++kept[i];
                break;
            }
        }
        // A carry past the first digit adds one: 9.5 at 0 decimals gives "9", then "0", then "10".
        if (i < 0) kept.insert(kept.begin(), '1');
    }
    const size_t intLen = kept.size() - decimals;
    std::string res = kept.substr(0, intLen);
    if (decimals > 0) res += "." + kept.substr(intLen);
    bool allZero = true;
    for (char c : res)
        if (c >= '1' && c <= '9') allZero = false;
    // A value that rounds to all zeros loses its sign: -0.001 at 2 decimals gives "0.00".
    if (x < 0 && !allZero) res.insert(res.begin(), '-');
    return QString::fromLatin1(res.c_str());
}

double roundHalfEven(double x) {
    // In the default rounding mode nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(x);
}

} // namespace kordan
