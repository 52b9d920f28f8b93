/*
 * Turns the lines of a semicolon-separated file into table rows. The header line is skipped and
 * every later line yields exactly one row. Blank or commented lines give an empty row; other lines
 * are trimmed and cut or padded to the table's field count.
 */
#include "slaves/slavemapcsv.h"

namespace kordan {

std::vector<SlaveCsvRow> parseSlaveMapCsv(const QStringList& lines, SlaveTable table) {
    std::vector<SlaveCsvRow> rows;
    const int fields = table == SlaveTable::DiscreteInputs ? 5 : 2;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString& line = lines[n];
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u' ')) {
            rows.emplace_back();
            continue;
        }
        QStringList cells = line.split(u';');
        for (QString& c : cells)
            c = c.trimmed();
        // Padding guarantees that cells[3] exists for discrete inputs, e.g. "5;6" becomes "5",
        // "6", "", "", "" before the type check turns the empty type into "1".
        while (cells.size() < fields)
            cells << QString();
        cells = cells.mid(0, fields);
        if (table == SlaveTable::DiscreteInputs) {
            const QString& type = cells[3];
            if (type != u"1" && type != u"2" && type != u"3") cells[3] = QStringLiteral("1");
        }
        rows.push_back(cells);
    }
    return rows;
}

} // namespace kordan
