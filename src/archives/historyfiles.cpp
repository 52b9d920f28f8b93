/*
 * Writes the project's history for the current day. WriteHistory appends 24-byte records to each
 * variable's .dtx, writeJournal appends cp1251 lines to reg.txt, and intervalTick appends value
 * lines to archiv.txt. Writes go through the ArchiveFiles append pool, using keys cached per day.
 * nowLocalMs recomputes the local offset and the day once a minute and calls newDay when the day
 * changes, which drops the cached keys. onRecord and onJournalLine, when set, are told after each
 * record or line.
 */
#include "archives/historyfiles.h"

#include "common/clock.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "engine/engine.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace kordan {

// Records are copied byte for byte from native doubles.
static_assert(std::endian::native == std::endian::little, "the .dtx records are little-endian");

HistoryFiles::HistoryFiles(ArchiveFiles& files) : files_(files) {}

QString HistoryFiles::historyFile(const QString& name, const QDate& day) const {
    return files_.historyDay(day) + u'/' + name + QStringLiteral(".dtx");
}
QString HistoryFiles::journalFile(const QDate& day) const {
    return files_.historyDay(day) + QStringLiteral("/reg.txt");
}
QString HistoryFiles::intervalFile(const QDate& day) const {
    return files_.historyDay(day) + QStringLiteral("/archiv.txt");
}

qint64 HistoryFiles::nowLocalMs(QDate* day) {
    const qint64 ms = Clock::instance().nowMSecs();
    // Recomputed on the first call, when a new minute starts, and when the clock goes back.
    if (minuteStartUtcMs_ < 0 || ms < minuteStartUtcMs_ || ms >= minuteStartUtcMs_ + 60000) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms - ms % 60000);
        minuteStartUtcMs_ = ms - ms % 60000;
        minuteOffsetMs_ = qint64(local.offsetFromUtc()) * 1000;
        // Clearing the keys sends the next writes to the new day's folder.
        if (local.date() != minuteDay_) newDay(local.date());
        files_.noteDay(minuteDay_);
    }
    *day = minuteDay_;
    return ms + minuteOffsetMs_;
}

void HistoryFiles::newDay(const QDate& day) {
    minuteDay_ = day;
    historyKeys_.clear();
    journalKey_ = AppendPool::key(journalFile(day));
}

double HistoryFiles::nowDateValue(QDate* day) {
    // Days since 30 Dec 1899 (25569 days before the Unix epoch) and the
    // time of day as the fraction, in local time, as the date value is built.
    const qint64 local = nowLocalMs(day);
    // Floor division, so -1 ms falls on day -1 rather than day 0.
    const qint64 days = local >= 0 ? local / 86400000 : (local - 86399999) / 86400000;
    // For example, local = 86400000 + 43200000 gives days = 1 and a value of 25570.5.
    return double(days + 25569) + double(local - days * 86400000) / 86400000.0;
}

void HistoryFiles::WriteHistory(const QString& name, int validity, double value) {
    QDate day;
    const double when = nowDateValue(&day);
    auto key = historyKeys_.constFind(name);
    if (key == historyKeys_.cend()) {
        // A name failing safeName writes no record and is not cached, so it is checked again on
        // each call.
        if (!files_.safeName(name, QStringLiteral("value history of"))) return;
        // Clearing only makes keys get rebuilt on demand.
        if (historyKeys_.size() > 200000) historyKeys_.clear(); // names from scripts are not bounded
        key = historyKeys_.insert(name, AppendPool::key(historyFile(name, minuteDay_)));
    }
    // Bytes 0-7 hold the date value, 8-15 the value, 16 the validity as 1 or 0, and 17-23 stay
    // zero.
    char rec[24] = {};
    std::memcpy(rec, &when, 8);
    std::memcpy(rec + 8, &value, 8);
    rec[16] = validity != 0 ? 1 : 0;
    files_.pool().append(*key, AppendPool::Kind::Records24, rec, 24);
    if (onRecord) onRecord(name, when, value);
}

