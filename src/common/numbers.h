#pragma once
// Number texts as the project files and formulas write them. The decimal
// separator is always "."; the user's locale only matters for display.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace kordan {

// Text -> number: optional blanks around, optional sign, digits with an
// optional "." fraction (at least one digit in all), optional exponent E/e with
// an optional sign and at least one digit; nothing else. Out-of-range values fail.
std::optional<double> parseFloat(QStringView text);
inline double strToFloatDef(QStringView text, double def) {
    auto v = parseFloat(text);
    return v ? *v : def;
}

// A number typed or stored "in the user's locale": the locale's decimal
// separator and "." are both taken (files hold "." whatever the locale).
std::optional<double> parseUserFloat(QStringView text);

// Text -> integer: optional leading blanks, optional sign, decimal digits or
// hexadecimal with "$" or "0x"; nothing after; must fit in 32 bits.
std::optional<int32_t> parseInt(QStringView text);
inline int32_t strToIntDef(QStringView text, int32_t def) {
    auto v = parseInt(text);
    return v ? *v : def;
}

// "True" -> 1 and "False" -> 0 where a number is needed; otherwise parseFloat.
std::optional<double> parseFloatOrBool(QStringView text);
inline QString boolToText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Number -> shortest general text, 15 significant digits: fixed notation when
// 0.0001 <= |x| and at most 15 integer digits, otherwise "1.5E-7", "1E20".
QString floatToStr(double x);

// The 23-character real of the project file: " 1.25000000000000E+0001".
QString realToFileText(double x);

// Fixed-point text with the given number of decimals, rounded to nearest from
// the exact binary value (an exact tie rounds away from zero).
QString formatFixed(double x, int decimals);

// Rounds to the nearest integer, halves to even.
double roundHalfEven(double x);

} // namespace kordan
