#pragma once
// Import of slave map rows from a CSV file (fields separated by ";"). The
// first line is a header; lines that are empty or start with ";" or a blank
// are skipped. Line n of the file (counting the header as line 0) fills row
// n - 1 of the table, so a skipped line leaves its row empty.
//   coils and registers: address; variable
//   discrete inputs:     address; command address; variable; information
//                        type "1", "2" or "3" (optional); inverse variable (optional)
#include <QString>
#include <QStringList>
#include <vector>

namespace kordan {

enum class SlaveTable { Coils, DiscreteInputs, Registers };

// The cells of one imported row, in the order of the fields above; an empty
// list for a skipped line.
using SlaveCsvRow = QStringList;

std::vector<SlaveCsvRow> parseSlaveMapCsv(const QStringList& lines, SlaveTable table);

} // namespace kordan
