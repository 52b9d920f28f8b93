/*
 * Exports grids, reports and archive tables to new xlsx workbooks in an Excel folder and shows
 * them, and records scheme variables and element states row by row while run mode lasts. A
 * recording appends its rows to a side file next to its workbook; a one-thread pool rebuilds the
 * workbook from that side file, and each result returns to rewritten through a queued call on this
 * object's thread. recordingTick, driven by the DataToEXCEL timer, ends recordings of closed
 * windows, retries pending rows, writes the active scheme's recording and retries failed rebuilds.
 * finish sends a last rebuild, and side files left by an earlier run are rebuilt at construction.
 */
#include "archives/excel/excelexport.h"

#include "archives/excel/workbookfiles.h"
#include "common/clock.h"
#include "common/datetime.h"
#include "common/inifile.h"
#include "common/numbers.h"
#include "engine/engine.h"
#include "model/schemes/schemeobject.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QRunnable>
#include <QUrl>

namespace kordan {

// The recording of one scheme window.
struct ExcelExport::Recording {
    const Scheme* scheme = nullptr;
    // Together with the workbook path, identifies the recording when a rebuild result comes back
    // to rewritten.
    int id = 0;
    // Set by open and cleared by finish; rows are written only while it is set.
    bool started = false;
    QString workbook;
    // Opened for appending, named by sideFileOf for the current workbook.
    QFile side;
    qint64 sideBytes = 0;      // bytes in the side file
    qint64 rewrittenBytes = 0; // of them, in the workbook (or on their way there)
    QByteArray pending;        // rows the side file could not take yet
    QDateTime lastRewrite;
    bool rewriting = false;     // a rewrite is under way
    bool openScheduled = false; // the first write (which shows the workbook) was sent
    bool retry = false;         // the last write failed: try again at the next tick
    // open resets it to 3 and writeRow increments before each row, so the first data row is row 4.
    int row = 3;                // the last row written
    QStringList list;           // the Excel list at opening
    std::vector<int> variables; // the heading's variables (table indices), then its elements
    std::vector<int> elements;  // indices into the scheme's elements
    QStringList previous;       // change mode: per list entry, the text of the last row
    QString sideError;          // the last failure logged
};

ExcelExport::ExcelExport(Engine& ws) : ExcelExport(ws, Options()) {}

// One pool thread keeps rebuilds one at a time and in order. Switching run mode off ends every
// recording, and side files left by an earlier run are rebuilt synchronously here before any
// recording starts.
ExcelExport::ExcelExport(Engine& ws, Options options) : ws_(ws), options_(options) {
    pool_.setMaxThreadCount(1);
    ws_.services().excel = this;
    connect(&ws_.DataToEXCEL, &QTimer::timeout, this, [this] { recordingTick(); });
    connect(&ws_, &Engine::runModeChanged, this, [this](bool on) {
        if (!on) finishRecordings();
    });
    recoverSideFiles();
}

// Unregisters only if still registered; finish sends the last rebuilds, and waitForDone keeps the
// object alive until they have run.
ExcelExport::~ExcelExport() {
    if (ws_.services().excel == this) ws_.services().excel = nullptr;
    finishRecordings();
    pool_.waitForDone();
}

// The folder comes from key Folder of section Excel in load.ini, read on each call: empty gives
// the program's Excel folder, a relative path is taken against the program folder, and an empty
// program folder means the current directory.
QString ExcelExport::folder() const {
    QString program = ws_.settings().programFolder;
    if (program.isEmpty()) program = QDir::currentPath();
    const IniFile ini(QDir(program).filePath(QStringLiteral("load.ini")));
    const QString named = ini.readString(u"Excel", u"Folder").trimmed();
    if (named.isEmpty()) return QDir(program).filePath(QStringLiteral("Excel"));
    return QDir(program).absoluteFilePath(QDir::fromNativeSeparators(named));
}

QString ExcelExport::ensureFolder() {
    const QString f = folder();
    if (!QDir().mkpath(f)) {
        ws_.log(QStringLiteral("excel: cannot create the folder %1").arg(f));
        // The thrown text is the message the user sees; the log line carries the folder.
        throw ExcelError(QStringLiteral("Не могу запустить Excel"));
    }
    return f;
}

// An installed opener takes over. Otherwise the desktop opens the workbook only in a GUI
// application on a platform other than offscreen or minimal; in every other case the path is
// logged.
void ExcelExport::show(const QString& path) {
    if (opener) {
        opener(path);
        return;
    }
    const QString platform = QGuiApplication::platformName();
    const bool display = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                         platform != u"offscreen" && platform != u"minimal";
    if (display && QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return;
    ws_.log(QStringLiteral("excel: workbook %1").arg(path));
}

// The first candidate that is an existing file is used. If it cannot be read, the later candidates
// are not tried and the sheet stays empty; booleans are stored as numbers.
void ExcelExport::loadTemplate(Sheet& sheet, const QStringList& candidates) {
    for (const QString& c : candidates) {
        if (c.isEmpty() || !QFileInfo(c).isFile()) continue;
        QString error;
        const auto book = readWorkbook(c, &error, options_.templateLimits);
        if (!book) {
            // A template that cannot be read serves as a missing one would.
            ws_.log(QStringLiteral("excel: template %1 not used: %2").arg(c, error));
            return;
        }
        for (const auto& [pos, cell] : book->cells) {
            if (cell.type == ReadCell::Type::Number)
                sheet.setNumber(pos.first, pos.second, cell.number);
            else if (cell.type == ReadCell::Type::Boolean)
                sheet.setNumber(pos.first, pos.second, cell.number);
            else
                sheet.setText(pos.first, pos.second, cell.text);
        }
        return;
    }
}

void ExcelExport::save(const Sheet& sheet, const QString& name) {
    const QString dir = ensureFolder();
    // Each save gets a new path built from the name and the current time.
    const QString path = newWorkbookPath(dir, name, Clock::instance().now());
    QString error;
    if (!writeXlsx(sheet, path, &error)) {
        ws_.log(QStringLiteral("excel: cannot write %1: %2").arg(path, error));
        throw ExcelError(QStringLiteral("Не могу запустить Excel"));
    }
    if (sheet.cutTexts() > 0)
        ws_.log(QStringLiteral("excel: %1: %2 texts longer than %3 characters cut")
                    .arg(path)
                    .arg(sheet.cutTexts())
                    .arg(SheetLimits::kTextLength));
    show(path);
}

// ------------------------------------------------------------------ grids

void ExcelExport::gridToExcel(SchemeObject* grid, const QString& gridName, const QString& workbookTemplate,
                              int rowOffset, int columnOffset, Transfer how, const QString& computer) {
    if (!grid) {
        ws_.prompts().message(QStringLiteral("Нет такой таблицы"));
        return;
    }
    if (how == Transfer::OtherComputer)
        ws_.log(QStringLiteral("excel: no spreadsheet runs on computer \"%1\" for us; the workbook of %2 is "
                               "written on this computer")
                    .arg(computer, gridName));
    // A grid without ColCount or RowCount counts as 5 by 5.
    const qint64 columns = grid->has(u"ColCount") ? grid->integer(u"ColCount") : 5;
    const qint64 rows = grid->has(u"RowCount") ? grid->integer(u"RowCount") : 5;
    // Every cell must land on the sheet; otherwise nothing is written.
    const qint64 top = qint64(rowOffset) + 1, left = qint64(columnOffset) + 1;
    const qint64 bottom = rows + rowOffset, right = columns + columnOffset;
    if (rows > 0 && columns > 0 &&
        (top < 1 || left < 1 || bottom > SheetLimits::kRows || right > SheetLimits::kColumns))
        throw ExcelError(QStringLiteral("grid %1 of %2 x %3 cells at offsets %4, %5 does not fit the sheet")
                             .arg(gridName)
                             .arg(columns)
                             .arg(rows)
                             .arg(rowOffset)
                             .arg(columnOffset));
    const QString program = ws_.settings().programFolder;
    const QString inProgram = program.isEmpty() || workbookTemplate.isEmpty()
                                  ? QString()
                                  : QDir(program).filePath(QDir::fromNativeSeparators(workbookTemplate));
    Sheet sheet;
    // Block takes the template only from the program folder; the other transfers try the path as
    // given first, then in the program folder.
    if (how == Transfer::Block)
        loadTemplate(sheet, {inProgram});
    else
        loadTemplate(sheet, {QDir::fromNativeSeparators(workbookTemplate), inProgram});
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            const QString text = grid->cell(c, r);
            const int row = int(r + top), column = int(c + left);
            // Outside Block every cell goes as text, unconverted.
            if (how != Transfer::Block) {
                sheet.setText(row, column, text);
                continue;
            }
            // A number other than 0 goes as a number; "0" and other texts as texts.
            const auto v = parseUserFloat(text);
            if (v && *v != 0)
                sheet.setNumber(row, column, *v);
            else
                sheet.setText(row, column, text);
        }
    save(sheet, gridName);
}

// ------------------------------------------------------------------ reports

void ExcelExport::reportToExcel(const QString& reportName) {
    const std::vector<T_reports>& reports = ws_.project().Reports;
    const T_reports* report = nullptr;
    for (const T_reports& r : reports)
        if (r.Name == reportName) report = &r; // the last of equal names
    if (!report) {
        ws_.prompts().message(QStringLiteral("Нет отчета с именем ") + reportName);
        return;
    }
    const QString project = ws_.project().fileName;
    const QString program = ws_.settings().programFolder;
    const QString tmpl = QDir::fromNativeSeparators(report->Template);
    QStringList candidates;
    if (!tmpl.isEmpty()) {
        // The template is looked for next to the project file first, then in the program folder.
        if (!project.isEmpty()) candidates << QFileInfo(project).absoluteDir().filePath(tmpl);
        if (!program.isEmpty()) candidates << QDir(program).filePath(tmpl);
    }
    Sheet sheet;
    loadTemplate(sheet, candidates);
    const QDateTime now = Clock::instance().now();
    // Report cells are indexed from 1 in both directions, with the counts clamped to 0..kMaxCells.
    const int cols = std::clamp(int(report->ColCount), 0, T_reports::kMaxCells);
    const int rows = std::clamp(int(report->RowCount), 0, T_reports::kMaxCells);
    for (int c = 1; c <= cols; ++c)
        for (int r = 1; r <= rows; ++r) {
            const QString& t = report->Cells[size_t(c)][size_t(r)];
            if (t.isEmpty()) continue;
            if (t == u"time") {
                sheet.setText(r, c, formatDateTime(u"tt", now));
            } else if (t == u"date") {
                sheet.setText(r, c, formatDateTime(u"ddddd", now));
            } else if (t == u"datetime") {
                sheet.setText(r, c, formatDateTime(u"c", now));
            } else {
                // Any other text is evaluated; only a variable index from 1 to PeremCount writes a
                // number, 0 when its value does not parse. Otherwise the cell keeps what the
                // template had.
                const TFind_Val found = ws_.evaluator().FindValue(t);
                if (found.Index >= 1 && found.Index <= ws_.vars().PeremCount())
                    sheet.setNumber(r, c, parseUserFloat(ws_.vars().perem(found.Index).Value).value_or(0));
            }
        }
    save(sheet, reportName);
}

// ------------------------------------------------------------------ archive table

void ExcelExport::tableToExcel(const QString& name, const std::vector<QStringList>& rows) {
    int columns = 0;
    for (const QStringList& r : rows)
        columns = std::max(columns, int(r.size()));
    const int count = int(rows.size());
    // Data starts at row 4, so the row count plus 4 must stay within the sheet.
    if (count + 4 > SheetLimits::kRows || columns > SheetLimits::kColumns)
        throw ExcelError(QStringLiteral("a table of %1 rows does not fit the sheet").arg(count));
    Sheet sheet;
    sheet.name = QStringLiteral("Отчет");
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < rows[size_t(r)].size(); ++c) {
            const QString& text = rows[size_t(r)][c];
            const auto v = parseUserFloat(text);
            if (v && *v != 0)
                sheet.setNumber(r + 4, c + 1, *v);
            else
                sheet.setText(r + 4, c + 1, text);
        }
    // Example: 3 rows of 5 columns fill rows 4 to 6; thin borders go round A4:E6, a medium one
    // round the first row A4:E4, and column 2 is set as text from row 4 to row 7.
    if (count > 0 && columns > 0) {
        sheet.setTextFormat({4, 2, count + 4, 2});
        sheet.setBorders({4, 1, count + 3, columns}, Sheet::Border::Thin);
        sheet.setBorders({4, 1, 4, columns}, Sheet::Border::Medium);
    }
    save(sheet, name);
}

