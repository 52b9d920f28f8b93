#pragma once
// Workbooks for the user: string grids and reports copied by scripts, the
// archive window's table and the process recording of the active scheme.
// No spreadsheet program is driven: each workbook is an .xlsx file written
// into the Excel folder (the program folder's "Excel", or load.ini [Excel]
// Folder) and then opened with the desktop's application for it.
//
// A recording cannot grow a finished workbook, so every row goes at once to
// the workbook's side file and the workbook is written again from it on a
// worker thread: at its first row, then at most once a minute while rows
// come, and when the recording ends.
#include "archives/excel/sheet.h"
#include "archives/excel/workbookreader.h"
#include "engine/services.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kordan {

class Engine;

// A failure that ends the script which asked for the workbook.
class ExcelError : public std::runtime_error {
public:
    explicit ExcelError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

class ExcelExport : public QObject, public ExcelService {
    Q_OBJECT
public:
    struct Options {
        int maxRows = SheetLimits::kRows; // rows of a recording workbook
        int rewriteSeconds = 60;          // at most one rewrite of a recording in this time
        ReadLimits templateLimits;
    };
    explicit ExcelExport(Engine& ws);
    ExcelExport(Engine& ws, Options options);
    ~ExcelExport() override;

    // Shows a finished workbook ("Visible"): the desktop's application for
    // it when there is a display, else a log line. Tests capture it.
    std::function<void(const QString& path)> opener;
    // The scheme window the recording follows; unset or null: the last opened scheme.
    std::function<const Scheme*()> activeScheme;

    QString folder() const;

    // ExcelService
    void gridToExcel(SchemeObject* grid, const QString& gridName, const QString& workbookTemplate,
                     int rowOffset, int columnOffset, Transfer how, const QString& computer) override;
    void reportToExcel(const QString& reportName) override;
    void tableToExcel(const QString& name, const std::vector<QStringList>& rows) override;
    void restartRecording(const Scheme* scheme) override;

    // The handler of DataToEXCEL.
    void recordingTick();
    // Ends every recording: its workbook is written a last time.
    void finishRecordings();
    // Side files left by recordings that never ended become their workbooks.
    void recoverSideFiles();
    // Waits for the workbook writes under way and delivers their results.
    void flushWrites();

private:
    struct Recording;

    const Scheme* recordedScheme() const;
    void loadTemplate(Sheet& sheet, const QStringList& candidates);
    QString ensureFolder();
    void save(const Sheet& sheet, const QString& name);
    void show(const QString& path);
    bool open(Recording& r, const Scheme& s);
    void writeRow(Recording& r, const Scheme& s);
    void appendToSide(Recording& r, const QByteArray& bytes);
    void scheduleRewrite(Recording& r, bool last);
    void finish(Recording& r);
    void rewritten(int id, const QString& path, bool ok, const QString& error, bool firstWrite);

    Engine& ws_;
    Options options_;
    QThreadPool pool_; // one thread: rewrites of workbooks go one after the other
    std::vector<std::unique_ptr<Recording>> recordings_;
    int nextId_ = 1;
};

} // namespace kordan
