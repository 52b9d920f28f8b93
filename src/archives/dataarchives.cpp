/*
 * Writes the Data archives: day-folder, free-path, dated and CSV archives of variable values,
 * journal lines and scheme recording files. All of them are queued through the shared ArchiveFiles
 * pool, and the database export is fed when it is enabled. Day files are also read back into list
 * boxes, grids and charts, after a flush so that lines still queued are included. The recording
 * tick stops DataToFil, records the active scheme and the project's archive list, and restarts the
 * timer only in run mode.
 */
#include "archives/dataarchives.h"

#include "common/clock.h"
#include "common/datetime.h"
#include "common/numbers.h"
#include "common/textfile.h"
#include "engine/engine.h"
#include "model/schemes/scheme.h"
#include "model/schemes/schemeobject.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace kordan {

namespace {

// Collects the text between each pair of quotes in order; an unmatched last quote is ignored, e.g.
// "A","B","C gives A and B.
QStringList quotedTexts(const QString& line) {
    QStringList out;
    qsizetype i = 0;
    for (;;) {
        const qsizetype a = line.indexOf(u'"', i);
        if (a < 0) break;
        const qsizetype b = line.indexOf(u'"', a + 1);
        if (b < 0) break;
        out << line.mid(a + 1, b - a - 1);
        i = b + 1;
    }
    return out;
}

QStringList fields(const QString& line) {
    QStringList f = line.split(u';');
    if (!f.isEmpty() && f.last().isEmpty()) f.removeLast(); // every field ends with ";"
    return f;
}

} // namespace

ArchiveChart readArchiveChart(const QStringList& lines) {
    ArchiveChart c;
    if (lines.isEmpty()) return c;
    // The 0-based index of the last series: quotes halved and rounded, minus 1. So 6 quotes give
    // 2, and 5 give 2 as well (2.5 rounds to 3); an empty list gives no series.
    c.lastSeries = int(std::lround(lines[0].count(u'"') / 2.0)) - 1;
    c.titles = quotedTexts(lines[0]);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = fields(lines[i]);
        if (f.isEmpty()) continue;
        ArchiveChart::Row row;
        row.label = f[0];
        for (qsizetype k = 1; k < f.size(); ++k)
            row.values.push_back(parseUserFloat(f[k]).value_or(0.0));
        c.rows.push_back(std::move(row));
    }
    return c;
}

ArchiveGrid readArchiveGrid(const QStringList& lines) {
    ArchiveGrid g;
    g.rows = int(lines.size());
    // The titles plus one label column, with odd quote counts truncated: 6 or 7 quotes give 4
    // columns. Row 0 holds the titles from column 1, and fields past the column count are dropped.
    g.columns = lines.isEmpty() ? 1 : int(lines[0].count(u'"') / 2) + 1;
    g.cells.assign(size_t(g.rows), std::vector<QString>(size_t(g.columns)));
    if (lines.isEmpty()) return g;
    const QStringList titles = quotedTexts(lines[0]);
    for (int c = 0; c < titles.size() && c + 1 < g.columns; ++c)
        g.cells[0][size_t(c + 1)] = titles[c];
    for (int r = 1; r < g.rows; ++r) {
        const QStringList f = fields(lines[r]);
        for (int c = 0; c < f.size() && c < g.columns; ++c)
            g.cells[size_t(r)][size_t(c)] = f[c];
    }
    return g;
}

DataArchives::DataArchives(ArchiveFiles& files, DatabaseExport& db) : files_(files), db_(db) {}

QString DataArchives::dayArchiveFile(const QString& name, const QDate& day) const {
    return files_.dataDay(day) + u'/' + name + QStringLiteral(".txt");
}

QString DataArchives::timeFormat() const {
    const QString& f = files_.ws().project().Archive.TimeFormat;
    // A project format shorter than 4 characters falls back to hh:nn:ss.
    return f.size() < 4 ? QStringLiteral("hh:nn:ss") : f;
}