void HistoryFiles::writeJournal(int index, const QString& eventText, bool freeEvent,
                                const QString& valueText) {
    QString text;
    if (freeEvent) {
        text = eventText;
    } else {
        VariableTable& t = files_.ws().vars();
        // The index is 1-based; one out of range drops the line.
        if (index < 1 || index > t.PeremCount()) return;
        const Tx2& v = t.perem(index);
        text = v.Obj_Rus_Name + u' ' + (v.Rus_name.isEmpty() ? v.Perem : v.Rus_name);
        if (!eventText.isEmpty())
            text += u' ' + eventText;
        else if (valueText == u"1" || valueText == u"-1" || valueText == u"True")
            text += QStringLiteral(" Включение ");
        else if (valueText == u"0" || valueText == u"False")
            text += QStringLiteral(" Отключение ");
    }
    QDate day;
    const qint64 second = nowLocalMs(&day) / 1000;
    if (second != journalSecond_) {
        journalSecond_ = second;
        // Wraps into 0..86399 even for negative values. Second 3725 gives "01:02:05 ".
        const int s = int(((second % 86400) + 86400) % 86400);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d ", s / 3600, s / 60 % 60, s % 60);
        journalPrefix_ = QByteArray(prefix);
    }
    QByteArray line = journalPrefix_;
    line += toCp1251(text);
    line += "\r\n";
    files_.pool().append(journalKey_, AppendPool::Kind::Text, line.constData(), line.size());
    if (onJournalLine) onJournalLine(QString::fromLatin1(journalPrefix_) + text);
}

void HistoryFiles::intervalTick(const QDateTime& now) {
    const Project& p = files_.ws().project();
    // Unit 1 means minutes, 2 means hours, anything else seconds. An interval that is not positive
    // becomes 10.
    const int n = p.Archive.IntervalValue > 0 ? p.Archive.IntervalValue : 10;
    const int s = now.time().msecsSinceStartOfDay() / 1000;
    int slot = 0; // the last matching second of the day at or before now
    switch (p.Archive.IntervalUnit) {
    case 1: {
        const int minute = (s / 60) % 60;
        // s = 3725 (01:02:05) with n = 5: minute 2 rounds down to 0, so slot = 3600, which is
        // 01:00:00.
        slot = s - s % 3600 + (minute - minute % n) * 60;
        break;
    }
    case 2: {
        const int hour = s / 3600;
        slot = (hour - hour % n) * 3600;
        break;
    }
    default: {
        const int second = s % 60;
        // s = 47 with n = 10 gives slot 40.
        slot = s - second + (second - second % n);
        break;
    }
    }
    const QDateTime slotTime(now.date(), QTime(0, 0).addSecs(slot));
    // A tick late by timer jitter still writes the slot it passed; after a
    // gap (a pause, a clock change) only a slot that is due right now counts.
    const bool fresh = lastTick_.isValid() && lastTick_ <= now && lastTick_.msecsTo(now) <= 5000;
    // With n = 10, a last tick at 12:00:09.9 and now at 12:00:10.8, slot 12:00:10 is after the
    // last tick, so the line is due. Without a recent tick, it is due only if now's second is the
    // slot itself.
    const bool due = fresh ? slotTime > lastTick_ : slot == s;
    lastTick_ = now;
    if (!due) return;

    const VariableTable& t = files_.ws().vars();
    // The header quotes the names of variables with Arch_Interval 1, separated by commas. The line
    // starts with the time and then gives their values, each followed by ";".
    QString header, line = formatDateTime(u"tt", now) + u';';
    for (int i = 1; i <= t.PeremCount(); ++i) {
        const Tx2& v = t.perem(i);
        if (v.Arch_Interval != 1) continue;
        header += u'"' + (v.Rus_name.isEmpty() ? v.Perem : v.Rus_name) + QStringLiteral("\",");
        line += v.Value + u';';
    }
    files_.noteDay(now.date());
    files_.appendLine(intervalFile(now.date()), line, header);
}

} // namespace kordan
