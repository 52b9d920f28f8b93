#pragma once
// Where workbooks go and what they are called, and the side file of a
// recording: every recorded row is appended to it at once, and the workbook
// is made again from it whenever it is rewritten (a finished .xlsx cannot
// grow in place). A side file still there at start belongs to a recording
// that never finished; it becomes its workbook then.
#include "archives/excel/sheet.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kordan {

// A name as part of a file name: path separators, the characters Windows
// forbids and control characters become "_"; an empty name becomes "Книга".
QString workbookNamePart(const QString& name);

// A path in folder for a new workbook named after `name` and the time,
// never that of an existing workbook or side file.
QString newWorkbookPath(const QString& folder, const QString& name, const QDateTime& when);

// The side file of a workbook: its path with ".rows" appended.
inline QString sideFileOf(const QString& workbook) {
    return workbook + QStringLiteral(".rows");
}

// The side file's lines (UTF-8, LF): a marker, then the date text and the
// number of variable columns, the heading names, and one line per row (the
// time, then the values), each a comma text.
QByteArray sideFileHeader(const QString& dateText, int variableColumns, const QStringList& heading);
QByteArray sideFileRow(const QString& time, const QStringList& values);

// The recording workbook made from a side file's bytes (a last line cut
// short by a crash is left out). False when the bytes are no side file.
bool sheetFromSideFile(const QByteArray& bytes, Sheet& sheet, int* rows = nullptr);

// Rewrites the workbook of a side file (atomically); with removeSide the side
// file goes once the workbook is in place.
bool rebuildFromSideFile(const QString& sideFile, qint64 bytes, const QString& workbook, bool removeSide,
                         QString* error);

} // namespace kordan
