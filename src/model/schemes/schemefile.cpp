/*
 * Reads and writes a scheme's text file and the picture files beside it. Reading splits the bytes
 * into lines and walks them with a LineCursor through readBody's sections in a fixed order:
 * header, drawn elements, lines, local variables, incidence table, old slots, recording settings,
 * old object records, appended strings, objects. A malformed token or an early end of text throws
 * ReadFailure, which readSchemeBytes turns into a failed result, while warnings collect skipped
 * objects and pictures. Writing follows the same order in schemeFileBytes; stageSchemeFile places
 * pictures and the scheme file into a StagedFiles set, and writeSchemeFile commits that set and
 * only then marks the scheme saved.
 */
#include "model/schemes/schemefile.h"

#include "common/commatext.h"
#include "common/cp1251.h"
#include "common/numbers.h"
#include "common/textfile.h"
#include "model/schemes/objectkinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kordan {
namespace {

// ------------------------------------------------------------ file helpers

// Files made on Windows may differ in letter case from the names stored.
QString findFile(const QString& dir, const QString& name) {
    // The exact path is tried first. Only when it is missing is each '/'-separated part matched
    // case-insensitively against the entries of the folder reached so far, taking the first match.
    // Example: dir "/s/" and name "IMG/a.BMP", with the disk holding "img/a.bmp", resolves part by
    // part to "/s/img/a.bmp".
    const QString exact = QDir(dir).filePath(name);
    if (QFileInfo::exists(exact)) return exact;
    const QStringList parts = name.split(u'/');
    QString cur = dir;
    for (const QString& part : parts) {
        QDir d(cur);
        // A missing folder on the way, or a part with no match, gives an empty string, which
        // callers take as "not found".
        if (!d.exists()) return QString();
        const QStringList entries = d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QString hit;
        for (const QString& e : entries)
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                hit = e;
                break;
            }
        if (hit.isEmpty()) return QString();
        cur = d.filePath(hit);
    }
    return cur;
}

