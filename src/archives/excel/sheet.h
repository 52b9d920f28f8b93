#pragma once
// One worksheet as the spreadsheet users fill it: values set cell by cell
// (rows and columns counted from 1), ranges given the text number format "@"
// or thin and medium borders. It is written out as an .xlsx workbook of one
// sheet; nothing is kept open, so a workbook is a file like any other.
#include <QString>
#include <cstdint>
#include <vector>

namespace kordan {

struct SheetLimits {
    static constexpr int kRows = 1048576;
    static constexpr int kColumns = 16384;
    static constexpr int kTextLength = 32767;
};

struct SheetCell {
    int row = 0, column = 0; // 1-based
    bool isNumber = false;
    double number = 0;
    QString text;
};

struct SheetRange {
    int row1 = 0, column1 = 0, row2 = 0, column2 = 0; // 1-based, inclusive
    bool contains(int r, int c) const { return r >= row1 && r <= row2 && c >= column1 && c <= column2; }
};

class Sheet {
public:
    enum class Border { Thin, Medium };

    QString name = QStringLiteral("Лист1");

    static bool inside(int row, int column) {
        return row >= 1 && row <= SheetLimits::kRows && column >= 1 && column <= SheetLimits::kColumns;
    }
    // The setters take cells inside the sheet only (callers check first); a
    // later value of the same cell replaces the earlier one. A text longer
    // than a cell holds is cut, and counted in cutTexts().
    void setText(int row, int column, const QString& text);
    void setNumber(int row, int column, double value);
    void setTextFormat(const SheetRange& r) { textFormat_.push_back(r); }
    void setBorders(const SheetRange& r, Border b) { (b == Border::Thin ? thin_ : medium_).push_back(r); }

    const std::vector<SheetCell>& cells() const { return cells_; }
    // The cells in row order, each position once (the last value set wins).
    std::vector<SheetCell> orderedCells() const;
    const std::vector<SheetRange>& textFormatRanges() const { return textFormat_; }
    const std::vector<SheetRange>& borderRanges(Border b) const {
        return b == Border::Thin ? thin_ : medium_;
    }
    int cutTexts() const { return cutTexts_; }
    void reserve(size_t cells) { cells_.reserve(cells); }

private:
    std::vector<SheetCell> cells_;
    std::vector<SheetRange> textFormat_, thin_, medium_;
    int cutTexts_ = 0;
};

// Writes the sheet as an .xlsx workbook beside `path` and renames it into
// place, replacing what was there; a failed write leaves the old file and
// returns false with the reason.
bool writeXlsx(const Sheet& sheet, const QString& path, QString* error);

// "A".."Z", "AA".. for columns 1, 2, ...
QString columnLetters(int column);

} // namespace kordan
