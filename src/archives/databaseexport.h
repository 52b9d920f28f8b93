#pragma once
// The files handed to the outside database loader (folder SQL of the program):
// value blocks appended to TI.TI$ and handed over as TI.TI2, event records
// (.Rg) with their state update statements (ts_tek), and the name
// correspondence statements (sootv, sootven_ru). Each is written whole with
// its own open, write and close, so the loader may take a file at any time.
#include "engine/services.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kordan {

class Engine;
class FailureLog;

class DatabaseExport : public DatabaseJournal {
public:
    DatabaseExport(Engine& ws, FailureLog& failures);

    // Switched on by "Создавать временные файлы для базы данных".
    bool enabled() const;

    void ExportValues(const QString& block, const QStringList& names);
    void ExportArray(const QString& arrayName);
    void ExportEvent(const QString& table, const QString& action, const QString& element, const QString& substation);
    // TI.TI$ becomes TI.TI2 unless the loader has not taken the last one yet.
    bool HandOver();
    // "Соответствие_таблиц": one statement while the quota is not used up.
    void writeNameCorrespondence(const QString& tag, const QString& russianName);

    // Value propagation: a change of a variable with a journal table, as
    // "TSGurnaltoSQL" would record it. Fields: "1", table, element (English),
    // substation, new value text; the script context holds the change.
    void record(const QStringList& fields) override;

    // The value text as the loader gets it: "NULL" or a fixed number with 2 decimals.
    static QString exportValue(const QString& text);
    // SQL literal contents: apostrophes doubled, line breaks as blanks.
    static QString sqlText(const QString& text);
    // One field per line: line breaks inside a text become blanks.
    static QString oneLine(const QString& text);

    QString folder() const;
    int correspondenceCount() const { return correspondence_; }

private:
    bool appendFile(const QString& path, const QStringList& lines);
    // Creates a new file "prefix + number + suffix", never replacing one:
    // a taken number moves on to the next.
    bool createNumbered(const QString& prefix, int number, int range, const QString& suffix, const QStringList& lines);
    void writeBlock(const QString& table, const QString& stamp, const QStringList& triples, int count);

    Engine& ws_;
    FailureLog& failures_;
    int correspondence_ = 0; // statements written this program run
};

// Renames without replacing an existing target; false (errno EEXIST) when taken.
bool renameNoReplace(const QString& from, const QString& to);

} // namespace kordan