// ------------------------------------------------------------------ recording

const Scheme* ExcelExport::recordedScheme() const {
    // An installed activeScheme hook decides; otherwise the first open window, or none.
    if (activeScheme) return activeScheme();
    const auto list = ws_.project().openSchemes.windowList();
    return list.empty() ? nullptr : list.front();
}

void ExcelExport::recordingTick() {
    // The timer is stopped during the tick so a slow tick does not pile up, and restarted at the
    // end if it ran before or run mode is on.
    const bool wasActive = ws_.DataToEXCEL.isActive();
    ws_.DataToEXCEL.stop();
    // Recordings of windows closed since the last tick end now.
    const auto windows = ws_.project().openSchemes.windowList();
    for (size_t i = 0; i < recordings_.size();) {
        // Finishing before erasing sends the last rebuild while the Recording still holds its
        // state.
        if (std::find(windows.begin(), windows.end(), recordings_[i]->scheme) == windows.end()) {
            finish(*recordings_[i]);
            recordings_.erase(recordings_.begin() + qsizetype(i));
        } else {
            ++i;
        }
    }
    // Rows the side file could not take are tried again.
    for (auto& r : recordings_)
        if (!r->pending.isEmpty()) appendToSide(*r, {});
    if (const Scheme* s = recordedScheme()) {
        Recording* rec = nullptr;
        for (auto& r : recordings_)
            if (r->scheme == s) rec = r.get();
        // A recording is created for the scheme even with an empty list; it only starts once the
        // list has entries.
        if (!rec) {
            recordings_.push_back(std::make_unique<Recording>());
            rec = recordings_.back().get();
            rec->scheme = s;
            rec->id = nextId_++;
        }
        const QStringList& list = s->recording.excelVariables;
        bool ready = rec->started;
        if (!ready && !list.isEmpty()) ready = open(*rec, *s);
        if (ready) {
            const int mode = s->recording.excelMode;
            // Modes 0 and 1 write a row each tick; mode 2 writes only when some entry's text
            // differs from the last row.
            if (mode == 0 || mode == 1) {
                if (!rec->list.isEmpty()) writeRow(*rec, *s);
            } else if (mode == 2) {
                // Per list entry, the texts of what it names now.
                QStringList current;
                current.reserve(rec->list.size());
                for (const QString& name : rec->list) {
                    QString text;
                    for (int i : rec->variables)
                        if (ws_.vars().perem(i).Perem == name) {
                            text = ws_.vars().perem(i).Value;
                            break;
                        }
                    for (int e : rec->elements)
                        if (size_t(e) < s->elements.size() && s->elements[size_t(e)].name == name)
                            text += u'\x1f' + QString::number(s->elements[size_t(e)].state);
                    current << text;
                }
                if (current != rec->previous) {
                    rec->previous = current;
                    writeRow(*rec, *s);
                }
            }
        }
    }
    // Workbooks that could not be written are tried again, with the rows of this tick.
    for (auto& r : recordings_)
        if (r->retry && !r->rewriting) scheduleRewrite(*r, false);
    if (wasActive || ws_.isRunMode()) ws_.DataToEXCEL.start();
}

