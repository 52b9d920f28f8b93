/*
 * Reads the first sheet of a workbook into a ReadWorkbook. readWorkbook looks at the file's first
 * bytes and hands it to readXlsx or readXls. readXlsx finds the first sheet's name and
 * relationship id in workbook.xml, resolves that id to a part path through workbook.xml.rels, and
 * loads the shared strings and the styles. Only then does it stream the sheet's cells, because
 * cells refer to both by index. Every unzipped part is capped at ReadLimits.maxEntryBytes and the
 * stored cells at maxCells. On any failure the result is nullopt, with the reason in *error when
 * error is given.
 */
#include "archives/excel/workbookreader.h"

#include "archives/excel/sheet.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <freexl.h>
#include <vector>
#include <zip.h>

namespace kordan {

// Accepts only uppercase letters followed by digits, with nothing after them. "B12" gives (12, 2)
// and "AA1" gives column 1*26+1 = 27. "b12", "$B$12", "B", "12" and "B0" all give (0, 0). The loop
// bounds stop adding digits once a limit is passed, so the qint64 sums cannot overflow before the
// range test rejects them.
std::pair<int, int> parseCellReference(QStringView ref) {
    qint64 column = 0, row = 0;
    int i = 0;
    while (i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z' && column <= 16384)
        column = column * 26 + (ref[i++].unicode() - u'A' + 1);
    const int letters = i;
    while (i < ref.size() && ref[i].isDigit() && row <= 1048576)
        row = row * 10 + ref[i++].digitValue();
    if (letters == 0 || i == letters || i != ref.size() || column > 16384 || row > 1048576 || row < 1)
        return {0, 0};
    return {int(row), int(column)};
}

namespace {

// Owns a libzip archive opened read-only and discards it on destruction without writing anything
// back. error holds the reason for the last failure. has() and read() use z_ without checking it,
// so readXlsx checks ok() before calling them.
class Zip {
public:
    explicit Zip(const QString& path) {
        int err = 0;
        // When the open fails, err receives libzip's error code, which is turned into text below.
        z_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!z_) {
            zip_error_t e;
            zip_error_init_with_code(&e, err);
            error = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
        }
    }
    ~Zip() {
        if (z_) zip_discard(z_);
    }
    bool ok() const { return z_ != nullptr; }
    bool has(const char* name) const { return zip_name_locate(z_, name, 0) >= 0; }
    // The unzipped entry, or nullopt (and error) when missing, damaged or too large.
    std::optional<QByteArray> read(const QString& name, qint64 cap) {
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        // A failed stat means the entry name is not in the archive.
        if (zip_stat(z_, n.constData(), 0, &st) != 0) {
            error = QStringLiteral("no part ") + name;
            return std::nullopt;
        }
        // The size from the directory is checked first, so an oversized part is refused before
        // anything is decompressed. The test applies only when libzip marks that size as valid.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > quint64(cap)) {
            error = QStringLiteral("part %1 too large (%2 bytes)").arg(name).arg(st.size);
            return std::nullopt;
        }
        zip_file_t* f = zip_fopen(z_, n.constData(), 0);
        if (!f) {
            error = QStringLiteral("cannot open part ") + name;
            return std::nullopt;
        }
        QByteArray out;
        char buf[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(f, buf, sizeof buf);
            if (got < 0) {
                error = QStringLiteral("damaged part ") + name;
                zip_fclose(f);
                return std::nullopt;
            }
            if (got == 0) break;
            // The stated size is the writer's word; the bytes decide.
            if (out.size() + got > cap) {
                error = QStringLiteral("part %1 too large").arg(name);
                zip_fclose(f);
                return std::nullopt;
            }
            out.append(buf, qsizetype(got));
        }
        zip_fclose(f);
        return out;
    }
    QString error;

private:
    zip_t* z_ = nullptr;
};

// Compares local names only and ignores namespace prefixes, so "id" also finds r:id. The first
// match wins. An absent attribute gives an empty string, which toInt turns into 0.
QString attribute(const QXmlStreamReader& x, QStringView localName) {
    for (const QXmlStreamAttribute& a : x.attributes())
        if (a.name() == localName) return a.value().toString();
    return {};
}

// Any other named style, such as dashed or double, gives 9, so callers can treat every nonzero
// value as some border.
int borderStyle(QStringView s) {
    if (s.isEmpty() || s == u"none") return 0;
    if (s == u"thin") return 1;
    if (s == u"medium") return 2;
    return 9;
}

struct Style {
    QString numberFormat = QStringLiteral("General");
    int left = 0, right = 0, top = 0, bottom = 0;
};

// Makes one pass over styles.xml. Each numFmt adds its code to a table seeded with the built-in
// ids 0 and 49. Each border element pushes one B, and its side children fill it in. Each xf inside
// cellXfs becomes a Style in document order, so its position matches a cell's s attribute. Formats
// and borders are looked up as they stand when the xf is read, so only those appearing earlier in
// the part count. A built-in id such as 14 that is not in the table maps to "General".
std::vector<Style> readStyles(const QByteArray& xml) {
    QHash<int, QString> formats{{0, QStringLiteral("General")}, {49, QStringLiteral("@")}};
    struct B {
        int left = 0, right = 0, top = 0, bottom = 0;
    };
    std::vector<B> borders;
    std::vector<Style> styles;
    QXmlStreamReader x(xml);
    bool inXfs = false, inBorder = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QStringView n = x.name();
            if (n == u"numFmt") {
                formats.insert(attribute(x, u"numFmtId").toInt(), attribute(x, u"formatCode"));
            } else if (n == u"border") {
                borders.emplace_back();
                inBorder = true;
            } else if (inBorder && (n == u"left" || n == u"right" || n == u"top" || n == u"bottom")) {
                const int s = borderStyle(attribute(x, u"style"));
                B& b = borders.back();
                (n == u"left" ? b.left : n == u"right" ? b.right : n == u"top" ? b.top : b.bottom) = s;
            } else if (n == u"cellXfs") {
                // xf elements outside cellXfs, for example in cellStyleXfs, never set inXfs, so
                // they add no Style and do not shift the indices.
                inXfs = true;
            } else if (inXfs && n == u"xf") {
                Style s;
                s.numberFormat = formats.value(attribute(x, u"numFmtId").toInt(), QStringLiteral("General"));
                const int b = attribute(x, u"borderId").toInt();
                if (b >= 0 && b < int(borders.size())) {
                    s.left = borders[size_t(b)].left;
                    s.right = borders[size_t(b)].right;
                    s.top = borders[size_t(b)].top;
                    s.bottom = borders[size_t(b)].bottom;
                }
                styles.push_back(s);
            }
        } else if (x.isEndElement()) {
            if (x.name() == u"cellXfs") inXfs = false;
            if (x.name() == u"border") inBorder = false;
        }
    }
    return styles;
}

