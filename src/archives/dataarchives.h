#pragma once
// The archives of the program's Data folder as scripts and the recording
// timer write them (day-folder, free, dated, csv snapshot, script journal,
// process recording), and reading them back into grids, charts and list
// boxes. Also the script commands of the database export.
#include "archives/archivefiles.h"
#include "archives/databaseexport.h"
#include "engine/services.h"

#include <QDate>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace kordan {

class Scheme;

// A day-folder archive read back for a chart: the series titles (the quoted
// texts of the first line) and per line its label and one value per column.
struct ArchiveChart {
    QStringList titles;
    int lastSeries = -1; // index of the last series the chart needs
    struct Row {
        QString label;
        std::vector<double> values;
    };
    std::vector<Row> rows;
};
ArchiveChart readArchiveChart(const QStringList& lines);
// For a grid: cells [row][column] as the grid is filled, and its size.
struct ArchiveGrid {
    int rows = 0, columns = 0;
    std::vector<std::vector<QString>> cells;
};
ArchiveGrid readArchiveGrid(const QStringList& lines);

class DataArchives : public ArchiveService {
public:
    DataArchives(ArchiveFiles& files, DatabaseExport& db);

    QString dayArchiveFile(const QString& name, const QDate& day) const;

    // ArchiveService (script commands)
    void appendFreeArchive(const QString& file, const QStringList& namesOrTexts) override;
    void appendDatedArchive(const QString& name, const QStringList& names) override;
    void appendDayFolderArchive(const QString& name, const QStringList& names) override;
    void appendCsvSnapshot(const QString& name, const QStringList& namesOrTexts) override;
    void exportToDatabase(const QString& table, const QStringList& names) override;
    void exportArrayToDatabase(const QString& arrayName) override;
    void dayArchiveToGrid(SchemeObject* grid, const QString& gridName, const QString& archive,
                          const QDate& day) override;
    void writeNameCorrespondence(const QString& tag, const QString& russianName) override;
    void switchingRecord(const QString& journalTable, const QString& substation, int index,
                         const QString& elementName, const QString& action) override;
    void dayArchiveToChart(SchemeObject* chart, const QString& chartName, const QString& archive, const QDate& day,
                           bool today) override;
    void appendJournalLine(const QString& journal, const QString& line) override;
    void journalMessage(const QString& journal, const QString& line, const QString& message,
                        const QString& source) override;
    void showJournal(SchemeObject* listBox, const QString& listName, const QString& journal,
                     const QDate& day) override;

    // The recording timer's tick: the process recording of the active scheme,
    // then a line of the recording list in its day-folder archive.
    void recordingTick();
    // The process recording of one scheme (its list, mode and file).
    void processRecording(const Scheme& scheme);
    // Names of the recording list without the condition and file name that
    // run mode puts in front of them.
    QStringList recordingNames() const;
    // At the first start of run mode with a non-empty list: "1" and the file
    // name go in front of the list, the argument form of the day-folder command.
    void prefixRecordingList();

    // The scheme window in front, for the process recording (none headless).
    std::function<const Scheme*()> activeScheme;

private:
    QString timeFormat() const;
    QString columnTitle(const QString& name) const;
    void exportColumns(const QString& name, const QStringList& columns);
    std::optional<QStringList> readBack(const QString& path);

    ArchiveFiles& files_;
    DatabaseExport& db_;
    bool listPrefixed_ = false;
    QHash<const Scheme*, QHash<QString, QString>> lastRecorded_;
};

} // namespace kordan