bool ExcelExport::open(Recording& r, const Scheme& s) {
    QString dir;
    try {
        // A folder failure is already logged and rethrown as ExcelError; here it just leaves the
        // recording unstarted.
        dir = ensureFolder();
    } catch (const ExcelError&) {
        return false; // logged; the next tick tries again
    }
    const QDateTime now = Clock::instance().now();
    r.workbook = newWorkbookPath(dir, s.name, now);
    r.list = s.recording.excelVariables;
    r.variables.clear();
    r.elements.clear();
    QStringList heading;
    // A column for every entry equal to the name: an entry listed twice gives two.
    QHash<QString, int> entries;
    for (const QString& entry : r.list)
        ++entries[entry];
    const VariableTable& t = ws_.vars();
    for (int i = 1; i <= t.PeremCount(); ++i)
        for (int n = entries.value(t.perem(i).Perem); n > 0; --n) {
            r.variables.push_back(i);
            heading << t.perem(i).Perem;
        }
    for (size_t e = 0; e < s.elements.size(); ++e)
        for (int n = entries.value(s.elements[e].name); n > 0; --n) {
            r.elements.push_back(int(e));
            heading << s.elements[e].name;
        }
    // One empty text per list entry, so in change mode the first tick with any value writes a row.
    r.previous = QStringList();
    for (qsizetype k = 0; k < r.list.size(); ++k)
        r.previous << QString();
    r.row = 3;
    r.started = true;
    r.openScheduled = false;
    r.retry = false;
    r.sideBytes = r.rewrittenBytes = 0;
    r.lastRewrite = QDateTime();
    // The side file is closed and renamed so the next append opens the new workbook's side file,
    // which begins with the header.
    if (r.side.isOpen()) r.side.close();
    r.side.setFileName(sideFileOf(r.workbook));
    r.pending.clear();
    appendToSide(r, sideFileHeader(formatDateTime(u"dd-mmm-yyyy", now), int(r.variables.size()), heading));
    return true;
}

