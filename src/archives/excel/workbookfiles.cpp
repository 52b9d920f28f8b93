/*
 * Names recording workbooks and handles their side files, whose text format is a marker line, a
 * line with the recording date and the count of variable columns, a heading line, and then one
 * comma-text row per recorded moment. sheetFromSideFile lays such a file out as the recording
 * sheet, and rebuildFromSideFile writes that sheet to the workbook.
 */
#include "archives/excel/workbookfiles.h"

#include "common/commatext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kordan {

namespace {
const QByteArray kMarker = QByteArrayLiteral("KORDAN-EXCEL-ROWS 1");
} // namespace

QString workbookNamePart(const QString& name) {
    QString s = name.trimmed();
    for (QChar& c : s)
        if (c.unicode() < 32 || c == u'\x7f' || QStringView(u"<>:\"/\\|?*").contains(c)) c = u'_';
    if (s.isEmpty()) s = QStringLiteral("Книга");
    // A name made only of dots would point at a folder; a long one would pass the name limit.
    if (s.front() == u'.') s.front() = u'_';
    return s.left(100);
}

QString newWorkbookPath(const QString& folder, const QString& name, const QDateTime& when) {
    const QDir dir(folder);
    const QString base = workbookNamePart(name) + u' ' + when.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    // The counter has no upper bound. It tries "base.xlsx", then "base (2).xlsx", "base (3).xlsx",
    // and so on, and skips a name whose side file already exists as well.
    for (int n = 1;; ++n) {
        const QString file =
            (n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n)) + QStringLiteral(".xlsx");
        const QString path = dir.filePath(file);
        if (!QFileInfo::exists(path) && !QFileInfo::exists(sideFileOf(path))) return path;
    }
}

QByteArray sideFileHeader(const QString& dateText, int variableColumns, const QStringList& heading) {
    return kMarker + '\n' + toCommaText({dateText, QString::number(variableColumns)}).toUtf8() + '\n' +
           toCommaText(heading).toUtf8() + '\n';
}

QByteArray sideFileRow(const QString& time, const QStringList& values) {
    QStringList all;
    all.reserve(values.size() + 1);
    all << time;
    all << values;
    QByteArray line = toCommaText(all).toUtf8();
    // The replacement comes after comma encoding, so a line break inside a value reads back as a
    // space.
    line.replace('\n', ' '); // a value never splits a row
    line.replace('\r', ' ');
    return line + '\n';
}

bool sheetFromSideFile(const QByteArray& bytes, Sheet& sheet, int* rowCount) {
    QList<QByteArray> lines = bytes.split('\n');
    // The part after the last line end is a row a crash cut short.
    lines.removeLast();
    if (lines.size() < 3 || lines[0] != kMarker) return false;
    const QStringList head = fromCommaText(QString::fromUtf8(lines[1]));
    const QStringList heading = fromCommaText(QString::fromUtf8(lines[2]));
    // A missing or non-numeric count gives 0, and then every value is written as a number.
    const int variableColumns = head.value(1).toInt();
    sheet.reserve(size_t(lines.size()) * size_t(heading.size() + 1) + 8);
    sheet.setText(1, 2, QStringLiteral("Запись процесса программой KORDAN"));
    sheet.setText(2, 2, QStringLiteral("Переменные:"));
    sheet.setText(2, 4, QStringLiteral("Дата записи:"));
    sheet.setText(2, 6, head.value(0));
    sheet.setText(2, 1, QStringLiteral("Время:"));
    for (int k = 0; k < heading.size() && k + 2 <= SheetLimits::kColumns; ++k)
        sheet.setText(3, k + 2, heading[k]);
    // Data rows start at row 4. With two recorded lines they fill rows 4 and 5, and rowCount is 2.
    int row = 3;
    for (qsizetype i = 3; i < lines.size() && row < SheetLimits::kRows; ++i) {
        const QStringList f = fromCommaText(QString::fromUtf8(lines[i]));
        if (f.isEmpty()) continue;
        ++row;
        sheet.setText(row, 1, f[0]);
        for (int k = 1; k < f.size() && k + 1 <= SheetLimits::kColumns; ++k) {
            if (k <= variableColumns)
                sheet.setText(row, k + 1, f[k]);
            else
                sheet.setNumber(row, k + 1, f[k].toDouble());
        }
    }
    if (rowCount) *rowCount = row - 3;
    return true;
}

bool rebuildFromSideFile(const QString& sideFile, qint64 bytes, const QString& workbook, bool removeSide,
                         QString* error) {
    QFile f(sideFile);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    // A non-negative `bytes` reads only that many bytes, so rows appended after that length are
    // left out. A row cut at that point is dropped by sheetFromSideFile.
    const QByteArray data = bytes < 0 ? f.readAll() : f.read(bytes);
    f.close();
    Sheet sheet;
    if (!sheetFromSideFile(data, sheet)) {
        if (error) *error = QStringLiteral("not a recording side file");
        return false;
    }
    if (!writeXlsx(sheet, workbook, error)) return false;
    // The side file goes only after the workbook was written, so a failure keeps it for a later
    // rebuild.
    if (removeSide) QFile::remove(sideFile);
    return true;
}

} // namespace kordan
