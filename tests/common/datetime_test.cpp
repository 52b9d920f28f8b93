/*
 * Tests the Windows date conversions and the Delphi-style date format patterns. A Windows date is
 * a double whose integer part counts days from 1899-12-30 and whose fraction is the time of day;
 * decodeWindowsDate, windowsDateToDateTime, encodeWindowsDate and dateTimeToWindowsDate convert it
 * both ways. formatDateTime expands pattern letters through a Locale that supplies the month and
 * day names, the separators and the named formats used by "c", "ddddd", "dddddd", "t" and "tt".
 */
#include "common/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kordan;

namespace {
QString u8(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

// Each case is checked through decodeWindowsDate and also through windowsDateToDateTime. For
// example, 1/3 of a day is 8 hours, so 1.0/3.0 is 1899-12-30 08:00, and -1.25 gives day -1
// (1899-12-29) plus the time 0.25 × 24 = 06:00.
TEST(WindowsDate, DecodesValues) {
    struct Case {
        double value;
        QDate date;
        QTime time;
    } cases[] = {
        {0, {1899, 12, 30}, {0, 0}},
        {1, {1899, 12, 31}, {0, 0}},
        {2, {1900, 1, 1}, {0, 0}},
        {36526, {2000, 1, 1}, {0, 0}},
        {36526.5, {2000, 1, 1}, {12, 0}},
        {45000.75, {2023, 3, 15}, {18, 0}},
        {1.0 / 3.0, {1899, 12, 30}, {8, 0}},
        // Before day 0 the integer part counts back and the fraction's
        // absolute value is still the time of day.
        {-1.25, {1899, 12, 29}, {6, 0}},
        {-0.5, {1899, 12, 30}, {12, 0}},
        {-36522.0, {1800, 1, 1}, {0, 0}},
        // Rounded to the millisecond; a value just short of midnight rounds
        // into the next day.
        {0.9999999999, {1899, 12, 31}, {0, 0}},
        {40000 + (13 * 3600 + 14 * 60 + 15.123) / 86400.0, {2009, 7, 6}, {13, 14, 15, 123}},
        {kMinWindowsDate, {1, 1, 1}, {0, 0}},
        {kMaxWindowsDate + 0.5, {9999, 12, 31}, {12, 0}},
    };
    // The date and time must match exactly, so a case that rounds wrong to the millisecond fails
    // here.
    for (const auto& c : cases) {
        QDate d;
        QTime t;
        ASSERT_TRUE(decodeWindowsDate(c.value, &d, &t)) << c.value;
        EXPECT_EQ(d, c.date) << c.value;
        EXPECT_EQ(t, c.time) << c.value;
        const QDateTime dt = windowsDateToDateTime(c.value);
        EXPECT_EQ(dt.date(), c.date);
        EXPECT_EQ(dt.time(), c.time);
    }
}

// NaN, infinity and values beyond kMinWindowsDate or kMaxWindowsDate are refused. Such a value
// also yields an invalid QDateTime and an empty formatted text.
TEST(WindowsDate, RejectsValuesOutsideTheRange) {
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     kMaxWindowsDate + 1, kMinWindowsDate - 1, 1e300}) {
        EXPECT_FALSE(decodeWindowsDate(v, nullptr, nullptr)) << v;
        EXPECT_FALSE(windowsDateToDateTime(v).isValid()) << v;
        EXPECT_EQ(formatDateTime(u"dd.mm.yyyy", v), QString());
    }
}

// The negative case -36522.75 checks the rule in the other direction: 18:00 is 0.75 of a day and
// is subtracted from day -36522. The last case checks that 23:59:59.999 does not round up to the
// next day.
TEST(WindowsDate, EncodesAndRoundTrips) {
    struct Case {
        QDate date;
        QTime time;
        double value;
    } cases[] = {
        {{1899, 12, 30}, {0, 0}, 0},
        {{2000, 1, 1}, {12, 0}, 36526.5},
        {{1899, 12, 29}, {6, 0}, -1.25},
        {{1800, 1, 1}, {18, 0}, -36522.75},
        {{2026, 12, 12}, {23, 59, 59, 999}, 46368 + 86399999 / 86400000.0},
    };
    // Encoding goes straight from date and time, and the round trip also runs through QDateTime.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(encodeWindowsDate(c.date, c.time), c.value) << c.date.toString().toStdString();
        const QDateTime back = windowsDateToDateTime(dateTimeToWindowsDate(QDateTime(c.date, c.time)));
        EXPECT_EQ(back.date(), c.date);
        EXPECT_EQ(back.time(), c.time);
    }
}

// Every pattern test formats the same instant with the default Locale. Day 5 and month 3 differ,
// and hour 7, minute 8 and second 9 differ too, so a swapped field shows up at once.
class DateFormat : public ::testing::Test {
protected:
    // Thursday, 5 March 2026, 07:08:09.045
    QDate date{2026, 3, 5};
    QTime time{7, 8, 9, 45};
    Locale ru;
    QString fmt(const char* pattern) { return formatDateTime(u8(pattern), date, time, ru); }
};

