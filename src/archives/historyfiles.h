#pragma once
// The history of the project (folder history/yyyy/mm/dd): the value history
// of each variable (.dtx, 24-byte records), the event journal "reg.txt" and
// the interval archive "archiv.txt".
#include "archives/archivefiles.h"
#include "engine/services.h"

#include <QDateTime>
#include <QHash>
#include <functional>
#include <string>

namespace kordan {

class HistoryFiles : public HistoryService {
public:
    explicit HistoryFiles(ArchiveFiles& files);

    // Appends a record (now, value, validity) to the variable's value history.
    void WriteHistory(const QString& name, int validity, double value);
    // One line of today's reg.txt (see HistoryService::writeJournal).
    void writeJournal(int index, const QString& eventText, bool freeEvent, const QString& valueText) override;
    // The interval archive tick (once a second): one line per matching
    // second, minute or hour, at the first tick at or after it.
    void intervalTick(const QDateTime& now);

    QString historyFile(const QString& name, const QDate& day) const;
    QString journalFile(const QDate& day) const;
    QString intervalFile(const QDate& day) const;

    // HistoryService, as value propagation calls it.
    void historyRecord(const QString& name, int, int flag, double value) override {
        WriteHistory(name, flag, value);
    }
    void journalRecord(const QString&, int index, const QString& text) override {
        writeJournal(index, QString(), false, text);
    }
    void periodicCheck(const QDateTime& now) override { intervalTick(now); }

    // Told of every history record (variable name, Windows date value, value)
    // and every journal line, for open views.
    std::function<void(const QString& name, double when, double value)> onRecord;
    std::function<void(const QString& line)> onJournalLine;

private:
    // Milliseconds since the epoch in local time; sets the day it falls on.
    qint64 nowLocalMs(QDate* day);
    double nowDateValue(QDate* day);
    void newDay(const QDate& day);

    ArchiveFiles& files_;
    // The local time of the current minute, so a record needs no time-zone work.
    qint64 minuteStartUtcMs_ = -1;
    qint64 minuteOffsetMs_ = 0;
    QDate minuteDay_;
    // The day's files in the pool's encoding: every change of an archived
    // variable writes to them, and building the paths cost more than the write.
    QHash<QString, std::string> historyKeys_; // variable name -> its .dtx (safe names only)
    std::string journalKey_;
    qint64 journalSecond_ = -1;
    QByteArray journalPrefix_; // "hh:nn:ss " of journalSecond_
    QDateTime lastTick_;
};

} // namespace kordan
