/*
 * Turns the navigation grid's rows, typed in or imported from a semicolon-separated file, into the
 * dispatcher table and answers lookups in it. navigationRowsFromCsv places rows by line position,
 * navigationFromRows keeps the complete ones in order, and resolveDispatcherName and
 * dispatcherNames read the resulting table.
 */
#include "model/navigation.h"

#include "common/textfile.h"

namespace kordan {
namespace {

// Every ";" ends a field; what follows the last one is a field only when it
// is not empty.
QStringList splitFields(const QString& line) {
    // "a;b;" gives two fields, "a;;" gives "a" and an empty field, and "a;b;c" gives three; the
    // caller ignores fields past the second.
    QStringList fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u';') {
            fields << line.mid(start, i - start);
            start = i + 1;
        }
    }
    if (start < line.size()) fields << line.mid(start);
    return fields;
}

} // namespace

std::vector<NavigationRow> navigationRowsFromCsv(const QStringList& lines) {
    std::vector<NavigationRow> rows(size_t(lines.size()));
    for (qsizetype r = 1; r < lines.size(); ++r) {
        const QString& line = lines[r];
        if (line.isEmpty() || line[0] == u';' || line[0] == u' ') continue;
        const QStringList fields = splitFields(line);
        if (fields.size() < 2 || fields[0].isEmpty()) continue;
        rows[size_t(r - 1)] = {fields[0], fields[1]};
    }
    return rows;
}

std::optional<std::vector<NavigationRow>> readNavigationCsv(const QString& path, QString* error) {
    QString why;
    const auto lines = readTextLines(path, &why);
    if (!lines) {
        if (error) *error = QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(": ") + why;
        return std::nullopt;
    }
    return navigationRowsFromCsv(*lines);
}

std::vector<TNames_Goto> navigationFromRows(const std::vector<NavigationRow>& rows) {
    std::vector<TNames_Goto> table;
    for (const NavigationRow& r : rows)
        if (!r.entered.isEmpty() && !r.scheme.isEmpty()) table.push_back({r.entered, r.scheme});
    return table;
}

const TNames_Goto* resolveDispatcherName(const std::vector<TNames_Goto>& table, const QString& text) {
    // Scanning from the end makes the last duplicate win; the pointer points into the table, so it
    // must not be kept across changes to it.
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->EnteredName == text) return &*it;
    return nullptr;
}

QStringList dispatcherNames(const std::vector<TNames_Goto>& table) {
    QStringList out;
    out.reserve(qsizetype(table.size()));
    for (const TNames_Goto& g : table)
        out << g.EnteredName;
    return out;
}

} // namespace kordan