// Each si element adds exactly one entry, in order, even an empty one, because cells refer to
// these strings by position. The text of every t element in the si is joined, whether plain or in
// rich runs. Phonetic rPh runs are skipped through a nesting counter.
QStringList readSharedStrings(const QByteArray& xml) {
    QStringList out;
    QXmlStreamReader x(xml);
    QString current;
    bool inSi = false;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == u"si") {
                inSi = true;
                current.clear();
            } else if (x.name() == u"rPh") {
                ++phonetic;
            } else if (inSi && !phonetic && x.name() == u"t") {
                // readElementText consumes the element up to its end tag, so no end element for t
                // is seen afterwards.
                current += x.readElementText();
            }
        } else if (x.isEndElement()) {
            if (x.name() == u"si") {
                out << current;
                inSi = false;
            } else if (x.name() == u"rPh") {
                --phonetic;
            }
        }
    }
    return out;
}

} // namespace

std::optional<ReadWorkbook> readXlsx(const QString& path, QString* error, const ReadLimits& limits) {
    auto fail = [&](const QString& why) -> std::optional<ReadWorkbook> {
        if (error) *error = why;
        return std::nullopt;
    };
    Zip zip(path);
    if (!zip.ok()) return fail(zip.error);
    // workbook.xml is required, while the relationships part is optional.
    const auto workbook = zip.read(QStringLiteral("xl/workbook.xml"), limits.maxEntryBytes);
    if (!workbook) return fail(zip.error);
    ReadWorkbook out;
    QString relId;
    {
        QXmlStreamReader x(*workbook);
        // Stops at the first sheet element, which is the first sheet in the workbook's order.
        while (!x.atEnd() && relId.isEmpty()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"sheet") {
                out.sheetName = attribute(x, u"name");
                relId = attribute(x, u"id");
            }
        }
        // A parse error counts only if it came before any sheet was found.
        if (x.hasError() && relId.isEmpty())
            return fail(QStringLiteral("damaged workbook part: ") + x.errorString());
    }
    // This default is used when the relationships part is unreadable or has no entry for relId.
    QString sheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
    if (const auto rels = zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), limits.maxEntryBytes)) {
        QXmlStreamReader x(*rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"Relationship" && attribute(x, u"Id") == relId) {
                const QString target = attribute(x, u"Target");
                // An absolute target such as "/xl/worksheets/sheet1.xml" loses its slash. A
                // relative one such as "worksheets/sheet1.xml" is taken from the xl folder and
                // becomes "xl/worksheets/sheet1.xml".
                sheetPath = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                break;
            }
        }
    }
    QStringList shared;
    // Shared strings and styles may be absent, but a part that exists and cannot be read fails the
    // whole read.
    if (zip.has("xl/sharedStrings.xml")) {
        const auto s = zip.read(QStringLiteral("xl/sharedStrings.xml"), limits.maxEntryBytes);
        if (!s) return fail(zip.error);
        shared = readSharedStrings(*s);
    }
    std::vector<Style> styles;
    if (zip.has("xl/styles.xml")) {
        const auto s = zip.read(QStringLiteral("xl/styles.xml"), limits.maxEntryBytes);
        if (!s) return fail(zip.error);
        styles = readStyles(*s);
    }
    const auto sheet = zip.read(sheetPath, limits.maxEntryBytes);
    if (!sheet) return fail(zip.error);

    QXmlStreamReader x(*sheet);
    // These follow the position for cells that have no r attribute.
    int row = 0, nextColumn = 1;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        if (x.name() == u"row") {
            const qint64 r = attribute(x, u"r").toLongLong();
            // A row with r="5" gives row 5, and a row without r gives the previous row plus one.
            // The cap at kRows+1 keeps int from overflowing; cells in such a row then fail the
            // range test below.
            row = int(std::min<qint64>(r > 0 ? r : qint64(row) + 1, qint64(SheetLimits::kRows) + 1));
            nextColumn = 1;
            continue;
        }
        if (x.name() != u"c") continue;
        // When r is missing or malformed, the cell is placed at the current row and the next
        // column.
        auto [r, c] = parseCellReference(attribute(x, u"r"));
        if (r == 0) {
            r = row;
            c = nextColumn;
        }
        // A cell the sheet cannot hold would make every workbook made from
        // this one fail to write.
        if (r > SheetLimits::kRows || c > SheetLimits::kColumns)
            return fail(QStringLiteral("a cell outside the sheet (row %1, column %2)").arg(r).arg(c));
        nextColumn = c + 1;
        const QString t = attribute(x, u"t");
        // A missing s gives 0, which is the first xf. An index outside the styles gives General
        // and no borders.
        const int s = attribute(x, u"s").toInt();
        ReadCell cell;
        if (s >= 0 && s < int(styles.size())) {
            const Style& st = styles[size_t(s)];
            cell.numberFormat = st.numberFormat;
            cell.borderLeft = st.left;
            cell.borderRight = st.right;
            cell.borderTop = st.top;
            cell.borderBottom = st.bottom;
        } else {
            cell.numberFormat = QStringLiteral("General");
        }
        QString v;
        bool hasValue = false;
        // Consumes the cell's children up to </c>. The last v is kept; for t="s" it holds the
        // string index. Inline t elements are appended to one another, so runs inside an is
        // element join. Formula elements are ignored.
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == u"c") break;
            if (!x.isStartElement()) continue;
            if (x.name() == u"v") {
                v = x.readElementText();
                hasValue = true;
            } else if (x.name() == u"t") { // inline text, perhaps in runs
                v += x.readElementText();
                hasValue = true;
            }
        }
        // Skipped only after the children are consumed, so the reader stays in step with the XML.
        if (r < 1 || c < 1) continue; // a cell before any row
        if (t == u"s") {
            cell.type = ReadCell::Type::SharedText;
            const int k = v.toInt();
            // An index outside the shared strings leaves the text empty but the type SharedText.
            if (k >= 0 && k < shared.size()) cell.text = shared[k];
        } else if (t == u"inlineStr") {
            cell.type = ReadCell::Type::InlineText;
            cell.text = v;
        } else if (t == u"str") {
            cell.type = ReadCell::Type::FormulaText;
            cell.text = v;
        } else if (t == u"b") {
            cell.type = ReadCell::Type::Boolean;
            cell.number = v.toDouble();
            cell.text = v;
        } else {
            // A numeric cell with no value, a General format and no left or top border is dropped.
            // A blank cell with a format or a left or top border is kept as a Number with empty
            // text. Right and bottom borders alone do not keep it.
            if (!hasValue && cell.numberFormat == u"General" && !cell.borderLeft && !cell.borderTop) continue;
            cell.type = ReadCell::Type::Number;
            bool ok = false;
            // A value that is not a number gives 0, while its text is kept as written.
            cell.number = v.toDouble(&ok);
            cell.text = v;
            if (!hasValue) cell.text.clear();
        }
        // Checked before storing, so the read fails once maxCells are held and another cell
        // arrives, even one that would replace an existing position.
        if (int(out.cells.size()) >= limits.maxCells)
            return fail(QStringLiteral("more than %1 cells").arg(limits.maxCells));
        out.cells[{r, c}] = std::move(cell);
    }
    // An XML error anywhere in the sheet fails the whole read, even after cells were collected.
    if (x.hasError()) return fail(QStringLiteral("damaged sheet: ") + x.errorString());
    return out;
}

