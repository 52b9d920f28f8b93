#pragma once
// A report: a named grid of cells naming variables (or "time", "date",
// "datetime") that "Report_To_Excel" fills into a workbook made from a template.
#include <QString>
#include <array>
#include <cstdint>

namespace kordan {

struct T_reports {
    static constexpr int kMaxCells = 40; // columns and rows
    static constexpr int kMaxReports = 100;
    QString Name;
    QString Reserved; // stored, otherwise unused
    // [column 0..40][row 0..40]; columns and rows 1..40 are in use.
    std::array<std::array<QString, kMaxCells + 1>, kMaxCells + 1> Cells;
    int32_t ColCount = 1;
    int32_t RowCount = 1;
    QString Template; // workbook template file
};

} // namespace kordan
