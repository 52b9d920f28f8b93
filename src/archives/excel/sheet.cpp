/*
 * Collects a worksheet's cell values and formatted ranges, then streams them into an .xlsx file
 * through libxlsxwriter. The setters only append, so the same position may hold several values
 * until orderedCells sorts them and keeps the last. writeXlsx merges, row by row, the columns that
 * hold values with the columns that a formatted range covers, and writes each such cell once in
 * row-major order. Each distinct combination of formats is built once and shared. The workbook is
 * written to a hidden ".part" file in the target's folder and renamed over the target.
 */
#include "archives/excel/sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace kordan {

namespace {

// `cut` counts every text that was shortened.
QString cutText(const QString& text, int* cut) {
    if (text.size() <= SheetLimits::kTextLength) return text;
    ++*cut;
    qsizetype n = SheetLimits::kTextLength;
    // A high surrogate at the last position would be cut off from its pair, so that text keeps
    // kTextLength - 1 units.
    if (text.at(n - 1).isHighSurrogate()) --n; // never half a character
    return text.left(n);
}

} // namespace

void Sheet::setText(int row, int column, const QString& text) {
    cells_.push_back(SheetCell{row, column, false, 0, cutText(text, &cutTexts_)});
}

void Sheet::setNumber(int row, int column, double value) {
    cells_.push_back(SheetCell{row, column, true, value, {}});
}