// A single "y" gives two digits, like "yy", while "yyy" gives four. Five or more "m" give the full
// month name. "ddddd" and "dddddd" use the locale's short and long date formats, and an empty
// pattern acts as "c". Runs count identical characters only, so "Mm" is two single-m fields, each
// giving 3.
TEST_F(DateFormat, Patterns) {
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyy", "2026"},
        {"yy", "26"},
        {"y", "26"},
        {"yyy", "2026"},
        {"m", "3"},
        {"mm", "03"},
        {"mmm", "мар"},
        {"mmmm", "март"},
        {"mmmmmmm", "март"},
        {"d", "5"},
        {"dd", "05"},
        {"ddd", "Чт"},
        {"dddd", "четверг"},
        {"ddddd", "05.03.2026"},
        {"dddddd", "5 март 2026"},
        {"h", "7"},
        {"hh", "07"},
        {"n", "8"},
        {"nn", "08"},
        {"s", "9"},
        {"ss", "09"},
        {"z", "45"},
        {"zzz", "045"},
        {"t", "7:08"},
        {"tt", "7:08:09"},
        {"c", "05.03.2026 7:08:09"},
        {"", "05.03.2026 7:08:09"},
        // Upper case works the same.
        {"DD.MM.YYYY HH:NN:SS", "05.03.2026 07:08:09"},
        // A run counts identical characters only.
        {"Mm", "33"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt(c.pattern), u8(c.text)) << c.pattern;
}

// After an hour field, "m" or "mm" means minutes. It means the month when no hour comes before it,
// or when a seconds field comes between the hour and it.
TEST_F(DateFormat, MinutesAfterAnHourField) {
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"hh:mm", "07:08"},
        {"h:m", "7:8"},
        {"hh:mm:ss", "07:08:09"},
        {"HH.MM", "07.08"},
        {"hh 'x' mm", "07 x 08"},
        {"mm hh", "03 07"},       // before the hour: month
        {"hh:ss mm", "07:09 03"}, // after seconds: month again
        {"dd.mm.yyyy hh:mm:ss", "05.03.2026 07:08:09"},
        {"yyyymmdd_hhmmss", "20260305_070809"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt(c.pattern), u8(c.text)) << c.pattern;
}

// Text in single or double quotes is copied literally, and an unterminated quote copies the rest
// of the pattern. "/" and ":" are replaced by the locale's date and time separators, while "-",
// "_", brackets and letters that are no field stay as written.
TEST_F(DateFormat, LiteralsAndSeparators) {
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"'mm' dd", "mm 05"},
        {"\"hh:nn\" hh", "hh:nn 07"},
        {"'' dd", " 05"},
        {"'unterminated", "unterminated"},
        {"dd/mm/yyyy", "05.03.2026"},
        {"hh:nn", "07:08"},
        {"dd-mm-yyyy_hh-nn-ss", "05-03-2026_07-08-09"},
        {"Дата: dd.mm", "Дата: 05.03"},
        {"[hh]", "[07]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt(c.pattern), u8(c.text)) << c.pattern;

    // This Locale has "/" and "." as separators, so the same pattern letters give "05/03/26
    // 07.08".
    Locale other;
    other.dateSeparator = u'/';
    other.timeSeparator = u'.';
    EXPECT_EQ(formatDateTime(u"dd/mm/yy hh:nn", date, time, other), u8("05/03/26 07.08"));
}

TEST_F(DateFormat, MonthNamesOfEveryMonth) {
    const char* full[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                          "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    const char* shortNames[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                "июл", "авг", "сен", "окт", "ноя", "дек"};
    for (int m = 1; m <= 12; ++m) {
        const QDate d(2026, m, 1);
        EXPECT_EQ(formatDateTime(u"mmmmmmm", d, QTime(0, 0), ru), u8(full[m - 1]));
        EXPECT_EQ(formatDateTime(u"mmm", d, QTime(0, 0), ru), u8(shortNames[m - 1]));
    }
    // Only monthNames is set here, and "mmmm" takes its entry for March.
    Locale en;
    en.monthNames = QStringList{"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
    EXPECT_EQ(formatDateTime(u"d mmmm yyyy", date, time, en), u8("5 March 2026"));
}

TEST_F(DateFormat, MidnightAndDateValues) {
    EXPECT_EQ(formatDateTime(u"c", date, QTime(0, 0), ru), u8("05.03.2026"));
    EXPECT_EQ(formatDateTime(u"zzz", date, QTime(0, 0), ru), u8("000"));
    EXPECT_EQ(formatDateTime(u"dd.mm.yyyy hh:nn:ss.zzz", 45000.5, ru), u8("15.03.2023 12:00:00.000"));
    EXPECT_EQ(formatDateTime(u"dd.mm.yyyy hh:nn", -1.25, ru), u8("29.12.1899 06:00"));
    EXPECT_EQ(formatDateTime(u"yyyy", QDateTime(QDate(987, 6, 5), QTime(1, 2)), ru), u8("0987"));
}

// When a named format refers to itself, its expansion stops instead of recursing. Here "c" leaves
// only its separating blanks, and "ddddd" leaves nothing before the "|".
TEST_F(DateFormat, LocaleFormatsThatNameThemselvesStop) {
    Locale loop;
    loop.shortDateFormat = "ddddd";
    loop.longTimeFormat = "c";
    EXPECT_EQ(formatDateTime(u"c", date, time, loop), u8("  "));
    EXPECT_EQ(formatDateTime(u"ddddd|dd", date, time, loop), u8("|05"));
}
