/*
 * Reads a day's .dtx records and turns them into table rows or chart points. Records outside the
 * day or with non-finite values are dropped. The window tables pair lengths in milliseconds with
 * their labels, where 0 means the whole day.
 */
#include "archives/historyread.h"

#include "common/datetime.h"
#include "common/numbers.h"

#include <QFile>
#include <cmath>
#include <cstring>

namespace kordan {

const qint64 kHistoryWindowMs[12] = {0,       60000,   180000,  300000,   600000,   1200000,
                                     1800000, 3600000, 7200000, 18000000, 28800000, 43200000};
const char* const kHistoryWindowNames[12] = {"За все сутки", "1 минута", "3 минуты", "5 минут",
                                             "10 минут",     "20 минут", "30 минут", "1 час",
                                             "2 часа",       "5 часов",  "8 часов",  "12 часов"};

std::optional<std::vector<HistoryRecord>> readHistoryDay(const QString& path, const QDate& day,
                                                         qsizetype* inFile) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    const qsizetype n = bytes.size() / 24; // a torn tail is no record
    if (inFile) *inFile = n;
    const double first = encodeWindowsDate(day, QTime(0, 0));
    const double last = first + 1.0;
    std::vector<HistoryRecord> out;
    out.reserve(size_t(n));
    const char* p = bytes.constData();
    for (qsizetype i = 0; i < n; ++i, p += 24) {
        HistoryRecord r;
        std::memcpy(&r.when, p, 8);
        std::memcpy(&r.value, p + 8, 8);
        r.valid = p[16] != 0;
        // A NaN date fails the range test as well, so only dates in [day, day + 1) remain.
        if (!(r.when >= first && r.when < last) || !std::isfinite(r.value)) continue;
        out.push_back(r);
    }
    return out;
}

std::vector<HistoryRow> historyTable(const std::vector<HistoryRecord>& records) {
    std::vector<HistoryRow> rows;
    rows.reserve(records.size());
    for (const HistoryRecord& r : records) {
        // hh:mm:ss of the day fraction, rounded to the millisecond first.
        const qint64 ms = std::llround((r.when - std::floor(r.when)) * 86400000.0);
        const int s = int(ms / 1000) % 86400;
        HistoryRow row;
        // Built by hand: a formatted print per row was a third of a day's load.
        row.time = QString(8, Qt::Uninitialized);
        QChar* t = row.time.data();
        const int parts[3] = {s / 3600, s / 60 % 60, s % 60};
        for (int i = 0; i < 3; ++i) {
            t[i * 3] = QChar(u'0' + parts[i] / 10);
            t[i * 3 + 1] = QChar(u'0' + parts[i] % 10);
            if (i < 2) t[i * 3 + 2] = u':';
        }
        row.value = floatToStr(r.value);
        if (!r.valid) row.note = QStringLiteral("Не достоверно");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<QPointF> historySeries(const std::vector<HistoryRecord>& records, qsizetype inFile,
                                   const QDate& day, qint64 windowMs, const QDateTime& now) {
    std::vector<QPointF> pts;
    const double dayStart = encodeWindowsDate(day, QTime(0, 0));
    // For today the end is now; for other days it is the day's last millisecond.
    const double end = day == now.date() ? dateTimeToWindowsDate(now) : dayStart + 86399999.0 / 86400000.0;
    const double window = double(windowMs) / 86400000.0;
    // Files of 12000 records or more are thinned to every step-th record; 30000 records give step
    // 5. The step comes from the file's count, while pos counts only the records kept by
    // readHistoryDay.
    const qsizetype step = inFile / 6000;
    const qint64 base = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
    pts.reserve(step > 0 ? size_t(inFile / step) + 1 : records.size());
    qsizetype pos = 0;
    for (const HistoryRecord& r : records) {
        ++pos;
        // With a window set, only records within windowMs before the end remain.
        if (windowMs > 0 && r.when + window < end) continue;
        if (step > 0 && pos % step != 0) continue;
        const double ms = std::round((r.when - dayStart) * 86400000.0);
        // x is in milliseconds since the epoch, from the day's local midnight.
        pts.emplace_back(double(base) + ms, r.value);
    }
    return pts;
}

} // namespace kordan