QString DataArchives::columnTitle(const QString& name) const {
    const VariableTable& t = files_.ws().vars();
    const int i = t.FindPerem(name);
    // Only an index above 0 counts as found; the variable's Rus_name is used when set, else the
    // name itself.
    return i > 0 && !t.perem(i).Rus_name.isEmpty() ? t.perem(i).Rus_name : name;
}

void DataArchives::exportColumns(const QString& name, const QStringList& columns) {
    if (!db_.enabled()) return;
    db_.ExportValues(name, columns);
    db_.HandOver();
}

void DataArchives::appendDayFolderArchive(const QString& name, const QStringList& names) {
    if (!files_.safeName(name, QStringLiteral("archive"))) return;
    const QDateTime now = Clock::instance().now();
    Evaluator& ev = files_.ws().evaluator();
    QString header, line = formatDateTime(timeFormat(), now) + u';';
    for (const QString& n : names) {
        header += u'"' + columnTitle(n) + QStringLiteral("\",");
        line += ev.FindValue(n).ValueText + u';';
    }
    // noteDay comes before the append, so the previous day's files are closed behind the queued
    // lines; the header is only written if the file is empty.
    files_.noteDay(now.date());
    files_.appendLine(dayArchiveFile(name, now.date()), line, header);
    exportColumns(name, names);
}

void DataArchives::appendFreeArchive(const QString& file, const QStringList& namesOrTexts) {
    QString path = file;
    path.replace(u'\\', u'/');
    // A file that exists as given is used there; otherwise the name is one in Data.
    if (!QFileInfo::exists(path)) path = files_.programFolder() + QStringLiteral("/Data/") + path;
    const VariableTable& t = files_.ws().vars();
    Evaluator& ev = files_.ws().evaluator();
    QString header, line = formatDateTime(u"tt", Clock::instance().now()) + u';';
    for (const QString& c : namesOrTexts) {
        header += u'"' + c + QStringLiteral("\",");
        // An entry that is a variable gives its value; any other entry is written as its own text.
        line += (t.FindPerem(c) > 0 ? ev.FindValue(c).ValueText : c) + u';';
    }
    files_.appendLine(path, line, header);
    exportColumns(file, namesOrTexts);
}

void DataArchives::appendDatedArchive(const QString& name, const QStringList& names) {
    if (!files_.safeName(name, QStringLiteral("archive"))) return;
    const QDateTime now = Clock::instance().now();
    Evaluator& ev = files_.ws().evaluator();
    QString header, line = formatDateTime(u"tt", now) + u';';
    for (const QString& c : names) {
        header += u'"' + c + QStringLiteral("\",");
        line += ev.FindValue(c).ValueText + u';';
    }
    // The dated file sits directly in Data, with the formatted date in front of the archive name.
    files_.appendLine(files_.programFolder() + QStringLiteral("/Data/") + formatDateTime(u"dd-mmmmmmm-yyyy", now) +
                          name + QStringLiteral(".txt"),
                      line, header);
    exportColumns(name, names);
}

void DataArchives::appendCsvSnapshot(const QString& name, const QStringList& namesOrTexts) {
    if (!files_.safeName(name, QStringLiteral("archive"))) return;
    const VariableTable& t = files_.ws().vars();
    Evaluator& ev = files_.ws().evaluator();
    QString header, line;
    QStringList values;
    for (const QString& c : namesOrTexts) {
        QString v = c;
        if (t.FindPerem(c) > 0) {
            v = ev.FindValue(c).ValueText;
            if (v.indexOf(QStringLiteral("E-")) > 0)
                v = QStringLiteral("0");
            else if (v == u"??" || v == u"???")
                v = QStringLiteral("-");
        }
        values << v;
        header += u'"' + c + QStringLiteral("\";");
        line += v + u';';
    }
    // Nothing is written for an empty list or when the first entry came out as "-".
    if (values.isEmpty() || values[0] == u"-") return;
    files_.appendLine(files_.programFolder() + QStringLiteral("/Data/") + name + QStringLiteral(".csv"), line, header);
    exportColumns(name, namesOrTexts);
}

