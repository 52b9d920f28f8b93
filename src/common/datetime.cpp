/*
 * Converts between the Windows date value and QDate/QTime, and formats dates with the platform's
 * patterns. decodeWindowsDate rounds the whole value to milliseconds once, then splits it into
 * days from 30 Dec 1899 and a time of day. encodeWindowsDate builds the value back with the same
 * sign rule. Formatter walks a pattern in runs of equal characters and appends to its own buffer,
 * recursing into the locale's formats for ddddd, dddddd, t and c. The current Locale lives in one
 * function-local static that setCurrent overwrites.
 */
#include "common/datetime.h"

#include <cmath>
#include <cstdint>

namespace kordan {
namespace {

constexpr int64_t kMsPerDay = 86400000;
// Julian day number of 30 Dec 1899, day 0 of the date value.
const int64_t kEpochJd = QDate(1899, 12, 30).toJulianDay();

Locale& currentLocale() {
    static Locale l;
    return l;
}

// Pads with zeros to at least digits characters and never truncates: 7 with 2 digits gives "07",
// and 2024 with 2 gives "2024".
void appendNumber(QString& out, int value, int digits) {
    QString s = QString::number(value);
    if (s.size() < digits) out += QString(digits - s.size(), u'0');
    out += s;
}

class Formatter {
public:
    Formatter(const QDate& d, const QTime& t, const Locale& l) : date_(d), time_(t), loc_(l) {}

    void run(QStringView f, int level) {
        // Formats may name each other ("c" -> short date); two levels are plenty
        // and stop a locale format that names itself.
        if (level >= 2) return;
        // The last letter token seen; non-letters such as ":" leave it unchanged, so in "hh:mm"
        // the M still counts as following the H.
        QChar lastToken;
        qsizetype i = 0;
        const qsizetype n = f.size();
        while (i < n) {
            const QChar starter = f[i];
            // Runs count identical characters only: "Mm" is two one-letter tokens.
            qsizetype j = i + 1;
            while (j < n && f[j] == starter)
                ++j;
            int count = static_cast<int>(j - i);
            QChar token = starter.toUpper();
            if (token.unicode() >= 'A' && token.unicode() <= 'Z') {
                // M right after an H means minutes, so "hh:mm" prints the minute while "dd.mm"
                // prints the month.
                if (token == u'M' && lastToken == u'H') token = u'N';
                lastToken = token;
            }
            switch (token.unicode()) {
            case 'Y':
                // One or two y print the year modulo 100 with two digits, so 2024 becomes "24";
                // three or more print four digits.
                if (count <= 2)
                    appendNumber(out_, date_.year() % 100, 2);
                else
                    appendNumber(out_, date_.year(), 4);
                break;
            case 'M':
                if (count <= 2)
                    appendNumber(out_, date_.month(), count);
                else if (count == 3)
                    out_ += name(loc_.shortMonthNames, date_.month() - 1);
                else
                    out_ += name(loc_.monthNames, date_.month() - 1);
                break;
            case 'D':
                if (count <= 2)
                    appendNumber(out_, date_.day(), count);
                else if (count == 3)
                    out_ += name(loc_.shortDayNames, date_.dayOfWeek() % 7);
                else if (count == 4)
                    out_ += name(loc_.dayNames, date_.dayOfWeek() % 7);
                else if (count == 5)
                    run(loc_.shortDateFormat, level + 1);
                else
                    run(loc_.longDateFormat, level + 1);
                break;
            case 'H':
                appendNumber(out_, time_.hour(), count == 1 ? 1 : 2);
                break;
            case 'N':
                appendNumber(out_, time_.minute(), count == 1 ? 1 : 2);
                break;
            case 'S':
                appendNumber(out_, time_.second(), count == 1 ? 1 : 2);
                break;
            case 'Z':
                // One or two z print the milliseconds unpadded, and three or more pad them to
                // three digits: 5 ms is "5" or "005".
                appendNumber(out_, time_.msec(), count <= 2 ? 1 : 3);
                break;
            case 'T':
                run(count == 1 ? loc_.shortTimeFormat : loc_.longTimeFormat, level + 1);
                break;
            case 'C':
                run(loc_.shortDateFormat, level + 1);
                // The time part follows only when hours, minutes or seconds are nonzero;
                // milliseconds alone do not add it.
                if (time_.hour() != 0 || time_.minute() != 0 || time_.second() != 0) {
                    out_ += u' ';
                    run(loc_.longTimeFormat, level + 1);
                }
                break;
            case '/':
                for (int k = 0; k < count; ++k)
                    out_ += loc_.dateSeparator;
                break;
            case ':':
                for (int k = 0; k < count; ++k)
                    out_ += loc_.timeSeparator;
                break;
            case '"':
            case '\'': {
                // A literal runs to the matching quote (or the end); a doubled
                // quote is an empty literal.
                qsizetype k = i + 1;
                while (k < n && f[k] != starter)
                    ++k;
                out_ += f.mid(i + 1, k - i - 1);
                // Skips past the closing quote; without one the literal runs to the end of the
                // pattern.
                j = k < n ? k + 1 : n;
                break;
            }
            // Any other run, including letters that name no field, is copied in its original case.
            default:
                out_ += f.mid(i, count);
                break;
            }
            i = j;
        }
    }

