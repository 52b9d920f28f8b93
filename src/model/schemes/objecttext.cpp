/*
 * Reads and writes the framework's object text form. That form is nested "object Name: Class ...
 * end" blocks whose properties hold integers, reals, identifiers, strings, sets, lists, binary
 * data and collections. Reading is done by a recursive-descent Parser over a single QStringView,
 * which throws ParseFailure at the first error. guarded catches that and returns an empty
 * optional, filling in an ObjectTextError with the line number. Writing goes through Emitter,
 * which builds output one line at a time into a QStringList, and through writeObjectImpl, which
 * lays out headers, properties and children. objectRealText produces the fixed or exponent text
 * the writer uses for reals.
 */
#include "model/schemes/objecttext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kordan {

// ---------------------------------------------------------------- values

PropValue PropValue::ofInt(qint64 v) {
    // Each factory sets only the member for its own kind; the other members keep PropValue's
    // defaults.
    PropValue p;
    p.kind = Kind::Integer;
    p.integer = v;
    return p;
}
PropValue PropValue::ofReal(double v) {
    PropValue p;
    p.kind = Kind::Real;
    p.real = v;
    return p;
}
PropValue PropValue::ofIdent(const QString& v) {
    PropValue p;
    p.kind = Kind::Ident;
    p.text = v;
    return p;
}
PropValue PropValue::ofString(const QString& v) {
    PropValue p;
    p.kind = Kind::String;
    p.text = v;
    return p;
}
PropValue PropValue::ofSet(const QStringList& v) {
    PropValue p;
    p.kind = Kind::Set;
    p.set = v;
    return p;
}
PropValue PropValue::ofStrings(const QStringList& v) {
    PropValue p;
    p.kind = Kind::List;
    // Each string becomes a String item inside a List. toStrings reverses this.
    p.list.reserve(v.size());
    for (const QString& s : v)
        p.list.push_back(ofString(s));
    return p;
}
PropValue PropValue::ofBinary(const QByteArray& v) {
    PropValue p;
    p.kind = Kind::Binary;
    p.binary = v;
    return p;
}

QStringList PropValue::toStrings() const {
    QStringList out;
    // Ident items are collected as well, so a list of bare names also reads back as strings.
    // Numbers, nested lists and items of other kinds are dropped.
    for (const PropValue& v : list)
        if (v.kind == Kind::String || v.kind == Kind::Ident) out.append(v.text);
    return out;
}

bool PropValue::operator==(const PropValue& o) const {
    // Values of different kinds are never equal, so integer 1 and real 1.0 compare unequal.
    if (kind != o.kind) return false;
    switch (kind) {
    case Kind::Integer:
        return integer == o.integer;
    case Kind::Real:
        // The suffix counts as part of a real value, so 1.5 and 1.5s differ.
        return real == o.real && realSuffix == o.realSuffix;
    case Kind::Ident:
    case Kind::String:
        return text == o.text;
    case Kind::Set:
        return set == o.set;
    case Kind::List:
        return list == o.list;
    case Kind::Binary:
        return binary == o.binary;
    case Kind::Collection:
        return items == o.items;
    }
    return false;
}

bool CollectionItem::operator==(const CollectionItem& o) const {
    return index == o.index && props == o.props;
}