void DataArchives::exportToDatabase(const QString& table, const QStringList& names) {
    if (!db_.enabled()) return;
    db_.ExportValues(table, names);
    db_.HandOver();
}

void DataArchives::exportArrayToDatabase(const QString& arrayName) {
    if (!db_.enabled()) return;
    db_.ExportArray(arrayName);
    db_.HandOver();
}

void DataArchives::writeNameCorrespondence(const QString& tag, const QString& russianName) {
    if (db_.enabled()) db_.writeNameCorrespondence(tag, russianName);
}

void DataArchives::switchingRecord(const QString& journalTable, const QString& substation, int,
                                   const QString& elementName, const QString& action) {
    if (db_.enabled()) db_.ExportEvent(journalTable, action, elementName, substation);
}

void DataArchives::appendJournalLine(const QString& journal, const QString& line) {
    if (!files_.safeName(journal, QStringLiteral("journal"))) return;
    const QDate today = Clock::instance().now().date();
    files_.noteDay(today);
    files_.appendLine(dayArchiveFile(journal, today), line);
}

void DataArchives::journalMessage(const QString& journal, const QString& line, const QString& message,
                                  const QString& source) {
    appendJournalLine(journal, line);
    if (db_.enabled()) db_.ExportEvent(QStringLiteral("REG"), message, source, QString());
}

std::optional<QStringList> DataArchives::readBack(const QString& path) {
    files_.pool().flush(); // lines still queued belong to the file
    // Gives nullopt when the file still does not exist after the flush.
    if (!QFileInfo::exists(path)) return std::nullopt;
    return readTextLines(path);
}

void DataArchives::showJournal(SchemeObject* listBox, const QString& listName, const QString& journal,
                               const QDate& day) {
    Engine& ws = files_.ws();
    // A refused name reads nothing and gets the same message as a missing file.
    const auto lines = files_.safeName(journal, QStringLiteral("journal")) ? readBack(dayArchiveFile(journal, day))
                                                                           : std::nullopt;
    if (!lines) {
        ws.prompts().message(QStringLiteral("Нет данных"));
        return;
    }
    if (!listBox) {
        ws.prompts().message(QStringLiteral("Нет такой таблицы"));
        return;
    }
    (void)listName;
    listBox->setStrings(u"Items.Strings", *lines);
    if (ScriptComponents* c = ws.services().components) c->componentChanged(*listBox);
}

void DataArchives::dayArchiveToGrid(SchemeObject* grid, const QString&, const QString& archive, const QDate& day) {
    Engine& ws = files_.ws();
    const auto lines =
        files_.safeName(archive, QStringLiteral("archive")) ? readBack(dayArchiveFile(archive, day)) : std::nullopt;
    if (!lines) {
        ws.prompts().message(QStringLiteral("Нет такого файла"));
        return;
    }
    if (!grid) {
        ws.prompts().message(QStringLiteral("Нет такой таблицы"));
        return;
    }
    const ArchiveGrid g = readArchiveGrid(*lines);
    grid->setInteger(u"RowCount", g.rows);
    grid->setInteger(u"ColCount", g.columns);
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            grid->setCell(c, r, g.cells[size_t(r)][size_t(c)]);
    if (ScriptComponents* c = ws.services().components) c->componentChanged(*grid);
}

void DataArchives::dayArchiveToChart(SchemeObject* chart, const QString& chartName, const QString& archive,
                                     const QDate& day, bool today) {
    Engine& ws = files_.ws();
    const auto lines =
        files_.safeName(archive, QStringLiteral("archive")) ? readBack(dayArchiveFile(archive, day)) : std::nullopt;
    if (!lines) {
        // With today set, a missing file is silent and the missing-chart message also names the
        // chart.
        if (!today) ws.prompts().message(QStringLiteral("Нет такого файла"));
        return;
    }
    if (!chart) {
        ws.prompts().message(today ? QStringLiteral("Нет такой таблицы ") + chartName
                                   : QStringLiteral("Нет такой таблицы"));
        return;
    }
    ChartService* charts = ws.services().charts;
    if (!charts) {
        ws.log(QStringLiteral("archive %1 to chart %2: no chart service here, skipped").arg(archive, chartName));
        return;
    }
    const ArchiveChart c = readArchiveChart(*lines);
    // The chart shows the day as the file holds it: loading it again (a
    // script runs its command at every trigger) does not repeat the day.
    charts->clear(*chart);
    // The quoted column titles name the series in order; a chart with fewer
    // series gets line series for the columns it lacks.
    for (int s = 0; s <= c.lastSeries; ++s)
        charts->setSeriesTitle(*chart, s, c.titles.value(s));
    for (const ArchiveChart::Row& row : c.rows)
        for (int s = 0; s < int(row.values.size()) && s <= c.lastSeries; ++s)
            charts->addPoint(*chart, s, row.values[size_t(s)], row.label);
}