void ExcelExport::writeRow(Recording& r, const Scheme& s) {
    // When the next row would pass maxRows the workbook is finished and a new one opened; previous
    // is carried over so change mode does not repeat the last row at once. If opening fails, this
    // row is dropped.
    if (r.row + 1 > options_.maxRows) {
        // The sheet is full: this workbook is finished and the recording goes on in a new one.
        ws_.log(QStringLiteral("excel: %1 is full; the recording goes on in a new workbook").arg(r.workbook));
        const QStringList previous = r.previous;
        finish(r);
        if (!open(r, s)) return;
        r.previous = previous;
    }
    ++r.row;
    QStringList values;
    values.reserve(qsizetype(r.variables.size() + r.elements.size()));
    for (int i : r.variables)
        values << ws_.vars().perem(i).Value;
    for (int e : r.elements)
        values << (size_t(e) < s.elements.size() ? QString::number(s.elements[size_t(e)].state)
                                                 : QStringLiteral("0"));
    appendToSide(r, sideFileRow(Clock::instance().now().toString(QStringLiteral("hh:mm:ss")), values));
    const QDateTime now = Clock::instance().now();
    // A rebuild is sent when none is under way and either the first write, which shows the
    // workbook, has not been sent or rewriteSeconds have passed since the last.
    if (!r.rewriting && (!r.openScheduled || !r.lastRewrite.isValid() ||
                         r.lastRewrite.secsTo(now) >= options_.rewriteSeconds))
        scheduleRewrite(r, false);
}