// Matching ignores letter case, and the first match wins if a name appears twice. The const and
// non-const overloads perform the same scan.
const Property* TextObject::find(QStringView propName) const {
    for (const Property& p : props)
        if (p.name.compare(propName, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}
Property* TextObject::find(QStringView propName) {
    for (Property& p : props)
        if (p.name.compare(propName, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

QString ObjectTextError::text() const {
    // Produces the message prefixed with "строка" and the line number where parsing stopped.
    return QStringLiteral("строка %1: %2").arg(line).arg(message);
}

// ---------------------------------------------------------------- reader

namespace {

// Thrown only by Parser::fail and caught only in guarded. line is the line counter at the moment
// of failure.
struct ParseFailure {
    int line;
    QString message;
};

bool isIdentStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}
bool isDigit(QChar c) {
    // Accepts ASCII digits only, while isIdentChar accepts any Unicode letter or digit.
    return c >= u'0' && c <= u'9';
}
// Returns -1 for anything other than 0-9, a-f or A-F; callers test for >= 0.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The position p_ and the line counter line_ only move forward, with one exception: the rewind in
// parseString when no "+" follows.
class Parser {
public:
    explicit Parser(QStringView t) : t_(t) {}

    // The text must hold exactly one top-level object. Anything other than blanks after its "end"
    // fails.
    TextObject parseTopObject() {
        skipBlanks();
        TextObject o = parseObject(0);
        skipBlanks();
        if (p_ < t_.size()) fail(QStringLiteral("лишний текст после \"end\""));
        return o;
    }

    PropValue parseTopValue() {
        skipBlanks();
        PropValue v = parseValue(0);
        skipBlanks();
        if (p_ < t_.size()) fail(QStringLiteral("лишний текст после значения"));
        return v;
    }

    [[noreturn]] void fail(const QString& msg) { throw ParseFailure{line_, msg}; }

private:
    QStringView t_;
    qsizetype p_ = 0;
    int line_ = 1;

    bool atEnd() const { return p_ >= t_.size(); }
    QChar cur() const { return p_ < t_.size() ? t_[p_] : QChar(); }

    // Every character with code 32 or below counts as blank. CR LF counts as one line break, and a
    // lone CR or a lone LF counts as one each.
    void skipBlanks() {
        while (p_ < t_.size()) {
            const QChar c = t_[p_];
            if (c == u'\n') {
                ++line_;
            } else if (c == u'\r') {
                if (p_ + 1 < t_.size() && t_[p_ + 1] == u'\n') ++p_;
                ++line_;
            } else if (c.unicode() > 32) {
                return;
            }
            ++p_;
        }
    }

    // Quotes the single next character for error messages, or names the end of the text.
    QString describeHere() const {
        if (atEnd()) return QStringLiteral("конец текста");
        return QStringLiteral("\"%1\"").arg(t_.mid(p_, 1).toString());
    }

    void expect(QChar c) {
        skipBlanks();
        if (cur() != c) fail(QStringLiteral("ожидается \"%1\", найдено %2").arg(QString(c), describeHere()));
        ++p_;
    }

    // A name, possibly dotted: "Font.Style", "Form1.PopupMenu".
    QString readIdent() {
        // A dot joins only when a name start follows it. "A.B" is one name, but "A." stops before
        // the dot and leaves it to the caller.
        skipBlanks();
        if (atEnd() || !isIdentStart(cur()))
            fail(QStringLiteral("ожидается имя, найдено %1").arg(describeHere()));
        const qsizetype start = p_;
        for (;;) {
            while (p_ < t_.size() && isIdentChar(t_[p_]))
                ++p_;
            if (p_ + 1 < t_.size() && t_[p_] == u'.' && isIdentStart(t_[p_ + 1])) {
                ++p_;
                continue;
            }
            break;
        }
        return t_.mid(start, p_ - start).toString();
    }

    // Looks at the next word without consuming it.
    bool nextWordIs(QStringView word) {
        skipBlanks();
        // Letter case is ignored. The word must end at a non-name character, so "endx" does not
        // match "end".
        if (p_ + word.size() > t_.size()) return false;
        if (t_.mid(p_, word.size()).compare(word, Qt::CaseInsensitive) != 0) return false;
        const qsizetype after = p_ + word.size();
        return after >= t_.size() || !isIdentChar(t_[after]);
    }

    qint64 readInteger() {
        skipBlanks();
        PropValue v = parseNumber();
        // A real such as 1.5 fails here. Child positions and collection indexes must be integers.
        if (v.kind != PropValue::Kind::Integer) fail(QStringLiteral("ожидается целое число"));
        return v.integer;
    }

    TextObject parseObject(int depth) {
        // The depth limit bounds recursion. Children, property values, list items and collection
        // items each add at least one level.
        if (depth > kMaxObjectTextNesting) fail(QStringLiteral("слишком глубокая вложенность"));
        TextObject o;
        if (nextWordIs(u"object"))
            o.header = TextObject::Header::Object;
        else if (nextWordIs(u"inherited"))
            o.header = TextObject::Header::Inherited;
        else if (nextWordIs(u"inline"))
            o.header = TextObject::Header::Inline;
        else
            fail(QStringLiteral("ожидается \"object\", найдено %1").arg(describeHere()));
        // nextWordIs only looked ahead, so the header word is consumed here.
        readIdent(); // the header word
        QString first = readIdent();
        skipBlanks();
        // With a colon, the first name is the object's name and the second is its class. Without
        // one, the first name is the class and the object stays unnamed.
        if (cur() == u':') {
            ++p_;
            o.name = first;
            o.className = readIdent();
        } else {
            o.className = first;
        }
        skipBlanks();
        if (cur() == u'[') {
            ++p_;
            // An optional "[n]" after the class is stored as childPos; the writer emits it only
            // when it is set.
            o.childPos = readInteger();
            expect(u']');
        }
        for (;;) {
            skipBlanks();
            if (atEnd())
                fail(QStringLiteral("нет \"end\" объекта %1").arg(o.name.isEmpty() ? o.className : o.name));
            if (nextWordIs(u"end")) {
                // The match ignored case, so exactly three characters are skipped whatever their
                // case.
                p_ += 3;
                break;
            }
            // Children and properties are stored in separate lists, so the order in which they
            // were interleaved in the source is lost.
            if (nextWordIs(u"object") || nextWordIs(u"inherited") || nextWordIs(u"inline")) {
                o.children.push_back(parseObject(depth + 1));
                continue;
            }
            o.props.push_back(parseProperty(depth));
        }
        return o;
    }

    Property parseProperty(int depth) {
        Property pr;
        pr.name = readIdent();
        expect(u'=');
        pr.value = parseValue(depth + 1);
        return pr;
    }

    PropValue parseValue(int depth) {
        if (depth > kMaxObjectTextNesting) fail(QStringLiteral("слишком глубокая вложенность"));
        skipBlanks();
        if (atEnd()) fail(QStringLiteral("ожидается значение, найден конец текста"));
        const QChar c = cur();
        // The first character picks the kind of value. A sign, "$" or digit starts a number. A
        // bare name such as pmNone becomes an identifier.
        if (c == u'\'' || c == u'#') return PropValue::ofString(parseString());
        if (c == u'-' || c == u'+' || c == u'$' || isDigit(c)) return parseNumber();
        if (isIdentStart(c)) return PropValue::ofIdent(readIdent());
        if (c == u'[') return parseSet();
        if (c == u'(') return parseList(depth);
        if (c == u'{') return parseBinary();
        if (c == u'<') return parseCollection(depth);
        fail(QStringLiteral("недопустимое значение %1").arg(describeHere()));
    }

    PropValue parseNumber() {
        const qsizetype start = p_;
        if (cur() == u'-' || cur() == u'+') ++p_;
        if (cur() == u'$') {
            ++p_;
            const qsizetype hs = p_;
            quint64 v = 0;
            while (p_ < t_.size() && hexDigit(t_[p_]) >= 0) {
                // At most 16 hex digits are accepted, so v fits in 64 bits. The cast to qint64
                // makes $FFFFFFFFFFFFFFFF read as -1, and a leading "-" then negates that result.
                if (p_ - hs >= 16) fail(QStringLiteral("число вне диапазона"));
                v = v * 16 + quint64(hexDigit(t_[p_]));
                ++p_;
            }
            if (p_ == hs) fail(QStringLiteral("ожидаются шестнадцатеричные цифры"));
            qint64 r = qint64(v);
            if (t_[start] == u'-') r = -r;
            return PropValue::ofInt(r);
        }
        const qsizetype ds = p_;
        while (p_ < t_.size() && isDigit(t_[p_]))
            ++p_;
        if (p_ == ds) fail(QStringLiteral("ожидается число"));
        bool isReal = false;
        // A dot counts only when a digit follows it. In "1." the number ends before the dot, and
        // that dot then fails the check below.
        if (p_ + 1 < t_.size() && t_[p_] == u'.' && isDigit(t_[p_ + 1])) {
            isReal = true;
            ++p_;
            while (p_ < t_.size() && isDigit(t_[p_]))
                ++p_;
        }
        // An exponent counts only when digits follow it. Otherwise "1e" leaves the "e" behind, and
        // it fails below as an invalid number.
        if (p_ < t_.size() && (t_[p_] == u'e' || t_[p_] == u'E')) {
            qsizetype q = p_ + 1;
            if (q < t_.size() && (t_[q] == u'+' || t_[q] == u'-')) ++q;
            if (q < t_.size() && isDigit(t_[q])) {
                isReal = true;
                p_ = q;
                while (p_ < t_.size() && isDigit(t_[p_]))
                    ++p_;
            }
        }
        // The text is captured before the suffix, so strtod and toLongLong never see the suffix.
        const QByteArray num = t_.mid(start, p_ - start).toLatin1();
        char suffix = 0;
        if (p_ < t_.size()) {
            const char16_t s = t_[p_].toLower().unicode();
            // An s, c or d in either case makes the value real and is stored as realSuffix. For
            // example, "3c" gives 3.0 with suffix 'c', but "3cx" fails as an invalid number.
            if ((s == 's' || s == 'c' || s == 'd') && (p_ + 1 >= t_.size() || !isIdentChar(t_[p_ + 1]))) {
                suffix = char(s);
                isReal = true;
                ++p_;
            }
        }
        if (p_ < t_.size() && isIdentChar(t_[p_])) fail(QStringLiteral("недопустимое число"));
        if (!isReal) {
            bool ok = false;
            // Integers outside the qint64 range fail instead of wrapping.
            const qint64 v = num.toLongLong(&ok);
            if (!ok) fail(QStringLiteral("число вне диапазона"));
            return PropValue::ofInt(v);
        }
        char* end = nullptr;
        const double d = std::strtod(num.constData(), &end);
        if (!std::isfinite(d)) fail(QStringLiteral("число вне диапазона"));
        PropValue v = PropValue::ofReal(d);
        v.realSuffix = suffix;
        return v;
    }

    // Quoted segments and #codes, directly adjacent or joined by "+".
    QString parseString() {
        // Example: 'it''s'#13#10 + 'x' yields it's, CR, LF and then x as one string.
        QString out;
        for (;;) {
            // one run of adjacent segments
            bool any = false;
            for (;;) {
                const QChar c = cur();
                if (c == u'\'') {
                    any = true;
                    ++p_;
                    for (;;) {
                        // A quoted segment cannot cross a line break. Longer texts are split into
                        // segments joined by "+".
                        if (atEnd() || t_[p_] == u'\n' || t_[p_] == u'\r')
                            fail(QStringLiteral("строка не закрыта кавычкой"));
                        if (t_[p_] == u'\'') {
                            if (p_ + 1 < t_.size() && t_[p_ + 1] == u'\'') {
                                out += u'\'';
                                p_ += 2;
                                continue;
                            }
                            ++p_;
                            break;
                        }
                        out += t_[p_++];
                    }
                } else if (c == u'#') {
                    any = true;
                    ++p_;
                    quint32 code = 0;
                    const qsizetype ds = p_;
                    if (cur() == u'$') {
                        ++p_;
                        const qsizetype hs = p_;
                        // Digits are consumed only while the code stays within 0x10FFFF. Once it
                        // goes over, the check below rejects it.
                        while (p_ < t_.size() && hexDigit(t_[p_]) >= 0 && code <= 0x10FFFF) {
                            code = code * 16 + quint32(hexDigit(t_[p_]));
                            ++p_;
                        }
                        if (p_ == hs) fail(QStringLiteral("ожидается код символа после \"#\""));
                    } else {
                        while (p_ < t_.size() && isDigit(t_[p_]) && code <= 0x10FFFF) {
                            code = code * 10 + quint32(t_[p_].unicode() - '0');
                            ++p_;
                        }
                        if (p_ == ds) fail(QStringLiteral("ожидается код символа после \"#\""));
                    }
                    if (code > 0x10FFFF ||
                        (p_ < t_.size() && (isDigit(t_[p_]) || (hexDigit(t_[p_]) >= 0 && t_[ds] == u'$'))))
                        fail(QStringLiteral("код символа вне диапазона"));
                    // Codes above 0xFFFF become a surrogate pair through fromUcs4. Smaller codes
                    // become a single QChar, so #65 adds "A".
                    if (code > 0xFFFF) {
                        const char32_t cp = code;
                        out += QString::fromUcs4(&cp, 1);
                    } else {
                        out += QChar(char16_t(code));
                    }
                } else {
                    break;
                }
            }
            if (!any) fail(QStringLiteral("ожидается строка, найдено %1").arg(describeHere()));
            // "+" joins a further run, possibly on the next line
            const qsizetype save = p_;
            const int saveLine = line_;
            skipBlanks();
            if (cur() == u'+') {
                ++p_;
                skipBlanks();
                if (cur() != u'\'' && cur() != u'#')
                    fail(QStringLiteral("после \"+\" ожидается строка, найдено %1").arg(describeHere()));
                continue;
            }
            p_ = save;
            line_ = saveLine;
            return out;
        }
    }

    // Names are separated by commas. "[]" gives an empty set, and a trailing comma fails inside
    // readIdent.
    PropValue parseSet() {
        ++p_; // [
        PropValue v;
        v.kind = PropValue::Kind::Set;
        skipBlanks();
        if (cur() == u']') {
            ++p_;
            return v;
        }
        for (;;) {
            v.set.append(readIdent());
            skipBlanks();
            if (cur() == u',') {
                ++p_;
                continue;
            }
            if (cur() == u']') {
                ++p_;
                return v;
            }
            fail(QStringLiteral("ожидается \",\" или \"]\", найдено %1").arg(describeHere()));
        }
    }

    // Items are separated only by blanks, with no commas. Each item may be any value and is parsed
    // one level deeper.
    PropValue parseList(int depth) {
        ++p_; // (
        PropValue v;
        v.kind = PropValue::Kind::List;
        for (;;) {
            skipBlanks();
            if (atEnd()) fail(QStringLiteral("список не закрыт \")\""));
            if (cur() == u')') {
                ++p_;
                return v;
            }
            v.list.push_back(parseValue(depth + 1));
        }
    }

    // Blanks may appear between any two digits, even inside one byte. For example, "{0A 1B}" gives
    // the bytes 0x0A and 0x1B.
    PropValue parseBinary() {
        ++p_; // {
        PropValue v;
        v.kind = PropValue::Kind::Binary;
        int high = -1;
        for (;;) {
            skipBlanks();
            if (atEnd()) fail(QStringLiteral("двоичные данные не закрыты \"}\""));
            const QChar c = cur();
            if (c == u'}') {
                ++p_;
                break;
            }
            const int d = hexDigit(c);
            if (d < 0) fail(QStringLiteral("недопустимый символ в двоичных данных %1").arg(describeHere()));
            ++p_;
            if (high < 0) {
                high = d;
            } else {
                v.binary.append(char(high * 16 + d));
                high = -1;
            }
        }
        if (high >= 0) fail(QStringLiteral("нечётное число цифр в двоичных данных"));
        return v;
    }

    // Each element is "item", an optional integer "[n]", its properties and then "end". An empty
    // "<>" gives an empty collection.
    PropValue parseCollection(int depth) {
        ++p_; // <
        PropValue v;
        v.kind = PropValue::Kind::Collection;
        for (;;) {
            skipBlanks();
            if (atEnd()) fail(QStringLiteral("коллекция не закрыта \">\""));
            if (cur() == u'>') {
                ++p_;
                return v;
            }
            if (!nextWordIs(u"item"))
                fail(QStringLiteral("ожидается \"item\", найдено %1").arg(describeHere()));
            p_ += 4;
            CollectionItem item;
            skipBlanks();
            if (cur() == u'[') {
                ++p_;
                item.index = readInteger();
                expect(u']');
            }
            for (;;) {
                skipBlanks();
                if (atEnd()) fail(QStringLiteral("нет \"end\" элемента коллекции"));
                if (nextWordIs(u"end")) {
                    p_ += 3;
                    break;
                }
                item.props.push_back(parseProperty(depth + 1));
            }
            v.items.push_back(std::move(item));
        }
    }
};

// Only ParseFailure is caught; any other exception passes through. error may be null, in which
// case only the empty optional reports the failure.
template <typename F> auto guarded(F&& f, ObjectTextError* error) -> std::optional<decltype(f())> {
    try {
        return f();
    } catch (const ParseFailure& e) {
        if (error) *error = ObjectTextError{e.line, e.message};
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- writer

// The layout is the component framework's own: two blanks of indent per level;
// a list opens with "(" on the property line, one item per line one level
// deeper, ")" right after the last item; a collection likewise with "<", each
// "item" ... "end" one level deeper and ">" right after the last "end"; binary
// data of 32 bytes or more starts on the next line, 32 bytes (64 hex digits)
// per line, "}" right after the last digits; a string longer than 64 characters
// starts on the next line (the property line keeps its "Name = ") and is cut
// every 64 characters.
constexpr int kStringLineLength = 64; // characters of a string per line
constexpr int kBytesPerLine = 32;     // bytes of binary data per line

// cur_ is the line being built; startLine indents it for the level that is current at that moment.
// newLine pushes it and starts the next line. finish must be called once at the end to push the
// final line. Raising level_ therefore affects only lines started afterwards.
class Emitter {
public:
    Emitter(QStringList& out, int level) : out_(out), level_(level) { startLine(); }
    void finish() { out_.append(cur_); }

    void startLine() {
        cur_.clear();
        cur_.fill(u' ', level_ * 2);
    }
    void newLine() {
        out_.append(cur_);
        startLine();
    }
    QString& cur() { return cur_; }
    int& level() { return level_; }

    void value(const PropValue& v) {
        using K = PropValue::Kind;
        switch (v.kind) {
        case K::Integer:
            cur_ += QString::number(v.integer);
            break;
        case K::Real:
            cur_ += objectRealText(v.real);
            if (v.realSuffix) cur_ += QChar(v.realSuffix);
            break;
        case K::Ident:
            cur_ += v.text;
            break;
        case K::String:
            string(v.text);
            break;
        case K::Set:
            cur_ += u'[';
            cur_ += v.set.join(QStringLiteral(", "));
            cur_ += u']';
            break;
        case K::List:
            // An empty list writes "()". Otherwise ")" lands on the last item's line, because no
            // newLine follows the loop.
            cur_ += u'(';
            ++level_;
            for (const PropValue& item : v.list) {
                newLine();
                value(item);
            }
            --level_;
            cur_ += u')';
            break;
        case K::Binary:
            binary(v.binary);
            break;
        case K::Collection:
            cur_ += u'<';
            ++level_;
            for (const CollectionItem& item : v.items) {
                newLine();
                cur_ += QStringLiteral("item");
                // An item index is written only when one was read or set. An item without
                // properties still gets its own "end" line.
                if (item.index) cur_ += QStringLiteral(" [%1]").arg(*item.index);
                ++level_;
                for (const Property& p : item.props) {
                    newLine();
                    property(p);
                }
                --level_;
                newLine();
                cur_ += QStringLiteral("end");
            }
            --level_;
            cur_ += u'>';
            break;
        }
    }

    void property(const Property& p) {
        cur_ += p.name;
        cur_ += QStringLiteral(" = ");
        value(p.value);
    }

private:
    QStringList& out_;
    QString cur_;
    int level_;

    // Codes 32 to 127 go inside quotes, except the quote itself, which is written as #39.
    static bool plain(char32_t c) { return c >= 32 && c != U'\'' && c <= 127; }

    // Printable ASCII goes in quotes, everything else as #code; a string longer
    // than one line starts on a line of its own, one level deeper, and is cut
    // every 64 characters with " +" at the end of each cut line.
    void string(const QString& s) {
        // Works on code points, so a character outside the BMP is written as one #code, never as
        // two surrogates.
        const QList<uint> cps = s.toUcs4();
        const qsizetype n = cps.size();
        if (n == 0) {
            cur_ += QStringLiteral("''");
            return;
        }
        // A string of exactly 64 code points stays on the property line. One of 65 or more moves
        // to separate lines, one level deeper.
        const bool multi = n > kStringLineLength;
        if (multi) ++level_;
        qsizetype i = 0;
        while (i < n) {
            if (multi) newLine();
            // k marks the first code point of the current output line. Both quoted runs and #codes
            // count towards its limit of 64.
            const qsizetype k = i;
            bool lineBreak = false;
            do {
                lineBreak = false;
                if (plain(cps[i])) {
                    const qsizetype j = i;
                    do {
                        ++i;
                    } while (i < n && plain(cps[i]) && i - k < kStringLineLength);
                    if (i - k >= kStringLineLength) lineBreak = true;
                    cur_ += u'\'';
                    for (qsizetype q = j; q < i; ++q)
                        cur_ += QChar(char16_t(cps[q]));
                    cur_ += u'\'';
                } else {
                    cur_ += u'#';
                    cur_ += QString::number(cps[i]);
                    ++i;
                    if (i - k >= kStringLineLength) lineBreak = true;
                }
                // Example: 70 plain characters give one quoted line of 64 ending in " +", then a
                // line with the remaining 6.
                if (lineBreak && i < n) cur_ += QStringLiteral(" +");
            } while (!lineBreak && i < n);
        }
        if (multi) --level_;
    }

    void binary(const QByteArray& b) {
        static const char hex[] = "0123456789ABCDEF";
        cur_ += u'{';
        ++level_;
        // Data under 32 bytes stays on the property line, as in "{0A1B}", and an empty array
        // writes "{}". Longer data puts each 32-byte chunk on its own deeper line.
        const bool multi = b.size() >= kBytesPerLine;
        qsizetype pos = 0;
        while (pos < b.size()) {
            if (multi) newLine();
            const qsizetype n = std::min<qsizetype>(kBytesPerLine, b.size() - pos);
            QString chunk(n * 2, Qt::Uninitialized);
            for (qsizetype i = 0; i < n; ++i) {
                const uchar c = uchar(b[pos + i]);
                chunk[2 * i] = QLatin1Char(hex[c >> 4]);
                chunk[2 * i + 1] = QLatin1Char(hex[c & 15]);
            }
            cur_ += chunk;
            pos += n;
        }
        --level_;
        cur_ += u'}';
    }
};

const char* headerWord(TextObject::Header h) {
    switch (h) {
    case TextObject::Header::Inherited:
        return "inherited ";
    case TextObject::Header::Inline:
        return "inline ";
    case TextObject::Header::Object:
        break;
    }
    return "object ";
}

// Each property gets its own Emitter at level + 1, so it starts on a fresh line. All properties
// are written before any child.
void writeObjectImpl(const TextObject& o, QStringList& out, int level) {
    QString head(level * 2, u' ');
    head += QLatin1String(headerWord(o.header));
    if (!o.name.isEmpty()) {
        head += o.name;
        head += QStringLiteral(": ");
    }
    head += o.className;
    if (o.childPos) head += QStringLiteral(" [%1]").arg(*o.childPos);
    out.append(head);
    for (const Property& p : o.props) {
        Emitter e(out, level + 1);
        e.property(p);
        e.finish();
    }
    for (const TextObject& c : o.children)
        writeObjectImpl(c, out, level + 1);
    out.append(QString(level * 2, u' ') + QStringLiteral("end"));
}

} // namespace

std::optional<TextObject> readObjectText(QStringView text, ObjectTextError* error) {
    return guarded([&] { return Parser(text).parseTopObject(); }, error);
}

std::optional<TextObject> readObjectText(const QStringList& lines, ObjectTextError* error) {
    // Lines are joined with LF, so a line number in an error equals the list index plus one.
    return readObjectText(QStringView(lines.join(u'\n')), error);
}

QStringList writeObjectText(const TextObject& object, int level) {
    QStringList out;
    writeObjectText(object, out, level);
    return out;
}

void writeObjectText(const TextObject& object, QStringList& out, int level) {
    writeObjectImpl(object, out, level);
}

std::optional<PropValue> readPropValue(QStringView text, ObjectTextError* error) {
    return guarded([&] { return Parser(text).parseTopValue(); }, error);
}

QString writePropValue(const PropValue& value) {
    QStringList lines;
    Emitter e(lines, 0);
    e.value(value);
    e.finish();
    // Values that span several lines come back joined with CR LF.
    return lines.join(QStringLiteral("\r\n"));
}

QString objectRealText(double v) {
    // NaN and infinities are written as 0.
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    // The fewest digits (15 to 17) that give the number back, shown as at least 16.
    int digits = 15;
    // The first digit count, from 15 upwards, whose text parses back to v is kept. If neither 15
    // nor 16 round-trips, 17 is used without a test.
    for (; digits < 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
    // buf: [-]d.ddd...e[+-]xx
    const char* s = buf;
    const bool neg = *s == '-';
    if (neg) ++s;
    QByteArray mant;
    mant.append(s[0]);
    const char* q = s + 1;
    if (*q == '.') ++q;
    while (*q && *q != 'e')
        mant.append(*q++);
    const int exp = (*q == 'e') ? std::atoi(q + 1) : 0;
    // Padding to 16 digits keeps mant.left(exp + 1) below in range, because the fixed branch
    // requires exp < 16.
    while (mant.size() < 16)
        mant.append('0');
    digits = int(mant.size());
    QByteArray out;
    if (neg) out.append('-');
    const bool allZero = mant.count('0') == mant.size();
    // The fixed layout is used when the last mantissa digit is at 10^-18 or above, which keeps
    // frac at 18 digits or fewer. Example: 1.5 gives "1.500000000000000000". 0.001 passes (-3 - 15
    // = -18) and gives "0.001000000000000000". 0.0001 fails and takes the exponent form.
    if (allZero || (exp < 16 && exp - (digits - 1) >= -18)) {
        // fixed layout with 18 decimals
        QByteArray intPart, frac;
        if (allZero) {
            intPart = "0";
        } else if (exp >= 0) {
            intPart = mant.left(exp + 1);
            frac = mant.mid(exp + 1);
        } else {
            intPart = "0";
            frac = QByteArray(-exp - 1, '0') + mant;
        }
        while (frac.size() < 18)
            frac.append('0');
        // A negative zero drops its sign, so it is written as "0." followed by 18 zeros.
        if (allZero && neg) out.clear(); // "-0" reads as 0 anyway
        out += intPart + '.' + frac;
    } else {
        // Exponent form with a signed exponent of at least four digits. 1e20 gives
        // "1.000000000000000E+0020", and 1e-4 gives "1.000000000000000E-0004".
        out.append(mant[0]);
        out.append('.');
        out.append(mant.mid(1));
        out.append('E');
        out.append(exp < 0 ? '-' : '+');
        out.append(QByteArray::number(std::abs(exp)).rightJustified(4, '0'));
    }
    return QString::fromLatin1(out);
}

} // namespace kordan