// Returns nullopt for an empty path (the not-found result of findFile) and for a file that cannot
// be opened; an empty but readable file gives an empty array.
std::optional<QByteArray> readFileBytes(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

// The pictures an object may keep in files, with the property of their format
// code and the file name suffix after the object name.
struct PictureSlot {
    // The property that holds the picture; tag is the integer property that holds its format code,
    // and suffix is appended to the object name to form the file stem.
    const char16_t* slot;
    const char16_t* tag;
    const char* suffix;
};
// A TImagePic uses only index 0 and a TImageVS2 uses all three, so the loops run to 1 or 3 and
// rely on this order. Example: object "Pump" with a picture in PicOn gets the file "Pumpon" plus
// the extension of its format.
constexpr PictureSlot kPictureSlots[] = {
    {u"Picture", u"Tag", ""}, {u"PicOn", u"TagOn", "on"}, {u"PicOFF", u"TagOFF", "off"}};

// ------------------------------------------------------------ reading

struct ReadFailure {
    // Already carries the "line N" prefix added by LineCursor::fail; it is thrown out of readBody
    // and caught only in readSchemeBytes.
    QString message;
};

// Lines with a column: strings take the rest of a line, numbers are read
// across blanks and line breaks, and a numeric group ends its line.
class LineCursor {
public:
    explicit LineCursor(QStringList lines) : lines_(std::move(lines)) {}

    int lineNumber() const { return line_ + 1; }
    bool atEnd() const { return line_ >= lines_.size(); }

    // Returns the current line from the column onward and moves to the start of the next line, so
    // a string read right after numbers on the same line gets only the text after them. At the end
    // of the text it fails instead of returning empty.
    QString readLine() {
        if (atEnd()) fail(QStringLiteral("неожиданный конец файла"));
        QString s = lines_[line_].mid(col_);
        ++line_;
        col_ = 0;
        return s;
    }

    // Drops whatever is left of the current line, so trailing blanks or words after a record's
    // numbers do not leak into the next read. Past the end it does nothing rather than failing.
    void endLine() {
        if (atEnd()) return;
        ++line_;
        col_ = 0;
    }

    // Takes a token in integer mode (up to the next blank) and parses it; the failure message
    // quotes the token as found.
    qint64 readInt() {
        const QStringView t = token(false);
        auto v = parseInt(t);
        if (!v) fail(QStringLiteral("ожидается целое число, найдено \"%1\"").arg(t.toString()));
        return *v;
    }
    int readInt32() { return int(readInt()); }

    double readReal() {
        const QStringView t = token(true);
        auto v = parseFloat(t);
        if (!v) fail(QStringLiteral("ожидается число, найдено \"%1\"").arg(t.toString()));
        return *v;
    }

    // The rest of the current line, which a string read after numbers gets.
    QString restOfLine() { return readLine(); }

    [[noreturn]] void fail(const QString& msg) const {
        // An empty file still has its first line, where the text runs out.
        const qsizetype line = std::max<qsizetype>(1, std::min<qsizetype>(line_ + 1, lines_.size()));
        throw ReadFailure{QStringLiteral("строка %1: %2").arg(line).arg(msg)};
    }

private:
    QStringList lines_;
    // Index of the current line; col_ is the column within it where the next token or string
    // starts.
    qsizetype line_ = 0;
    qsizetype col_ = 0;

    // Treats every code unit at or below 32 as a blank and crosses line ends, which lets one
    // numeric group span several lines. Running out of text here fails, so a number is never read
    // past the end of the file.
    void skipBlanks() {
        for (;;) {
            if (atEnd()) fail(QStringLiteral("неожиданный конец файла"));
            const QString& l = lines_[line_];
            while (col_ < l.size() && l[col_].unicode() <= 32)
                ++col_;
            if (col_ < l.size()) return;
            ++line_;
            col_ = 0;
        }
    }

    // A number token. Reals are cut where the number ends, so two reals written
    // without a blank between them (" 1.0E+0000-2.0E+0000") still read apart.
    QStringView token(bool real) {
        skipBlanks();
        const QString& l = lines_[line_];
        const qsizetype start = col_;
        qsizetype p = col_;
        // Only ASCII digits are taken, because QChar::isDigit also accepts digits of other
        // scripts.
        auto digits = [&] {
            while (p < l.size() && l[p].isDigit() && l[p].unicode() < 128)
                ++p;
        };
        // An optional sign is taken in both modes.
        if (p < l.size() && (l[p] == u'-' || l[p] == u'+')) ++p;
        if (real) {
            digits();
            if (p < l.size() && l[p] == u'.') {
                ++p;
                digits();
            }
            // An exponent is consumed only when a digit follows the 'E' and its optional sign;
            // otherwise the token ends before the 'E'. Example: in "1.0E+0000-2.0E+0000" the first
            // token stops at the '-', and the next one starts at "-2.0".
            if (p < l.size() && (l[p] == u'E' || l[p] == u'e')) {
                qsizetype q = p + 1;
                if (q < l.size() && (l[q] == u'+' || l[q] == u'-')) ++q;
                if (q < l.size() && l[q].isDigit()) {
                    p = q;
                    digits();
                }
            }
        }
        // an integer, or anything malformed: up to the next blank
        if (!real || p == start) {
            // Integers run to the next blank rather than to the end of their digits, so "12abc"
            // becomes one token that parseInt rejects whole. A real with no sign or digit at its
            // start falls back to the same, so its error quotes the whole word.
            p = start;
            while (p < l.size() && l[p].unicode() > 32)
                ++p;
        }
        // The cursor stays on the same line after a token, so numbers on one line are read in turn
        // and a following readLine gets what is left of that line.
        col_ = p;
        return QStringView(l).mid(start, p - start);
    }
};

// Gives the absolute folder with a trailing '/', the form Scheme::folder holds; callers build
// paths such as folder + "objects" by plain concatenation and rely on that slash.
QString folderOf(const QString& path) {
    QString f = QFileInfo(path).absolutePath();
    if (!f.endsWith(u'/')) f += u'/';
    return f;
}

// A blank name gives nullopt silently and a name that is not a bare file name gives a warning.
// Otherwise the file is looked up case-insensitively; a missing file gives nullopt with no
// warning.
std::optional<QByteArray> loadBare(const QString& folder, const QString& name, QStringList& warnings) {
    if (name.trimmed().isEmpty()) return std::nullopt;
    if (!isSafeBareFileName(name)) {
        warnings
            << QStringLiteral("имя рисунка \"%1\" не является именем файла; рисунок не загружен").arg(name);
        return std::nullopt;
    }
    return readFileBytes(findFile(folder, name));
}

// Reads the used flag on its own line. Then comes one numeric group of 14 ints, the 11 R reals, 4
// ints, the 11 G reals and 6 ints, followed by six string lines, a state/picture-number line and
// the two picture names. The order must match elementNumbers and the writer's loop.
void readElement(LineCursor& c, DrawnElement& e) {
    e.used = c.readInt() != 0;
    c.endLine();
    int* ints1[] = {&e.x1,  &e.x2,  &e.y1,  &e.y2,   &e.p1x,   &e.p3x,         &e.p3y,
                    &e.p1y, &e.p2x, &e.p2y, &e.kind, &e.attrA, &e.orientation, &e.attrB};
    for (int* v : ints1)
        *v = c.readInt32();
    for (double& r : e.r)
        r = c.readReal();
    e.c1 = c.readInt32();
    e.c2 = c.readInt32();
    e.sourceType = c.readInt32();
    e.c3 = c.readInt32();
    for (double& g : e.g)
        g = c.readReal();
    int* ints2[] = {&e.colourCode, &e.d1, &e.d2, &e.subtype, &e.d3, &e.d4};
    for (int* v : ints2)
        *v = c.readInt32();
    // Ends the numeric group's line, so s1 starts on the next line rather than taking leftovers.
    c.endLine();
    e.s1 = c.readLine();
    e.name = c.readLine();
    e.stateFile = c.readLine();
    e.server = c.readLine();
    e.topic = c.readLine();
    e.item = c.readLine();
    // State and picture number share one line, which the writer joins with two blanks.
    e.state = c.readInt32();
    e.pictureNumber = c.readInt32();
    c.endLine();
    e.onPictureName = c.readLine();
    e.offPictureName = c.readLine();
}

// A line record is its P flag on one line, then one line of numbers ending with the word TRUE or
// FALSE.
void readLine(LineCursor& c, DrawnLine& l) {
    l.flagP = c.readInt32();
    c.endLine();
    l.q0 = c.readInt32();
    l.lr1 = c.readReal();
    l.lr2 = c.readReal();
    c.readInt32(); // Q1 is written twice; the second is kept
    l.q1 = c.readInt32();
    int* ints[] = {&l.q2, &l.q3, &l.q4, &l.xa, &l.ya, &l.yb, &l.xc, &l.yd, &l.xe, &l.yf, &l.xb};
    for (int* v : ints)
        *v = c.readInt32();
    // The word is what follows the last number on the same line. Any other word leaves isLine as
    // it was, which is true for the freshly added default record.
    const QString word = c.restOfLine().trimmed();
    if (word.compare(u"TRUE", Qt::CaseInsensitive) == 0)
        l.isLine = true;
    else if (word.compare(u"FALSE", Qt::CaseInsensitive) == 0)
        l.isLine = false;
}

// Reads eight label ints on one line, then text1, three ints each on its own line, text2, three
// text lines, three ints on one line, and text3 and text4. The appended string comes much later,
// in section 8.
void readLegacyVariable(LineCursor& c, LegacyVariable& v) {
    for (int& x : v.label)
        x = c.readInt32();
    c.endLine();
    v.text1 = c.readLine();
    for (int& x : v.ints1) {
        x = c.readInt32();
        c.endLine();
    }
    v.text2 = c.readLine();
    for (QString& t : v.texts)
        t = c.readLine();
    for (int& x : v.ints2)
        x = c.readInt32();
    c.endLine();
    v.text3 = c.readLine();
    v.text4 = c.readLine();
}

// Reads a count and drops the rest of its line; the bound also keeps the int conversion below in
// range.
int readCount(LineCursor& c, const char* what) {
    const qint64 n = c.readInt();
    c.endLine();
    // Counts are bounded by what a line-per-record file of this size could hold.
    if (n < 0 || n > 10000000)
        c.fail(QStringLiteral("недопустимое число записей (%1): %2").arg(QLatin1String(what)).arg(n));
    return int(n);
}

// Loads the pictures a TImagePic or TImageVS2 keeps in files.
void loadObjectPictures(SchemeObject& o, const QString& folder, QStringList& warnings) {
    // Chooses both the folder ("ivs2" or "img") and the number of slots (3 or 1).
    const bool vs2 = o.className().compare(u"TImageVS2", Qt::CaseInsensitive) == 0;
    if (!o.keepsPicturesInFiles()) return;
    // The name becomes the file stem, so only names of 1 to 200 ASCII letters, digits or
    // underscores pass.
    if (!isSafeObjectFileName(o.name())) {
        warnings << QStringLiteral("объект \"%1\": имя не годится для имени файла; рисунки не загружены")
                        .arg(o.name());
        return;
    }
    const QString dir = folder + (vs2 ? QStringLiteral("ivs2") : QStringLiteral("img"));
    for (int i = 0; i < (vs2 ? 3 : 1); ++i) {
        // The slot's format code is read from its tag property. A missing or unreadable picture
        // file is skipped silently and leaves that slot without a picture.
        const PictureFormat f = pictureFormatFromCode(o.integer(kPictureSlots[i].tag));
        if (f == PictureFormat::None) continue;
        const QString file = o.name() + QLatin1String(kPictureSlots[i].suffix) + pictureExtension(f);
        if (auto bytes = readFileBytes(findFile(dir, file)))
            o.setFilePicture(kPictureSlots[i].slot, *bytes, f);
    }
}

// Builds an object from a class, a stored name and its property text.
std::optional<SchemeObject> makeObject(const QString& className, const QString& name, const QStringList& text,
                                       QString* error) {
    // Class, name and kind are set after parsing, from the record rather than from the property
    // text. *error is written only on failure, so the caller's string stays empty on success.
    ObjectTextError err;
    auto parsed = readObjectText(text, &err);
    if (!parsed) {
        *error = err.text();
        return std::nullopt;
    }
    SchemeObject o(std::move(*parsed));
    o.setClassName(className);
    o.setName(name);
    o.setKind(loadKindForClass(className));
    return o;
}

// What became of an object whose properties could not be read: one of a
// known class stays with the defaults of its kind, any other is left out.
QString resetWarning(const QString& name, const QString& cls, const QString& why, bool known) {
    return (known ? QStringLiteral("объект \"%1\" (%2) не прочитан, взят со свойствами по умолчанию: %3")
                  : QStringLiteral("объект \"%1\" (%2) не прочитан и пропущен: %3"))
        .arg(name, cls, why);
}

// Objects with invalid names, and names already taken (which Scheme::addObject refuses), are
// dropped with a warning.
void addRead(Scheme& scheme, SchemeObject o, QStringList& warnings) {
    const QString name = o.name();
    if (!SchemeObject::isValidName(name)) {
        warnings << QStringLiteral("объект \"%1\": недопустимое имя, объект пропущен").arg(name);
        return;
    }
    if (!scheme.addObject(std::move(o)))
        warnings << QStringLiteral("объект \"%1\": имя уже занято, объект пропущен").arg(name);
}

// Expects a fresh scheme: elements, lines and variables are appended, and only the incidence table
// is cleared first. After a failure the scheme keeps whatever was read up to that point.
void readBody(Scheme& scheme, LineCursor& c, const QString& folder, QStringList& warnings) {
    // 1. header
    scheme.name = c.readLine();
    scheme.documentType = c.readInt32();
    c.endLine();
    const int e = readCount(c, "элементы");
    const int l = readCount(c, "линии");
    // The writer always puts 0 here, so files it writes carry no local variables.
    const int v = readCount(c, "переменные");
    scheme.switchPictureCount = c.readInt32();
    c.endLine();
    scheme.backgroundColor = qint32(c.readInt());
    c.endLine();
    scheme.refreshInterval = c.readInt32();
    c.endLine();
    scheme.backgroundName = c.readLine();
    // A non-empty name alone sets hasBackground, even when its file is unsafe or missing, so the
    // name is written back on the next save.
    if (!scheme.backgroundName.isEmpty()) {
        scheme.hasBackground = true;
        if (auto b = loadBare(folder, scheme.backgroundName, warnings)) scheme.background = *b;
    }
    // 2. drawn elements
    for (int i = 0; i < e; ++i) {
        scheme.elements.emplace_back();
        DrawnElement& el = scheme.elements.back();
        readElement(c, el);
        // Pictures are loaded only for kind 4 elements that name both an on and an off picture; if
        // either load fails, that array stays empty.
        if (el.kind == 4 && !el.onPictureName.isEmpty() && !el.offPictureName.isEmpty()) {
            if (auto b = loadBare(folder, el.onPictureName, warnings)) el.onPicture = *b;
            if (auto b = loadBare(folder, el.offPictureName, warnings)) el.offPicture = *b;
        }
    }
    // 3. drawn lines, then the scheme-local variables
    for (int i = 0; i < l; ++i) {
        scheme.lines.emplace_back();
        readLine(c, scheme.lines.back());
    }
    for (int i = 0; i < v; ++i) {
        scheme.localVariables.emplace_back();
        readLegacyVariable(c, scheme.localVariables.back());
    }
    // 4. incidence table
    // Grown value by value, so a crafted count cannot allocate more than the file holds.
    scheme.incidence.clear();
    // One row per element, each with one value per line, ending its text line; values are cut to a
    // byte. Example: with 3 lines, the row "0 1 0 " gives {0, 1, 0}.
    for (int i = 0; i < e; ++i) {
        scheme.incidence.emplace_back();
        for (int j = 0; j < l; ++j)
            scheme.incidence.back().push_back(quint8(c.readInt()));
        c.endLine();
    }
    // 5. old slots (skipped)
    const int oldSlots = readCount(c, "слоты");
    // Each old slot is a string line and ten numbers; all of it is read and discarded.
    for (int i = 0; i < oldSlots; ++i) {
        c.readLine();
        for (int k = 0; k < 10; ++k)
            c.readInt();
        c.endLine();
    }
    // 6. process recording
    RecordingSettings& r = scheme.recording;
    // Nine ints in this order, then the old selection count and the main window setting, all in
    // one group. The writer puts 0 in both selected counts and in the selection count.
    int* rec[] = {&r.fileSelectedCount, &r.fileMode,         &r.fileInterval,
                  &r.excelOfferedCount, &r.fileOfferedCount, &r.excelSelectedCount,
                  &r.excelMode,         &r.excelInterval,    &r.further};
    for (int* x : rec)
        *x = c.readInt32();
    const qint64 oldSelections = c.readInt();
    r.mainWindowSetting = c.readInt32();
    c.endLine();
    // Each old selection takes three lines, which are skipped after the recording file line.
    if (oldSelections < 0 || oldSelections > 10000000) c.fail(QStringLiteral("недопустимое число записей"));
    r.fileName = c.readLine();
    for (qint64 i = 0; i < oldSelections * 3; ++i)
        c.readLine();
    // 7. old object records
    const int oldObjects = readCount(c, "старые объекты");
    // Each old record is a class line and a name line. Its properties come from objects/<name>.obj
    // in the scheme folder, which is looked up only when the name passes both name checks.
    for (int i = 0; i < oldObjects; ++i) {
        const QString cls = c.readLine().trimmed();
        const QString name = c.readLine().trimmed();
        // A class is known when loadKindForClass gives a non-zero kind.
        const bool known = loadKindForClass(cls) != 0;
        QStringList text;
        bool haveText = false;
        if (isSafeObjectFileName(name) && SchemeObject::isValidName(name)) {
            const QString obj = findFile(folder + QStringLiteral("objects"), name + QStringLiteral(".obj"));
            if (auto lines = obj.isEmpty() ? std::nullopt : readTextLines(obj)) {
                text = *lines;
                haveText = true;
            }
        } else if (!name.isEmpty()) {
            warnings << QStringLiteral("объект \"%1\": имя не годится для имени файла; файл .obj не читается")
                            .arg(name);
        }
        // With property text, a parsed object is added; if parsing fails, a known class is added
        // with the defaults of its kind at 0,0 and an unknown one is dropped, with a warning
        // either way. Without text, a known class is still added with defaults and an unknown one
        // is dropped silently.
        if (haveText) {
            QString err;
            if (auto o = makeObject(cls, name, text, &err))
                addRead(scheme, std::move(*o), warnings);
            else if (known)
                addRead(scheme, createObject(loadKindForClass(cls), 0, 0, name), warnings);
            if (!err.isEmpty()) warnings << resetWarning(name, cls, err, known);
        } else if (known) {
            addRead(scheme, createObject(loadKindForClass(cls), 0, 0, name), warnings);
        }
    }
    // 8. two ignored lines, then the strings of the local variables
    c.readInt();
    c.endLine();
    c.readInt();
    c.endLine();
    // The strings attach by index to the variables read in section 3.
    for (int i = 0; i < v; ++i)
        scheme.localVariables[size_t(i)].appended = c.readLine();
    // 10. objects
    const int objects = readCount(c, "объекты");
    for (int i = 0; i < objects; ++i) {
        const QString cls = c.readLine().trimmed();
        const QString name = c.readLine().trimmed();
        const QString line = c.readLine();
        QString err;
        auto o = makeObject(cls, name, recordLineToObjectText(line), &err);
        if (!o) {
            // The object of a known class was created before its properties failed
            // to read, so it stays with the defaults of its kind.
            warnings << resetWarning(name, cls, err, loadKindForClass(cls) != 0);
            if (const int kind = loadKindForClass(cls))
                addRead(scheme, createObject(kind, 0, 0, name), warnings);
            continue;
        }
        // Pictures are loaded only for valid names, since the name is the file stem; addRead may
        // still drop the object afterwards.
        if (SchemeObject::isValidName(o->name())) loadObjectPictures(*o, folder, warnings);
        addRead(scheme, std::move(*o), warnings);
    }
}

// ------------------------------------------------------------ writing

QString intList(std::initializer_list<int> v) {
    // Each number is followed by a blank, so whatever is appended after it needs no separator.
    // Example: {3, 4} gives "3 4 ".
    QString s;
    for (int x : v) {
        s += QString::number(x);
        s += u' ';
    }
    return s;
}

// Writes the whole numeric group on one line. The number of blanks between values varies, but the
// reader skips any run of blanks, so only the order matters, and it must match readElement.
QString elementNumbers(const DrawnElement& e) {
    QString s = intList({e.x1, e.x2, e.y1, e.y2, e.p1x, e.p3x, e.p3y, e.p1y, e.p2x, e.p2y, e.kind, e.attrA,
                         e.orientation, e.attrB});
    auto R = [&](int i) { return realToFileText(e.r[size_t(i - 1)]); };
    s += R(1) + u' ' + R(2);
    s += R(3) + u' ' + R(4) + QStringLiteral("  ") + R(5) + QStringLiteral("  ") + R(6) +
         QStringLiteral("  ") + R(7) + u' ' + R(8) + u' ';
    s += R(9) + u' ' + R(10) + QStringLiteral("  ") + R(11) + QStringLiteral("  ");
    s += QString::number(e.c1) + u' ' + QString::number(e.c2) + u' ' + QString::number(e.sourceType) +
         QStringLiteral("  ") + QString::number(e.c3) + QStringLiteral("  ");
    for (double g : e.g)
        s += realToFileText(g) + u' ';
    s += QString::number(e.colourCode) + u' ' + QString::number(e.d1) + u' ' + QString::number(e.d2) + u' ' +
         QString::number(e.subtype) + u' ' + QString::number(e.d3) + u' ' + QString::number(e.d4);
    return s;
}

// Q1 is written twice to match the reader, and the TRUE/FALSE word ends the line. The P flag goes
// on its own line, written by the caller.
QString lineNumbers(const DrawnLine& l) {
    QString s = QString::number(l.q0) + u' ' + realToFileText(l.lr1) + u' ' + realToFileText(l.lr2) + u' ';
    s += intList({l.q1, l.q1, l.q2, l.q3, l.q4, l.xa, l.ya, l.yb, l.xc, l.yd, l.xe, l.yf, l.xb});
    s += l.isLine ? QStringLiteral("TRUE ") : QStringLiteral("FALSE ");
    return s;
}

// Components of the window that are not objects of the scheme.
bool isAuxiliary(const SchemeObject& o) {
    // Objects matched here are never written. They are these classes, the names Image1 and
    // TrackBar1, and image classes without a name; class names compare case-insensitively.
    static const char* const classes[] = {
        "TScrollBox",     "TPopupMenu",   "TMenuItem", "TOpenPictureDialog", "TDdeClientConv",
        "TDdeClientItem", "TPrintDialog", "TMemo",     "TLineSeries",        "TFastLineSeries"};
    for (const char* c : classes)
        if (o.className().compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
    // Name matching here is case-sensitive, unlike the class matching above.
    if (o.name() == u"Image1" || o.name() == u"TrackBar1") return true;
    if (o.name().isEmpty()) {
        static const char* const images[] = {"TImage", "TimageVS", "TImageVS2", "TImagePic", "TOrImage"};
        for (const char* c : images)
            if (o.className().compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Classes drawn on their parent rather than in a window of their own.
bool isGraphicControl(QStringView cls) {
    static const char* const classes[] = {"TLabel",   "TImage",    "TShape",    "TOrImage",
                                          "TimageVS", "TImageVS2", "TImagePic", "TProgressCyl"};
    for (const char* c : classes)
        if (cls.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// For classes with a window of their own, an Align of alClient is removed from a copy before
// writing, so the held object keeps it. Graphic classes are written as they are.
QString recordLine(const SchemeObject& o) {
    if (!isGraphicControl(o.className())) {
        const PropValue* align = o.value(u"Align");
        if (align && align->kind == PropValue::Kind::Ident &&
            align->text.compare(u"alClient", Qt::CaseInsensitive) == 0) {
            SchemeObject copy = o;
            copy.remove(u"Align"); // no alignment is the default and is not stored
            return objectTextToRecordLine(copy);
        }
    }
    return objectTextToRecordLine(o);
}

// Writes the picture files of TImagePic and TImageVS2 objects and stores their format codes.
bool writeObjectPictures(Scheme& scheme, const QString& folder, StagedFiles& files, SchemeFileResult& res) {
    // This changes objects: pictures without a code are converted to bitmaps, and each tag
    // receives its format code. It must therefore run before schemeFileBytes, so the codes reach
    // the record lines.
    for (const auto& op : scheme.objects()) {
        SchemeObject& o = *op;
        if (!o.keepsPicturesInFiles() || isAuxiliary(o)) continue;
        const bool vs2 = o.className().compare(u"TImageVS2", Qt::CaseInsensitive) == 0;
        bool any = false;
        // Objects holding no picture in any of their slots are skipped and create no folder.
        for (int i = 0; i < (vs2 ? 3 : 1); ++i)
            any = any || o.filePicture(kPictureSlots[i].slot);
        if (!any) continue;
        if (!isSafeObjectFileName(o.name())) {
            res.warnings << QStringLiteral(
                                "объект \"%1\": имя не годится для имени файла; рисунки не записаны")
                                .arg(o.name());
            continue;
        }
        const QString dir = folder + (vs2 ? QStringLiteral("ivs2") : QStringLiteral("img"));
        // The folder is created directly on disk, outside the staged set.
        if (!QDir().mkpath(dir)) {
            res.detail = QStringLiteral("не удалось создать папку %1").arg(dir);
            return false;
        }
        for (int i = 0; i < (vs2 ? 3 : 1); ++i) {
            const SchemeObject::FilePicture* fp = o.filePicture(kPictureSlots[i].slot);
            if (!fp) continue;
            QByteArray bytes = fp->bytes;
            PictureFormat f = fp->format;
            if (pictureExtension(f).isEmpty()) {
                // Only the four stored formats have a code; others are kept as bitmaps.
                bytes = encodePictureFile(decodePictureFile(bytes), PictureFormat::Bitmap);
                f = PictureFormat::Bitmap;
                // The converted bitmap replaces the held picture, so the stored picture and the
                // tag written below agree.
                o.setFilePicture(kPictureSlots[i].slot, bytes, f);
            }
            QString err;
            if (!files.write(QDir(dir).filePath(o.name() + QLatin1String(kPictureSlots[i].suffix) +
                                                pictureExtension(f)),
                             bytes, &err)) {
                res.detail = err;
                return false;
            }
            // pictureFormatFromCode reads this code back on load to choose the file extension.
            o.setInteger(kPictureSlots[i].tag, int(f));
        }
    }
    return true;
}

// Copies a picture into the scheme folder unless a file of that name is there.
bool placeBarePicture(const QString& folder, const QString& name, const QByteArray& loaded,
                      const QString& source, StagedFiles& files, SchemeFileResult& res) {
    // An empty or unsafe name is not a failure. A file of that name already in the folder, in any
    // letter case, is left untouched. A readable source is preferred over the loaded bytes, and
    // having nothing to write counts as success. It returns false only when the staged write
    // fails, with the reason in res.detail.
    if (name.isEmpty()) return true;
    if (!isSafeBareFileName(name)) {
        res.warnings
            << QStringLiteral("имя рисунка \"%1\" не является именем файла; рисунок не скопирован").arg(name);
        return true;
    }
    if (!findFile(folder, name).isEmpty()) return true;
    QByteArray bytes = loaded;
    if (!source.isEmpty())
        if (auto b = readFileBytes(source)) bytes = *b;
    if (bytes.isEmpty()) return true;
    QString err;
    if (!files.write(QDir(folder).filePath(name), bytes, &err)) {
        res.detail = err;
        return false;
    }
    return true;
}

} // namespace

// Allows only ASCII letters, digits and underscore, 1 to 200 of them, so the name cannot hold
// separators, dots or drive letters.
bool isSafeObjectFileName(QStringView name) {
    if (name.isEmpty() || name.size() > 200) return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'))
            return false;
    }
    return true;
}

// Rejects both kinds of separator, the drive colon, control characters, "." and ".."; it allows
// blanks and inner dots and sets no length limit.
bool isSafeBareFileName(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32) return false;
    return true;
}

// The inverse of recordLineToObjectText; both go through comma text.
QString objectTextToRecordLine(const SchemeObject& object) {
    return toCommaText(object.toTextLines());
}

QStringList recordLineToObjectText(QStringView line) {
    return fromCommaText(line);
}

// On failure, the warnings gathered so far stay in the result next to the error. The file name and
// folder of the scheme are not set here.
SchemeFileResult readSchemeBytes(Scheme& scheme, const QByteArray& bytes, const QString& folder) {
    SchemeFileResult res;
    LineCursor c(splitTextLines(bytes));
    try {
        readBody(scheme, c, folder, res.warnings);
    } catch (const ReadFailure& f) {
        res.ok = false;
        res.detail = f.message;
        res.error = kSchemeReadError + f.message;
    }
    return res;
}

// When the file cannot be opened, the scheme is left unchanged. Once it is read, even if reading
// failed, the path fields are set and modified is cleared.
SchemeFileResult readSchemeFile(Scheme& scheme, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        SchemeFileResult res;
        res.ok = false;
        res.detail = f.errorString();
        res.error = kSchemeReadError + res.detail;
        return res;
    }
    const QByteArray bytes = f.readAll();
    const QString folder = folderOf(path);
    SchemeFileResult res = readSchemeBytes(scheme, bytes, folder);
    scheme.fileName = QFileInfo(path).absoluteFilePath();
    scheme.folder = folder;
    scheme.bareFileName = QFileInfo(path).fileName();
    scheme.modified = false;
    return res;
}

QByteArray schemeFileBytes(const Scheme& s) {
    TextWriter w;
    // The reserve is only a size estimate of about 600 bytes per object plus 4096.
    w.reserve(qsizetype(s.objects().size()) * 600 + 4096);
    const int e = int(s.elements.size());
    const int l = int(s.lines.size());
    w.line(s.name);
    w.line(QString::number(s.documentType));
    w.line(QString::number(e));
    w.line(QString::number(l));
    // The variable count is always written as 0, so the local variable section and the appended
    // strings section stay empty.
    w.line("0");
    w.line(QString::number(s.switchPictureCount));
    w.line(QString::number(s.backgroundColor));
    w.line(QString::number(s.refreshInterval));
    // The background name is written only when hasBackground is set.
    w.line(s.hasBackground ? s.backgroundName : QString());
    for (const DrawnElement& el : s.elements) {
        // The trailing blank is dropped on reading, by endLine after the flag.
        w.line(el.used ? "1 " : "0 ");
        w.line(elementNumbers(el));
        w.line(el.s1);
        w.line(el.name);
        w.line(el.stateFile);
        w.line(el.server);
        w.line(el.topic);
        w.line(el.item);
        w.line(QString::number(el.state) + QStringLiteral("  ") + QString::number(el.pictureNumber));
        w.line(el.onPictureName);
        w.line(el.offPictureName);
    }
    for (const DrawnLine& ln : s.lines) {
        w.line(ln.flagP ? "1 " : "0 ");
        w.line(lineNumbers(ln));
    }
    for (int i = 0; i < e; ++i) {
        QString row;
        for (int j = 0; j < l; ++j) {
            row += QString::number(s.incidenceAt(i, j));
            row += u' ';
        }
        w.line(row);
    }
    w.line("0"); // old slots
    const RecordingSettings& r = s.recording;
    // The field order matches the reader. Example: fileMode 1 and fileInterval 5000 start the line
    // "0 1 5000 ...", and the fixed zeros are the two selected counts and the old selection count.
    w.line(QStringLiteral("0 %1 %2 %3 %4 0 %5 %6 %7 0 %8")
               .arg(r.fileMode)
               .arg(r.fileInterval)
               .arg(r.excelOfferedCount)
               .arg(r.fileOfferedCount)
               .arg(r.excelMode)
               .arg(r.excelInterval)
               .arg(r.further)
               .arg(r.mainWindowSetting));
    w.line(r.fileName);
    w.line("0"); // old object records
    w.line("0");
    w.line("0");
    // Counted with the same filter as the loop below, so the count matches the records written.
    int count = 0;
    for (const auto& o : s.objects())
        if (!isAuxiliary(*o)) ++count;
    w.line(QString::number(count));
    for (const auto& o : s.objects()) {
        if (isAuxiliary(*o)) continue;
        w.line(o->className());
        w.line(o->name());
        w.line(recordLine(*o));
    }
    return w.bytes();
}

// The extension is appended unless the path already ends with it, ignoring case. Example: "a/plan"
// with type 1 gives "a/plan.frm", "PLAN.SHM" with type 0 is kept, and "plan.shm" with type 1
// becomes "plan.shm.frm".
QString schemeSavePath(const QString& path, int documentType) {
    const QString ext = documentType == 1 ? QStringLiteral(".frm") : QStringLiteral(".shm");
    return path.endsWith(ext, Qt::CaseInsensitive) ? path : path + ext;
}

QString schemeTargetPath(const QString& path, int documentType) {
    return QFileInfo(schemeSavePath(path, documentType)).absoluteFilePath();
}

// Everything goes first into the local set, which joins the caller's set only when every step has
// succeeded, so a failed scheme adds nothing to a set shared with other schemes. The steps run in
// order: folder check, background, element pictures, object pictures, and the scheme file last.
// The scheme is not marked saved here.
SchemeFileResult stageSchemeFile(Scheme& scheme, const QString& path, StagedFiles& files) {
    SchemeFileResult res;
    StagedFiles mine; // this scheme's files, handed over when all are written
    const QString target = schemeTargetPath(path, scheme.documentType);
    const QString folder = folderOf(target);
    bool ok = QDir(folder).exists();
    if (!ok) res.detail = QStringLiteral("нет папки %1").arg(folder);
    if (ok && scheme.hasBackground)
        ok = placeBarePicture(folder, scheme.backgroundName, scheme.background, scheme.backgroundSource, mine,
                              res);
    for (const DrawnElement& el : scheme.elements) {
        // After the first failure, the remaining elements are skipped.
        if (!ok || el.kind != 4) continue;
        ok = placeBarePicture(folder, el.onPictureName, el.onPicture, el.onPictureSource, mine, res) &&
             placeBarePicture(folder, el.offPictureName, el.offPicture, el.offPictureSource, mine, res);
    }
    if (ok) ok = writeObjectPictures(scheme, folder, mine, res);
    if (ok) {
        QString err;
        ok = mine.write(target, schemeFileBytes(scheme), &err);
        if (!ok) res.detail = err;
    }
    if (!ok) {
        res.ok = false;
        res.error = kSchemeWriteError;
        return res;
    }
    files.append(std::move(mine));
    return res;
}

// Called only after a successful commit; target is the absolute path the file was staged under.
void markSchemeSaved(Scheme& scheme, const QString& target) {
    scheme.fileName = target;
    scheme.folder = folderOf(target);
    scheme.bareFileName = QFileInfo(target).fileName();
    scheme.modified = false;
    scheme.backgroundSource.clear();
}

// Stages, then commits. A failed commit is reported with its detail and leaves the scheme
// unmarked; only after it succeeds is the scheme marked saved under the same target path that
// staging computed.
SchemeFileResult writeSchemeFile(Scheme& scheme, const QString& path) {
    StagedFiles files;
    SchemeFileResult res = stageSchemeFile(scheme, path, files);
    if (!res.ok) return res;
    QString err;
    if (!files.commit(&err)) {
        res.ok = false;
        res.error = kSchemeWriteError;
        res.detail = err;
        return res;
    }
    markSchemeSaved(scheme, schemeTargetPath(path, scheme.documentType));
    return res;
}

} // namespace kordan
