#pragma once
// Navigation table: dispatcher names typed by the operator -> scheme names.
// The rules of its edit grid, its CSV import and the name resolution live
// here, without widgets; the dialogs only show them.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kordan {

struct TNames_Goto {
    QString EnteredName; // "Вводимый параметр"
    QString SchemeName;  // "Название схемы"
};

// One data row of the edit grid (columns 1 and 2).
struct NavigationRow {
    QString entered;
    QString scheme;
    bool operator==(const NavigationRow&) const = default;
};

// The grid rows a CSV file gives: one row per line of the file (row r for
// line r, so the header line 0 leaves no row and the last row stays empty).
// Empty lines and lines beginning with ";" or a blank leave their row empty;
// so do lines of fewer than two fields or with an empty first field.
std::vector<NavigationRow> navigationRowsFromCsv(const QStringList& lines);
// The same from a file; nullopt and the file's name with the reason when it
// cannot be read (the grid must then stay as it was).
std::optional<std::vector<NavigationRow>> readNavigationCsv(const QString& path, QString* error = nullptr);

// The table the grid confirms: rows in order, only those with both cells filled.
std::vector<TNames_Goto> navigationFromRows(const std::vector<NavigationRow>& rows);

// The entry for a typed dispatcher name: exact comparison, the last match
// wins; nullptr when none matches.
const TNames_Goto* resolveDispatcherName(const std::vector<TNames_Goto>& table, const QString& text);

// The entered names in table order, duplicates included (the go-to list).
QStringList dispatcherNames(const std::vector<TNames_Goto>& table);

} // namespace kordan