std::vector<SheetCell> Sheet::orderedCells() const {
    std::vector<SheetCell> out(cells_);
    // The sort is stable, so cells at one position stay in the order they were set, and the loop
    // below keeps the later value: "a" then 5 at (2,3) leaves the number 5.
    std::stable_sort(out.begin(), out.end(), [](const SheetCell& a, const SheetCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // Of equal positions the last set stays.
    std::vector<SheetCell> unique;
    unique.reserve(out.size());
    for (SheetCell& c : out) {
        if (!unique.empty() && unique.back().row == c.row && unique.back().column == c.column)
            unique.back() = std::move(c);
        else
            unique.push_back(std::move(c));
    }
    return unique;
}

// The letters count from 1, not from 0: 28 gives (27 % 26 = 1) 'B', then n = 27 / 26 = 1 gives
// 'A', so "AB". A column of 0 or less gives an empty string.
QString columnLetters(int column) {
    QString s;
    for (int n = column; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

namespace {

// The formats a cell may need: text format, thin borders, medium borders.
class Formats {
public:
    Formats(lxw_workbook* wb, const Sheet& s) : wb_(wb), s_(s) {}
    lxw_format* at(int row, int column) {
        const auto in = [&](const std::vector<SheetRange>& rs) {
            return std::any_of(rs.begin(), rs.end(),
                               [&](const SheetRange& r) { return r.contains(row, column); });
        };
        // Bit 1 means text format, 2 thin borders and 4 medium borders. Medium excludes thin, so
        // made_ caches at most four formats, each made on first use.
        int key = 0;
        if (in(s_.textFormatRanges())) key |= 1;
        if (in(s_.borderRanges(Sheet::Border::Medium)))
            key |= 4; // the heavier line is the one seen
        else if (in(s_.borderRanges(Sheet::Border::Thin)))
            key |= 2;
        // Cells outside every range get no format object at all.
        if (key == 0) return nullptr;
        if (!made_[key]) {
            lxw_format* f = workbook_add_format(wb_);
            if (key & 1) format_set_num_format(f, "@");
            if (key & 2) format_set_border(f, LXW_BORDER_THIN);
            if (key & 4) format_set_border(f, LXW_BORDER_MEDIUM);
            made_[key] = f;
        }
        return made_[key];
    }
    // When false, the writer skips the range scan of each row.
    bool any() const {
        return !s_.textFormatRanges().empty() || !s_.borderRanges(Sheet::Border::Thin).empty() ||
               !s_.borderRanges(Sheet::Border::Medium).empty();
    }

private:
    lxw_workbook* wb_;
    const Sheet& s_;
    lxw_format* made_[8] = {};
};

} // namespace

bool writeXlsx(const Sheet& sheet, const QString& path, QString* error) {
    const QFileInfo target(path);
    // The temporary file sits in the target's folder so that the rename stays on the same file
    // system.
    const QString temp =
        target.absoluteDir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".part"));
    QFile::remove(temp);
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook_options options{};
    // Rows go out in order, so the sheet never has to be held twice in memory.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(tempName.constData(), &options);
    if (!wb) {
        if (error) *error = QStringLiteral("cannot create a workbook");
        return false;
    }
    QByteArray name = sheet.name.toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
    // Retries without a name, so a sheet is always added.
    if (!ws) ws = workbook_add_worksheet(wb, nullptr); // a name the format refuses: the default one
    Formats formats(wb, sheet);
    const std::vector<SheetCell> cells = sheet.orderedCells();

    // Rows to visit: every row with a value, and every row a formatted range covers.
    std::vector<int> rows;
    rows.reserve(cells.size() / 4 + 8);
    // The cells are already in row order, so comparing with the last row pushed is enough.
    for (const SheetCell& c : cells)
        if (rows.empty() || rows.back() != c.row) rows.push_back(c.row);
    std::vector<SheetRange> ranges = sheet.textFormatRanges();
    for (auto b : {Sheet::Border::Thin, Sheet::Border::Medium})
        ranges.insert(ranges.end(), sheet.borderRanges(b).begin(), sheet.borderRanges(b).end());
    // Range rows are clamped to 1..kRows, and every covered row is visited even when it holds no
    // value.
    for (const SheetRange& r : ranges)
        for (int row = std::max(1, r.row1); row <= std::min(r.row2, SheetLimits::kRows); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    lxw_error err = LXW_NO_ERROR;
    size_t ci = 0;
    std::vector<int> columns;
    for (int row : rows) {
        // Skips any cells left over from the previous row.
        while (ci < cells.size() && cells[ci].row < row)
            ++ci;
        const size_t first = ci;
        columns.clear();
        // Columns come from both sources. A formatted column with no value is written blank so
        // that it still carries its format.
        if (formats.any())
            for (const SheetRange& r : ranges)
                if (row >= r.row1 && row <= r.row2)
                    for (int c = std::max(1, r.column1); c <= std::min(r.column2, SheetLimits::kColumns); ++c)
                        columns.push_back(c);
        for (size_t k = first; k < cells.size() && cells[k].row == row; ++k)
            columns.push_back(cells[k].column);
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        size_t k = first;
        for (int c : columns) {
            while (k < cells.size() && cells[k].row == row && cells[k].column < c)
                ++k;
            lxw_format* f = formats.any() ? formats.at(row, c) : nullptr;
            const lxw_row_t r0 = lxw_row_t(row - 1);
            const lxw_col_t c0 = lxw_col_t(c - 1);
            lxw_error e = LXW_NO_ERROR;
            if (k < cells.size() && cells[k].row == row && cells[k].column == c) {
                const SheetCell& cell = cells[k];
                if (cell.isNumber) {
                    e = worksheet_write_number(ws, r0, c0, cell.number, f);
                } else if (cell.text.isEmpty()) {
                    e = worksheet_write_blank(ws, r0, c0, f);
                } else {
                    const QByteArray utf8 = cell.text.toUtf8();
                    e = worksheet_write_string(ws, r0, c0, utf8.constData(), f);
                }
            } else {
                e = worksheet_write_blank(ws, r0, c0, f);
            }
            // Only the first error is kept, and the loop goes on so that workbook_close below
            // still releases the workbook.
            if (e != LXW_NO_ERROR && err == LXW_NO_ERROR) err = e;
        }
        ci = k;
    }
    const lxw_error closed = workbook_close(wb);
    // An error from closing counts only when no write failed.
    if (err == LXW_NO_ERROR) err = closed;
    if (err != LXW_NO_ERROR) {
        // On failure only the temporary file goes, and the old workbook is left untouched.
        QFile::remove(temp);
        if (error) *error = QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    // rename(2) replaces the old workbook in one step: a reader sees the old or the new one.
    if (::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        if (error) *error = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace kordan