// Uses libfreexl on the first worksheet, index 0. Its 0-based rows and columns are stored 1-based.
std::optional<ReadWorkbook> readXls(const QString& path, QString* error, const ReadLimits& limits) {
    auto fail = [&](const QString& why) -> std::optional<ReadWorkbook> {
        if (error) *error = why;
        return std::nullopt;
    };
    const void* h = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    if (rc != FREEXL_OK) {
        // Closes the handle if freexl_open left one despite the error.
        if (h) freexl_close(h);
        return fail(QStringLiteral("cannot read the workbook (code %1)").arg(rc));
    }
    // From here on, every return closes the handle through this destructor.
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{h};
    ReadWorkbook out;
    const char* name = nullptr;
    if (freexl_get_worksheet_name(h, 0, &name) == FREEXL_OK && name) out.sheetName = QString::fromUtf8(name);
    if (freexl_select_active_worksheet(h, 0) != FREEXL_OK) return fail(QStringLiteral("no sheet"));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(h, &rows, &columns) != FREEXL_OK)
        return fail(QStringLiteral("damaged sheet"));
    // Rejects oversized sheets before any cell is visited. The area may be up to four times
    // maxCells because many positions can be empty; with the default, 4,000,000 positions are
    // allowed.
    if (qint64(rows) * columns > qint64(limits.maxCells) * 4)
        return fail(QStringLiteral("sheet of %1 x %2 cells too large").arg(rows).arg(columns));
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
            ReadCell cell;
            cell.numberFormat = QStringLiteral("General");
            switch (v.type) {
            case FREEXL_CELL_INT:
                // Integers and doubles keep the default type Number.
                cell.number = v.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                cell.number = v.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            // Plain and shared texts both become SharedText.
            case FREEXL_CELL_SST_TEXT:
                cell.type = ReadCell::Type::SharedText;
                cell.text = QString::fromUtf8(v.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                // Dates come as texts; the new workbook shows them as the template did.
                cell.type = ReadCell::Type::SharedText;
                cell.text = QString::fromUtf8(v.value.text_value);
                break;
            // Inside the switch, continue skips to the next column, so blank and unknown cell
            // types are never stored.
            default:
                continue;
            }
            // Numbers get a text with up to 15 significant digits: 0.1 gives "0.1" and 1234567
            // gives "1234567".
            if (cell.type == ReadCell::Type::Number) cell.text = QString::number(cell.number, 'g', 15);
            if (int(out.cells.size()) >= limits.maxCells)
                return fail(QStringLiteral("more than %1 cells").arg(limits.maxCells));
            out.cells[{int(r) + 1, int(c) + 1}] = std::move(cell);
        }
    return out;
}

// Chooses by content, not by extension. "PK" starts a zip, and D0 CF 11 E0 starts an OLE compound
// document. The file is closed again before the chosen reader reopens it by path. A file shorter
// than both signatures gets "not a workbook".
std::optional<ReadWorkbook> readWorkbook(const QString& path, QString* error, const ReadLimits& limits) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    const QByteArray head = f.read(8);
    f.close();
    if (head.startsWith("PK")) return readXlsx(path, error, limits);
    if (head.startsWith("\xD0\xCF\x11\xE0")) return readXls(path, error, limits);
    if (error) *error = QStringLiteral("not a workbook");
    return std::nullopt;
}

} // namespace kordan