void ExcelExport::appendToSide(Recording& r, const QByteArray& bytes) {
    // New bytes join the pending ones first, so rows keep their order; an empty argument just
    // retries what is pending.
    r.pending += bytes;
    if (!r.side.isOpen() && !r.side.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QString why = r.side.errorString();
        // A repeated failure is logged only once, until a write succeeds.
        if (why != r.sideError)
            ws_.log(QStringLiteral("excel: cannot write %1: %2; the rows are kept and tried again")
                        .arg(r.side.fileName(), why));
        r.sideError = why;
        return;
    }
    // Written whole: a row is in the file entirely or not yet.
    const qint64 n = r.side.write(r.pending);
    if (n != r.pending.size() || !r.side.flush()) {
        const QString why = r.side.errorString();
        if (why != r.sideError)
            ws_.log(QStringLiteral("excel: cannot write %1: %2").arg(r.side.fileName(), why));
        r.sideError = why;
        r.side.close();
        // What did reach the file stays there; the rest waits. A partial
        // last line is cut off by the reader.
        if (n > 0) {
            // Only whole lines count as written. Example: 30 pending bytes of 10-byte rows with n
            // = 25 find the newline at 19, so upTo is 20; sideBytes grows by 20, 10 bytes stay
            // pending and the file is cut back to sideBytes, dropping the 5 partial bytes.
            const qint64 upTo = r.pending.lastIndexOf('\n', n - 1) + 1;
            if (upTo > 0) {
                r.sideBytes += upTo;
                r.pending.remove(0, upTo);
            }
            QFile::resize(r.side.fileName(), r.sideBytes);
        }
        return;
    }
    r.sideError.clear();
    r.sideBytes += n;
    r.pending.clear();
}

