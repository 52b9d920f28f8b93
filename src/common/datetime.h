#pragma once
// Dates as the files, the binary history and the scripts see them: the Windows
// date value (days since 30 Dec 1899, the time of day as the fraction) and the
// date patterns of the platform's date formatter ("dd.mm.yyyy hh:nn:ss").
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

namespace kordan {

// The user's locale as far as displayed dates and numbers need it. Stored
// files and formulas never use it: they always write "." and fixed patterns.
struct Locale {
    QChar decimalSeparator = u',';
    QChar dateSeparator = u'.'; // what "/" in a pattern prints
    QChar timeSeparator = u':'; // what ":" in a pattern prints
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString longDateFormat = QStringLiteral("d MMMM yyyy");
    QString shortTimeFormat = QStringLiteral("H:mm");
    QString longTimeFormat = QStringLiteral("H:mm:ss");
    QStringList monthNames;      // 12 full names, January first
    QStringList shortMonthNames; // 12 short names
    QStringList dayNames;        // 7 full names, Sunday first
    QStringList shortDayNames;   // 7 short names, Sunday first

    Locale(); // Russian conventions

    // The locale displays use; set from the machine settings once at start,
    // before worker threads (which format their log times with it) run.
    static const Locale& current();
    static void setCurrent(const Locale& locale);
};

// Days of the date value the platform accepted: 1 Jan 0001 .. 31 Dec 9999.
constexpr double kMinWindowsDate = -693593.0;
constexpr double kMaxWindowsDate = 2958465.0; // the last day; its fraction may follow

// Date value -> date and time of day, rounded to the millisecond. The integer
// part counts days from 30 Dec 1899 (negative before it) and the absolute
// value of the fraction is the time of day, so -1.25 is 29 Dec 1899 06:00.
// Returns false for NaN and values outside the range.
bool decodeWindowsDate(double value, QDate* date, QTime* time);
// Date and time of day -> date value (the inverse of the above).
double encodeWindowsDate(const QDate& date, const QTime& time);

// The same with QDateTime, taking its wall-clock date and time as they are.
// An invalid QDateTime comes back for a value outside the range.
QDateTime windowsDateToDateTime(double value, Qt::TimeSpec timeSpec = Qt::LocalTime);
double dateTimeToWindowsDate(const QDateTime& dt);

// Formats with the platform's date patterns (letters in either case):
//   y, yy      two-digit year          yyy, yyyy  four-digit year
//   m, mm      month, or minutes right after an hour field ("hh:mm")
//   mmm        short month name        mmmm...    full month name
//   d, dd      day                     ddd, dddd  short/full day name
//   ddddd      short date format       dddddd     long date format
//   h, hh      hour                    n, nn      minutes
//   s, ss      seconds                 z, zzz     milliseconds
//   t, tt      short/long time format  c          short date and long time
//   /  date separator   :  time separator   '..' and ".." literal text
// Any other character is copied. An empty pattern means "c".
QString formatDateTime(QStringView pattern, const QDate& date, const QTime& time,
                       const Locale& locale = Locale::current());
QString formatDateTime(QStringView pattern, const QDateTime& dt, const Locale& locale = Locale::current());
// From a date value; an out-of-range value formats as an empty text.
QString formatDateTime(QStringView pattern, double windowsDate, const Locale& locale = Locale::current());

} // namespace kordan
