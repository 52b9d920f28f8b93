#pragma once
// Reading back the first sheet of a workbook: .xlsx/.xltx through a small
// reader of our own (zip entries and their XML), .xls/.xlt through libfreexl.
// Templates use it to start a new workbook with their texts and numbers;
// formatting is not carried over. The reader also tells each cell's type and
// style, which is what the checks of written workbooks look at.
#include <QString>
#include <map>
#include <optional>
#include <utility>

namespace kordan {

struct ReadCell {
    enum class Type { Number, SharedText, InlineText, FormulaText, Boolean };
    Type type = Type::Number;
    QString text;         // the text, or the number as written in the file
    double number = 0;    // numbers and booleans
    QString numberFormat; // "General" unless a format is set: "@" for text
    int borderLeft = 0, borderRight = 0, borderTop = 0, borderBottom = 0; // 0 none, 1 thin, 2 medium, ...
    bool isNumber() const { return type == Type::Number; }
};

struct ReadWorkbook {
    QString sheetName;
    std::map<std::pair<int, int>, ReadCell> cells; // (row, column), 1-based
    const ReadCell* at(int row, int column) const {
        const auto it = cells.find({row, column});
        return it == cells.end() ? nullptr : &it->second;
    }
};

struct ReadLimits {
    qint64 maxEntryBytes = 64 << 20; // an unzipped part larger than this is refused
    int maxCells = 1000000;
};

// The first sheet, or nullopt and the reason (missing, damaged, too large).
std::optional<ReadWorkbook> readXlsx(const QString& path, QString* error, const ReadLimits& limits = {});
std::optional<ReadWorkbook> readXls(const QString& path, QString* error, const ReadLimits& limits = {});
// Either, by what the file holds (a zip or an OLE compound document).
std::optional<ReadWorkbook> readWorkbook(const QString& path, QString* error, const ReadLimits& limits = {});

// "B12" -> (12, 2); (0, 0) when it is no cell reference.
std::pair<int, int> parseCellReference(QStringView ref);

} // namespace kordan
