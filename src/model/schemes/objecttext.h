#pragma once
// The object text form: the text in which scheme objects keep their published
// properties (scheme file object records, ".obj" files, the object clipboard).
//
//   object Sttx1: TStaticTextVs
//     Left = 10
//     Caption = #1058#1077#1082#1089#1090
//     Font.Style = [fsBold]
//     Items.Strings = (
//       'a'
//       'b')
//     Picture.Data = {
//       0754426974...}
//     Columns = <
//       item
//         Width = 5
//       end>
//     object Series1: TLineSeries
//     end
//   end
//
// The reader accepts everything the component framework wrote; the writer
// lays the text out exactly as the framework did, so a text written here and
// read back writes out byte for byte the same.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kordan {

struct Property;

// One "item ... end" of a collection value.
struct CollectionItem {
    std::optional<qint64> index; // "item [n]"
    std::vector<Property> props;
    bool operator==(const CollectionItem&) const;
};

struct PropValue {
    enum class Kind { Integer, Real, Ident, String, Set, List, Binary, Collection };

    Kind kind = Kind::Integer;
    qint64 integer = 0;
    double real = 0;
    char realSuffix = 0; // 's' single, 'c' currency, 'd' date, 0 none
    QString text;        // Ident or String
    QStringList set;     // Set: element names
    std::vector<PropValue> list;
    QByteArray binary;
    std::vector<CollectionItem> items;

    static PropValue ofInt(qint64 v);
    static PropValue ofReal(double v);
    static PropValue ofIdent(const QString& v);
    static PropValue ofString(const QString& v);
    static PropValue ofBool(bool v) { return ofIdent(v ? QStringLiteral("True") : QStringLiteral("False")); }
    static PropValue ofSet(const QStringList& v);
    static PropValue ofStrings(const QStringList& v); // a list of strings
    static PropValue ofBinary(const QByteArray& v);

    bool isNumber() const { return kind == Kind::Integer || kind == Kind::Real; }
    double toDouble() const { return kind == Kind::Real ? real : double(integer); }
    // True/False identifiers (any case) or a number other than 0; def for anything else.
    bool toBool(bool def) const {
        if (kind == Kind::Ident) return text.compare(u"True", Qt::CaseInsensitive) == 0;
        if (isNumber()) return toDouble() != 0;
        return def;
    }
    // The strings of a list value (non-string items are skipped).
    QStringList toStrings() const;

    bool operator==(const PropValue&) const;
};

struct Property {
    QString name; // may be dotted: "Font.Style"
    PropValue value;
    bool operator==(const Property&) const = default;
};

struct TextObject {
    enum class Header { Object, Inherited, Inline };

    Header header = Header::Object;
    QString name; // may be empty ("object TClass")
    QString className;
    std::optional<qint64> childPos; // "object A: TB [2]"
    std::vector<Property> props;
    std::vector<TextObject> children;

    const Property* find(QStringView propName) const;
    Property* find(QStringView propName);
    bool operator==(const TextObject&) const = default;
};

struct ObjectTextError {
    int line = 0; // 1-based line of the text where the error was found
    QString message;
    QString text() const; // "строка N: message"
};

// Deepest nesting of objects, lists and collections the reader accepts.
inline constexpr int kMaxObjectTextNesting = 64;

// Reads one object block. Text after the final "end" other than blanks is an error.
std::optional<TextObject> readObjectText(QStringView text, ObjectTextError* error = nullptr);
std::optional<TextObject> readObjectText(const QStringList& lines, ObjectTextError* error = nullptr);

// Writes an object block as lines, the header at the given nesting level.
QStringList writeObjectText(const TextObject& object, int level = 0);
void writeObjectText(const TextObject& object, QStringList& out, int level = 0);

// Single values, as they appear to the right of "Name = " (used by tests and editors).
std::optional<PropValue> readPropValue(QStringView text, ObjectTextError* error = nullptr);
QString writePropValue(const PropValue& value); // lines joined with CR LF

// The text of a real value: 16 significant digits with 18 decimals ("4.000000000000000000"),
// 17 digits when 16 would not give back the same number, and the exponent form
// ("1.000000000000000E-0020") when the number does not fit that fixed layout.
QString objectRealText(double v);

} // namespace kordan
