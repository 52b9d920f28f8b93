#pragma once
// What the report list and the Excel recording dialog change: the project's
// reports and a scheme's recording settings. The dialogs only show them.
#include "model/config/report.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kordan {

class Scheme;
class Engine;

// An empty name becomes "otchet" followed by the number of reports there are.
void nameReport(T_reports& r, int reportCount);
// Appends the report; false (and nothing added) when the table is full.
bool addReport(std::vector<T_reports>& reports, T_reports r);
// Stores the report in place of entry `index` (0-based).
void storeReport(std::vector<T_reports>& reports, int index, T_reports r);
// The last report takes the place of entry `index`, and the table shrinks by one.
void deleteReport(std::vector<T_reports>& reports, int index);

// The recording dialog confirmed: mode 1 "Заданный промежуток", 2 "При
// изменении значения переменной", 0 neither checked.
struct ExcelRecordingChoice {
    QStringList checked;
    int mode = 0;
    QString interval;
};
// Applies the choice to the scheme (its workbook starts again at the next
// tick). An interval that is no integer above 0 is refused: false and the
// message, the interval left as it was.
bool applyExcelRecording(Engine& ws, Scheme& scheme, const ExcelRecordingChoice& choice, QString* error);

} // namespace kordan
