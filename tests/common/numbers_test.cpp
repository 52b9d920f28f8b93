/*
 * Tables of inputs and expected texts pin down the number helpers. They cover shortest general
 * text with at most 15 significant digits and a 23-character exponent form that parses back
 * exactly. They check strict float and integer parsing that rejects partial or out-of-range text,
 * and fixed-point formatting rounded from the exact binary value. Half-even rounding and user
 * input that accepts both the comma and the point are covered as well.
 */
#include "common/numbers.h"

#include <gtest/gtest.h>

using namespace kordan;

// Exponent form, with uppercase E and no plus sign or padding, is used below 1e-4 and from 1e15
// up. Results keep 15 significant digits, so 0.1 + 0.2 prints 0.3, 2/3 ends in 7, and the 16-digit
// 1234567890123456 loses its last digit.
TEST(FloatToStr, ShortestGeneralText) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {0.0001, "0.0001"},
        {0.00005, "5E-5"},
        {1.5e-7, "1.5E-7"},
        {1e20, "1E20"},
        {1234567890123456.0, "1.23456789012346E15"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {24.6912, "24.6912"},
        {-0.000123, "-0.000123"},
        {100, "100"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatToStr(c.x), QString::fromUtf8(c.text)) << c.x;
}

// The form is a sign column that holds a blank for non-negatives, one digit, a point, 14 digits,
// then E, a sign and four exponent digits: 1 + 1 + 1 + 14 + 1 + 1 + 4 = 23.
TEST(RealToFileText, TwentyThreeCharacters) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {12.5, " 1.25000000000000E+0001"},
        {-0.00125, "-1.25000000000000E-0003"},
        {0, " 0.00000000000000E+0000"},
        {1e300, " 1.00000000000000E+0300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(realToFileText(c.x), QString::fromUtf8(c.text));
        EXPECT_EQ(realToFileText(c.x).size(), 23);
        // Each of these values parses back bit for bit from its text.
        EXPECT_EQ(parseFloat(realToFileText(c.x)), c.x);
    }
}

TEST(ParseFloat, AcceptsOnlyPlainNumbers) {
    struct Case {
        const char* text;
        std::optional<double> v;
    } cases[] = {
        {"1.5", 1.5}, {" -2 ", -2}, {"+3e2", 300}, {"1E-3", 0.001}, {".5", 0.5},  {"5.", 5},
        {"1,5", {}},  {"", {}},     {" ", {}},     {"abc", {}},     {"1e", {}},   {"1e+", {}},
        {"--1", {}},  {"1 2", {}},  {"True", {}},  {"1e400", {}},   {"0x10", {}}, {"12.3456", 12.3456},
    };
    // Blanks around the number are allowed. A comma, hex, words, a second sign, inner blanks, an
    // incomplete exponent and an overflow such as 1e400 all give no value.
    for (const auto& c : cases)
        EXPECT_EQ(parseFloat(QString::fromUtf8(c.text)), c.v) << c.text;
    // On failure the given default comes back unchanged.
    EXPECT_EQ(strToFloatDef(u"x", -12345), -12345);
    EXPECT_EQ(parseFloatOrBool(u"True"), 1.0);
    EXPECT_EQ(parseFloatOrBool(u"False"), 0.0);
}

TEST(ParseInt, DecimalAndHex) {
    struct Case {
        const char* text;
        std::optional<int32_t> v;
    } cases[] = {
        {"12", 12},         {" -7", -7},
        {"$10", 16},        {"0x1F", 31},
        {"12 ", {}},        {"", {}},
        {"1.0", {}},        {"2147483647", 2147483647},
        {"2147483648", {}}, {"-2147483648", INT32_MIN},
        {"abc", {}},
    };
    // "$" and "0x" both mean hex. Leading blanks pass but trailing ones do not, and the accepted
    // range is exactly that of int32.
    for (const auto& c : cases)
        EXPECT_EQ(parseInt(QString::fromUtf8(c.text)), c.v) << c.text;
}

// Rounding uses the binary value, so 1.005 goes down. Exact halves go away from zero (2.5 to 3,
// -1.25 to -1.3), and a negative that rounds to zero prints without a sign.
TEST(FormatFixed, NearestFromExactValue) {
    struct Case {
        double x;
        int d;
        const char* text;
    } cases[] = {
        {1.005, 2, "1.00"}, // 1.005 is 1.00499999... in binary
        {0.125, 2, "0.13"},    {2.5, 0, "3"},         {-1.25, 1, "-1.3"},
        {-0.001, 2, "0.00"},   {99.995, 2, "100.00"}, // 99.9950000000000045...
        {3.14159, 3, "3.142"}, {1e6, 1, "1000000.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFixed(c.x, c.d), QString::fromUtf8(c.text)) << c.x;
}

// Only exact ties go to the even neighbour, in both signs; other values round to the nearest.
TEST(RoundHalfEven, Table) {
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.6), 3);
}

TEST(ParseUserFloat, TakesTheLocalesSeparatorAndThePoint) {
    // The default locale writes "," ; archive files hold ".".
    EXPECT_EQ(parseUserFloat(u"2,25"), 2.25);
    EXPECT_EQ(parseUserFloat(u"2.25"), 2.25);
    EXPECT_EQ(parseUserFloat(u"-1,5E3"), -1500.0);
    // More than one separator is rejected, not read as grouping.
    EXPECT_FALSE(parseUserFloat(u"1,2,3"));
    EXPECT_FALSE(parseUserFloat(u"???"));
}