    QString result() const { return out_; }

private:
    static QString name(const QStringList& names, int i) {
        // An index outside the list gives an empty name instead of failing.
        return i >= 0 && i < names.size() ? names[i] : QString();
    }

    QDate date_;
    QTime time_;
    const Locale& loc_;
    QString out_;
};

} // namespace

Locale::Locale()
    : monthNames{QStringLiteral("январь"),  QStringLiteral("февраль"), QStringLiteral("март"),
                 QStringLiteral("апрель"),  QStringLiteral("май"),     QStringLiteral("июнь"),
                 QStringLiteral("июль"),    QStringLiteral("август"),  QStringLiteral("сентябрь"),
                 QStringLiteral("октябрь"), QStringLiteral("ноябрь"),  QStringLiteral("декабрь")},
      shortMonthNames{QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"),
                      QStringLiteral("апр"), QStringLiteral("май"), QStringLiteral("июн"),
                      QStringLiteral("июл"), QStringLiteral("авг"), QStringLiteral("сен"),
                      QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")},
      dayNames{QStringLiteral("воскресенье"), QStringLiteral("понедельник"), QStringLiteral("вторник"),
               QStringLiteral("среда"),       QStringLiteral("четверг"),     QStringLiteral("пятница"),
               QStringLiteral("суббота")},
      shortDayNames{QStringLiteral("Вс"), QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                    QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб")} {}

const Locale& Locale::current() {
    return currentLocale();
}
void Locale::setCurrent(const Locale& locale) {
    currentLocale() = locale;
}

bool decodeWindowsDate(double value, QDate* date, QTime* time) {
    // Rejecting NaN, infinities and values a day or more past either end before the multiplication
    // keeps the millisecond count within int64.
    if (!std::isfinite(value) || value <= kMinWindowsDate - 1 || value >= kMaxWindowsDate + 1) return false;
    // One rounding of the whole value to milliseconds, then days toward zero and
    // the time from the absolute remainder: that is how negative values decode.
    const int64_t ms = static_cast<int64_t>(std::nearbyint(value * static_cast<double>(kMsPerDay)));
    // Rounding the whole value first lets a time within half a millisecond of midnight carry into
    // the next day. For example, 2.75 gives 237600000 ms, which is day 2 (1 Jan 1900) plus
    // 64800000 ms, or 18:00.
    const int64_t days = ms / kMsPerDay; // truncates toward zero
    const int64_t msOfDay = (ms < 0 ? -ms : ms) % kMsPerDay;
    const QDate d = QDate::fromJulianDay(kEpochJd + days);
    // Catches days that the rounding carries past 31 Dec 9999 or before 1 Jan 0001.
    if (!d.isValid() || d.year() < 1 || d.year() > 9999) return false;
    if (date) *date = d;
    if (time) *time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(msOfDay));
    return true;
}

double encodeWindowsDate(const QDate& date, const QTime& time) {
    const double days = static_cast<double>(date.toJulianDay() - kEpochJd);
    const double frac = (time.isValid() ? time.msecsSinceStartOfDay() : 0) / static_cast<double>(kMsPerDay);
    // Before 30 Dec 1899 the fraction is subtracted, so its absolute value stays the time of day:
    // 29 Dec 1899 06:00 gives -1 - 0.25 = -1.25. An invalid time counts as midnight.
    return days < 0 ? days - frac : days + frac;
}

QDateTime windowsDateToDateTime(double value, Qt::TimeSpec timeSpec) {
    QDate d;
    QTime t;
    // A value that decodeWindowsDate rejects yields a default, invalid QDateTime.
    if (!decodeWindowsDate(value, &d, &t)) return {};
    return QDateTime(d, t, timeSpec);
}

double dateTimeToWindowsDate(const QDateTime& dt) {
    return encodeWindowsDate(dt.date(), dt.time());
}

QString formatDateTime(QStringView pattern, const QDate& date, const QTime& time, const Locale& locale) {
    // An invalid time is formatted as midnight, so "c" then prints the date alone.
    Formatter f(date, time.isValid() ? time : QTime(0, 0), locale);
    f.run(pattern.isEmpty() ? QStringView(u"c") : pattern, 0);
    return f.result();
}

QString formatDateTime(QStringView pattern, const QDateTime& dt, const Locale& locale) {
    return formatDateTime(pattern, dt.date(), dt.time(), locale);
}

QString formatDateTime(QStringView pattern, double windowsDate, const Locale& locale) {
    QDate d;
    QTime t;
    if (!decodeWindowsDate(windowsDate, &d, &t)) return {};
    return formatDateTime(pattern, d, t, locale);
}

} // namespace kordan
