#pragma once
// Reading a day of a variable's value history back: the records, the rows of
// the archive window's table and the thinned points of its chart. Models
// only; the window shows them.
#include <QDate>
#include <QDateTime>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace kordan {

struct HistoryRecord {
    double when = 0; // Windows date value
    double value = 0;
    bool valid = true;
};

// The records of a .dtx file that belong to `day`: a torn last record, a NaN
// value or a time outside the day is skipped. nullopt when there is no file.
// *inFile: the number of whole records in the file (for thinning).
std::optional<std::vector<HistoryRecord>> readHistoryDay(const QString& path, const QDate& day,
                                                         qsizetype* inFile = nullptr);

struct HistoryRow {
    QString time, value, note;
};
std::vector<HistoryRow> historyTable(const std::vector<HistoryRecord>& records);

// The window lengths of the chart, in the order of its list; 0 is the whole day.
extern const qint64 kHistoryWindowMs[12];
extern const char* const kHistoryWindowNames[12];

// The chart points (x: ms since the epoch, local time as QDateTime sees it;
// y: value) of records shown in a window of `windowMs` (0: the whole day)
// ending now when day is today, else at the day's end; thinned to about 6000
// points by the records' positions in the file.
std::vector<QPointF> historySeries(const std::vector<HistoryRecord>& records, qsizetype inFile, const QDate& day,
                                   qint64 windowMs, const QDateTime& now);

} // namespace kordan
