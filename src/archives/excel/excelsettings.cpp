/*
 * Keeps the project's report table and a scheme's Excel recording settings in line with what the
 * dialogs confirm. The report helpers give an unnamed report a generated name and keep the table
 * within T_reports::kMaxReports. applyExcelRecording restarts the scheme's recording, stores the
 * chosen variables and mode, and sets the DataToEXCEL timer.
 */
#include "archives/excel/excelsettings.h"

#include "common/numbers.h"
#include "engine/engine.h"
#include "model/schemes/scheme.h"

namespace kordan {

void nameReport(T_reports& r, int reportCount) {
    if (r.Name.isEmpty()) r.Name = QStringLiteral("otchet") + QString::number(reportCount);
}

// The name is made before the push, so with three reports already present the new fourth one
// becomes "otchet3".
bool addReport(std::vector<T_reports>& reports, T_reports r) {
    if (int(reports.size()) >= T_reports::kMaxReports) return false;
    nameReport(r, int(reports.size()));
    reports.push_back(std::move(r));
    return true;
}

// The generated name counts every report in the table, not `index`.
void storeReport(std::vector<T_reports>& reports, int index, T_reports r) {
    if (index < 0 || index >= int(reports.size())) return;
    nameReport(r, int(reports.size()));
    reports[size_t(index)] = std::move(r);
}

// The order is not kept: deleting entry 1 of [a, b, c, d] leaves [a, d, c].
void deleteReport(std::vector<T_reports>& reports, int index) {
    if (index < 0 || index >= int(reports.size())) return;
    reports[size_t(index)] = std::move(reports.back());
    reports.pop_back();
}

bool applyExcelRecording(Engine& ws, Scheme& scheme, const ExcelRecordingChoice& choice,
                         QString* error) {
    if (ExcelService* x = ws.services().excel) x->restartRecording(&scheme);
    RecordingSettings& rec = scheme.recording;
    rec.excelVariables = choice.checked;
    // Mode 0 keeps the scheme's earlier mode.
    if (choice.mode == 1 || choice.mode == 2) rec.excelMode = choice.mode;
    scheme.modified = true;
    // Recording on change ignores the typed interval: the timer polls every 1000 ms and the
    // scheme's refresh interval is stored.
    if (rec.excelMode == 2) {
        ws.project().ExcelInterval = 1000;
        ws.DataToEXCEL.setInterval(1000);
        rec.excelInterval = scheme.refreshInterval;
        return true;
    }
    // A timer of 0 ms or less would spin: refused like a text that is no number.
    const auto ms = parseInt(choice.interval.trimmed());
    if (!ms || *ms <= 0) {
        if (error) *error = QStringLiteral("'%1' - неверное значение интервала").arg(choice.interval);
        return false;
    }
    rec.excelInterval = *ms;
    ws.project().ExcelInterval = *ms;
    ws.DataToEXCEL.setInterval(*ms);
    return true;
}

} // namespace kordan