// ------------------------------------------------------------------ recording

QStringList DataArchives::recordingNames() const {
    const ArchiveSettings& a = files_.ws().project().Archive;
    // Skips the prefix added by prefixRecordingList, "1" then the archive file name, so it is not
    // read as variable names.
    if (a.List.size() >= 2 && a.List[0] == u"1" && a.List[1] == a.FileName) return a.List.mid(2);
    return a.List;
}

void DataArchives::prefixRecordingList() {
    ArchiveSettings& a = files_.ws().project().Archive;
    // Puts "1" and the file name in front of the list once; an empty list, or one already starting
    // with them, is left as it is.
    if (listPrefixed_ || a.List.isEmpty()) return;
    listPrefixed_ = true;
    if (a.List.size() >= 2 && a.List[0] == u"1" && a.List[1] == a.FileName) return;
    a.List.prepend(a.FileName);
    a.List.prepend(QStringLiteral("1"));
}

void DataArchives::recordingTick() {
    Engine& ws = files_.ws();
    // Stopped while recording and restarted only in run mode, so a tick after run mode ended
    // leaves the timer stopped.
    ws.DataToFil.stop();
    if (activeScheme)
        if (const Scheme* s = activeScheme()) processRecording(*s);
    const QStringList names = recordingNames();
    if (!names.isEmpty()) appendDayFolderArchive(ws.project().Archive.FileName, names);
    if (ws.isRunMode()) ws.DataToFil.start();
}

// Modes 0 and 1 record at every tick, mode 2 only when a listed variable differs from the value
// last recorded for this scheme, other modes never. Values follow the variable table's order, not
// the list's, then the states of used drawn elements in the list. A relative file name goes under
// the program folder.
void DataArchives::processRecording(const Scheme& scheme) {
    const RecordingSettings& r = scheme.recording;
    const QStringList& list = r.fileVariables;
    if (r.fileName.isEmpty() || list.isEmpty()) return;
    const VariableTable& t = files_.ws().vars();
    if (r.fileMode == 2) {
        QHash<QString, QString>& last = lastRecorded_[&scheme];
        bool differs = false;
        for (const QString& n : list) {
            const int i = t.FindPerem(n);
            // A name not recorded yet is compared with an empty string, so mode 2 records at its
            // first tick unless all values are empty.
            if (i > 0 && last.value(n) != t.perem(i).Value) differs = true;
        }
        if (!differs) return;
        for (const QString& n : list)
            if (const int i = t.FindPerem(n); i > 0) last[n] = t.perem(i).Value;
    } else if (r.fileMode != 0 && r.fileMode != 1) {
        return;
    }
    QString line = formatDateTime(u"hh:mm:ss", Clock::instance().now()) + QStringLiteral("  ");
    for (int i = 1; i <= t.PeremCount(); ++i)
        if (list.contains(t.perem(i).Perem)) line += t.perem(i).Value + QStringLiteral("  ");
    for (const DrawnElement& e : scheme.elements)
        if (e.used && list.contains(e.name)) line += QString::number(e.state) + QStringLiteral("  ");
    QString path = r.fileName;
    path.replace(u'\\', u'/');
    if (QDir::isRelativePath(path)) path = files_.programFolder() + u'/' + path;
    files_.appendLine(path, line);
}

} // namespace kordan