void ExcelExport::scheduleRewrite(Recording& r, bool last) {
    // With nothing in the side file there is nothing to rebuild; the retry flag brings it back
    // next tick.
    if (r.sideBytes == 0) {
        r.retry = true;
        return;
    }
    const bool first = !r.openScheduled;
    r.openScheduled = true;
    r.rewriting = true;
    r.retry = false;
    r.rewrittenBytes = r.sideBytes;
    r.lastRewrite = Clock::instance().now();
    // The job gets copies, since the Recording may be erased before it ends; bytes limits the
    // rebuild to what the side file held now.
    const QString side = r.side.fileName(), workbook = r.workbook;
    const qint64 bytes = r.sideBytes;
    const int id = r.id;
    // The side file is deleted only after the last rebuild, and only when no rows are still
    // pending.
    const bool removeSide = last && r.pending.isEmpty();
    pool_.start(QRunnable::create([this, side, workbook, bytes, id, removeSide, first] {
        QString error;
        const bool ok = rebuildFromSideFile(side, bytes, workbook, removeSide, &error);
        QMetaObject::invokeMethod(
            this, [=, this] { rewritten(id, workbook, ok, error, first); }, Qt::QueuedConnection);
    }));
}

void ExcelExport::rewritten(int id, const QString& path, bool ok, const QString& error, bool firstWrite) {
    Recording* rec = nullptr;
    for (auto& r : recordings_)
        if (r->id == id && r->workbook == path) rec = r.get();
    if (rec) rec->rewriting = false;
    if (!ok) {
        ws_.log(QStringLiteral("excel: cannot write %1: %2; tried again at the next tick").arg(path, error));
        if (rec) {
            rec->retry = true;
            // A failed first write clears openScheduled, so the next rebuild counts as first again
            // and shows the workbook when it succeeds.
            if (firstWrite) rec->openScheduled = false;
        }
        return;
    }
    if (firstWrite) show(path);
}

void ExcelExport::finish(Recording& r) {
    // started is cleared first, so a second finish does nothing.
    if (!r.started) return;
    r.started = false;
    if (!r.pending.isEmpty()) appendToSide(r, {});
    if (r.side.isOpen()) r.side.close();
    if (r.sideBytes > 0) {
        // The last write of this workbook; a side file that cannot go into it stays for the next start.
        const bool first = !r.openScheduled;
        const QString side = r.side.fileName(), workbook = r.workbook;
        const bool removeSide = r.pending.isEmpty();
        pool_.start(QRunnable::create([this, side, workbook, removeSide, first] {
            QString error;
            // -1 rebuilds from the whole side file.
            const bool ok = rebuildFromSideFile(side, -1, workbook, removeSide, &error);
            QMetaObject::invokeMethod(
                this, [=, this] { rewritten(0, workbook, ok, error, first); }, Qt::QueuedConnection);
        }));
    }
    // Pending rows are counted by their newlines when logged as lost.
    if (!r.pending.isEmpty())
        ws_.log(QStringLiteral("excel: %1 rows of %2 could not be written")
                    .arg(r.pending.count('\n'))
                    .arg(r.workbook));
    r.pending.clear();
    r.sideBytes = r.rewrittenBytes = 0;
    r.rewriting = false;
    r.retry = false;
}

// Ends and drops the scheme's recording; the next tick opens a new workbook for it.
void ExcelExport::restartRecording(const Scheme* scheme) {
    for (size_t i = 0; i < recordings_.size(); ++i)
        if (recordings_[i]->scheme == scheme) {
            finish(*recordings_[i]);
            recordings_.erase(recordings_.begin() + qsizetype(i));
            return;
        }
}

void ExcelExport::finishRecordings() {
    for (auto& r : recordings_)
        finish(*r);
    recordings_.clear();
}

void ExcelExport::recoverSideFiles() {
    const QDir dir(folder());
    if (!dir.exists()) return;
    // chopped(5) removes ".rows", giving the workbook path; each is rebuilt from the whole side
    // file, which is deleted on success.
    for (const QString& f : dir.entryList({QStringLiteral("*.xlsx.rows")}, QDir::Files)) {
        const QString side = dir.filePath(f);
        const QString workbook = side.chopped(5);
        QString error;
        if (rebuildFromSideFile(side, -1, workbook, true, &error))
            ws_.log(QStringLiteral("excel: recording %1 recovered").arg(workbook));
        else
            ws_.log(QStringLiteral("excel: cannot recover %1: %2").arg(workbook, error));
    }
}

// Waits for the pool, then delivers the queued rewritten calls at once instead of at the next
// event loop pass.
void ExcelExport::flushWrites() {
    pool_.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace kordan
