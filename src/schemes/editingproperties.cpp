/*
 * Builds the rows a property inspector lists for a scheme object, writes each row's value as text,
 * and parses typed text back into a PropValue. propertyRows puts Name first, then the stored
 * properties in file order, then the unstored common and class rows. A case-insensitive set of
 * seen names keeps only the first row of each name, so a stored property hides the common row of
 * the same name. propertyText reads the stored value, else the object's default, else the class
 * list. parsePropertyText reverses propertyText by row type; picture, font and collection rows
 * always fail because they are edited elsewhere.
 */
#include "schemes/editingproperties.h"

#include "common/numbers.h"
#include "model/schemes/colors.h"
#include "model/schemes/objectkinds.h"

#include <QSet>

namespace kordan {
namespace {

// Compared case-insensitively; these classes get one Picture row.
bool isPictureClass(QStringView c) {
    return c.compare(u"TImage", Qt::CaseInsensitive) == 0 ||
           c.compare(u"TImagePic", Qt::CaseInsensitive) == 0 ||
           c.compare(u"TOrImage", Qt::CaseInsensitive) == 0;
}
// Two-state classes get three picture rows (Picture, PicOn, PicOFF) instead of the single one.
bool isTwoStateClass(QStringView c) {
    return c.compare(u"TimageVS", Qt::CaseInsensitive) == 0 ||
           c.compare(u"TImageVS2", Qt::CaseInsensitive) == 0;
}
// Classes that get a Caption row even when the object stores no caption.
bool hasCaption(QStringView c) {
    static const char16_t* const classes[] = {u"TButton",     u"TBitBtn",       u"TLabel",
                                              u"TStaticText", u"TStaticTextVs", u"TRxSwitch"};
    for (const char16_t* k : classes)
        if (c.compare(QStringView(k), Qt::CaseInsensitive) == 0) return true;
    return false;
}
// Suffix test, so "Font.Color", "SeriesColor" and "BorderColour" all count as colour names.
bool isColourName(QStringView name) {
    return name.endsWith(u"Color", Qt::CaseInsensitive) || name.endsWith(u"Colour", Qt::CaseInsensitive);
}

// Only an identifier counts, so a quoted string 'True' stays a Text value.
bool isBool(const PropValue& v) {
    return v.kind == PropValue::Kind::Ident && (v.text.compare(u"True", Qt::CaseInsensitive) == 0 ||
                                                v.text.compare(u"False", Qt::CaseInsensitive) == 0);
}

// Order matters: the colour-name test comes first, so Color = clRed (an Ident) is a Colour row,
// not an Enumeration. The boolean test comes before the switch, so True and False do not fall into
// Enumeration either.
PropertyType typeOf(QStringView name, const PropValue& v) {
    using K = PropValue::Kind;
    if (isColourName(name) && (v.kind == K::Integer || v.kind == K::Ident)) return PropertyType::Colour;
    if (isBool(v)) return PropertyType::Boolean;
    switch (v.kind) {
    case K::Integer:
    case K::Real:
        return PropertyType::Number;
    case K::String:
        return PropertyType::Text;
    case K::Ident:
        return PropertyType::Enumeration;
    case K::Set:
        return PropertyType::Set;
    case K::List:
        return PropertyType::Strings;
    case K::Binary:
        return PropertyType::Picture;
    case K::Collection:
        return PropertyType::Collection;
    }
    // Reached only for a kind the switch does not list.
    return PropertyType::Text;
}

QString pictureSlotOf(QStringView prop) {
    // "PicOn.Data" gives "PicOn": chopped(5) drops ".Data". Any other name gives an empty string,
    // meaning no picture slot.
    if (prop.endsWith(u".Data", Qt::CaseInsensitive)) return prop.chopped(5).toString();
    return {};
}

} // namespace

std::vector<PropertyRow> propertyRows(const SchemeObject& o) {
    std::vector<PropertyRow> rows;
    QSet<QString> seen;
    // The key is lower-cased, so a stored "left" and the common "Left" give a single row: the
    // stored one, in its own spelling.
    auto add = [&](const QString& name, PropertyType type, bool stored, bool integer = false) {
        const QString key = name.toLower();
        if (seen.contains(key)) return;
        seen.insert(key);
        rows.push_back({name, type, stored, integer});
    };
    // Name is always the first row; a stored Name property later in the loop is dropped as a
    // duplicate.
    add(QStringLiteral("Name"), PropertyType::Text, true);
    bool fontRow = false;
    for (const Property& p : o.properties()) {
        const QString slot = pictureSlotOf(p.name);
        // Only a binary value becomes a picture row; a ".Data" property of any other kind falls
        // through to an ordinary row.
        if (!slot.isEmpty() && p.value.kind == PropValue::Kind::Binary) {
            add(slot, PropertyType::Picture, true);
            continue;
        }
        // The Font row goes in just before the first stored Font.* property, and that property
        // still gets its own row below.
        if (p.name.startsWith(u"Font.", Qt::CaseInsensitive) && !fontRow) {
            add(QStringLiteral("Font"), PropertyType::Font, true);
            fontRow = true;
        }
        // The integer flag follows the stored kind: an Integer value makes the row take whole
        // numbers only, while a Real value lets it take fractions.
        add(p.name, typeOf(p.name, p.value), true, p.value.kind == PropValue::Kind::Integer);
    }
    auto common = [&](const QString& name, PropertyType type, bool integer = false) {
        add(name, type, false, integer);
    };
    // Chart series are no controls: their own few properties only.
    if (o.className().endsWith(u"Series", Qt::CaseInsensitive)) {
        // Series return here, before any of the control rows are added.
        common(QStringLiteral("Title"), PropertyType::Text);
        common(QStringLiteral("SeriesColor"), PropertyType::Colour);
        return rows;
    }
    // The published properties every control has, shown with their defaults.
    common(QStringLiteral("Left"), PropertyType::Number, true);
    common(QStringLiteral("Top"), PropertyType::Number, true);
    common(QStringLiteral("Width"), PropertyType::Number, true);
    common(QStringLiteral("Height"), PropertyType::Number, true);
    if (hasCaption(o.className())) common(QStringLiteral("Caption"), PropertyType::Text);
    common(QStringLiteral("Color"), PropertyType::Colour);
    // Skipped when the loop above has already added the Font row.
    if (!fontRow) common(QStringLiteral("Font"), PropertyType::Font);
    common(QStringLiteral("Font.Name"), PropertyType::Text);
    common(QStringLiteral("Font.Height"), PropertyType::Number, true);
    common(QStringLiteral("Font.Color"), PropertyType::Colour);
    common(QStringLiteral("Font.Style"), PropertyType::Set);
    common(QStringLiteral("Hint"), PropertyType::Text);
    common(QStringLiteral("ShowHint"), PropertyType::Boolean);
    common(QStringLiteral("Visible"), PropertyType::Boolean);
    common(QStringLiteral("Enabled"), PropertyType::Boolean);
    common(QStringLiteral("Tag"), PropertyType::Number, true);
    common(QStringLiteral("HelpKeyword"), PropertyType::Text);
    // Tested before the picture classes; the two name lists share no entry.
    if (isTwoStateClass(o.className())) {
        common(QStringLiteral("Picture"), PropertyType::Picture);
        common(QStringLiteral("PicOn"), PropertyType::Picture);
        common(QStringLiteral("PicOFF"), PropertyType::Picture);
    } else if (isPictureClass(o.className())) {
        common(QStringLiteral("Picture"), PropertyType::Picture);
    }
    // What the class adds: binding, levels, texts, switching -- each with its default.
    for (const ClassProperty& p : classProperties(o.className()))
        common(p.name, typeOf(p.name, p.value), p.value.kind == PropValue::Kind::Integer);
    return rows;
}

QString propertyText(const SchemeObject& o, const PropertyRow& row) {
    // Name is read through name(), not from the property list.
    if (row.name.compare(u"Name", Qt::CaseInsensitive) == 0) return o.name();
    switch (row.type) {
    case PropertyType::Font:
        // The font's name and size, joined by a comma.
        return QStringLiteral("%1, %2").arg(o.fontName()).arg(o.fontSize());
    case PropertyType::Picture: {
        const PictureFormat f = o.pictureFormat(row.name);
        // A picture shows only whether one is present, never its data.
        return f == PictureFormat::None ? QStringLiteral("(нет)") : QStringLiteral("(Рисунок)");
    }
    default:
        break;
    }
    // holder keeps a default value alive, so v can point into it.
    std::optional<PropValue> holder;
    const PropValue* v = o.value(row.name);
    if (!v) {
        // Lookup order: object default, then the class list. The class loop does not break, so the
        // last matching entry wins.
        holder = o.defaultValue(row.name);
        if (!holder)
            for (const ClassProperty& c : classProperties(o.className()))
                if (row.name.compare(c.name, Qt::CaseInsensitive) == 0) holder = c.value;
        if (!holder) return {};
        v = &*holder;
    }
    using K = PropValue::Kind;
    switch (v->kind) {
    case K::Integer:
        return QString::number(v->integer);
    case K::Real:
        return floatToStr(v->real);
    case K::String:
    case K::Ident:
        return v->text;
    case K::Set:
        // A set is written with brackets and comma separators, e.g. "[fsBold, fsItalic]".
        return QStringLiteral("[") + v->set.join(QStringLiteral(", ")) + QStringLiteral("]");
    case K::List:
        // A string list shows only its line count.
        return QStringLiteral("(Строки: %1)").arg(v->toStrings().size());
    case K::Binary:
        return QStringLiteral("(Данные)");
    case K::Collection:
        return QStringLiteral("(Коллекция: %1)").arg(v->items.size());
    }
    return {};
}

QStringList enumerationValues(QStringView p) {
    auto is = [&](const char16_t* n) { return p.compare(QStringView(n), Qt::CaseInsensitive) == 0; };
    // Names match case-insensitively; any property not listed gives an empty list.
    if (is(u"Align")) return {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
    if (is(u"Alignment")) return {"taLeftJustify", "taRightJustify", "taCenter"};
    if (is(u"ElmStyle")) return {"esBlinker", "esLamp", "esKvadrat", "esCustom"};
    if (is(u"BorderStyle")) return {"sbsNone", "sbsSingle", "sbsSunken", "bsNone", "bsSingle"};
    if (is(u"Orientation")) return {"trHorizontal", "trVertical"};
    if (is(u"Font.Charset")) return {"DEFAULT_CHARSET", "ANSI_CHARSET", "RUSSIAN_CHARSET", "SYMBOL_CHARSET"};
    if (is(u"Shape"))
        return {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"};
    if (is(u"Layout")) return {"tlTop", "tlCenter", "tlBottom"};
    if (is(u"Cursor")) return {"crDefault", "crHandPoint", "crArrow", "crCross"};
    if (is(u"Mask")) return {"MsHour", "MsMinutes", "MsSecs"};
    if (is(u"AllowPanning")) return {"pmNone", "pmHorizontal", "pmVertical", "pmBoth"};
    if (is(u"Legend.Alignment")) return {"laLeft", "laRight", "laTop", "laBottom"};
    return {};
}

std::optional<PropValue> parsePropertyText(const PropertyRow& row, const QString& text, QString* error) {
    auto fail = [&](const QString& e) -> std::optional<PropValue> {
        if (error) *error = e;
        return std::nullopt;
    };
    // t is trimmed for parsing, but Text rows keep the untrimmed text, and error messages quote it
    // as typed.
    const QString t = text.trimmed();
    switch (row.type) {
    case PropertyType::Number: {
        if (row.integer) {
            bool ok = false;
            // toLongLong rejects "12.5" and "1,5", so an integer row takes whole numbers only.
            const qint64 v = t.toLongLong(&ok);
            if (!ok) return fail(QStringLiteral("\"%1\" - не целое число").arg(text));
            return PropValue::ofInt(v);
        }
        QString n = t;
        // A decimal comma is allowed: "1,5" becomes the Real 1.5, while "3" stays an Integer
        // because parseInt is tried first.
        n.replace(u',', u'.');
        if (auto i = parseInt(n)) return PropValue::ofInt(*i);
        if (auto d = parseFloat(n)) return PropValue::ofReal(*d);
        return fail(QStringLiteral("\"%1\" - не число").arg(text));
    }
    case PropertyType::Text:
        return PropValue::ofString(text);
    case PropertyType::Colour: {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok) return PropValue::ofInt(v);
        if (t.startsWith(u'$')) {
            // "$" marks hex. The cast through quint32 keeps the low 32 bits, so "$FFFFFFFF" is
            // stored as -1.
            const qint64 h = t.mid(1).toLongLong(&ok, 16);
            if (ok) return PropValue::ofInt(qint32(quint32(h)));
        }
        // A colour identifier is kept as an identifier, not turned into a number.
        if (colorFromIdent(t)) return PropValue::ofIdent(t);
        return fail(QStringLiteral("\"%1\" - не цвет").arg(text));
    }
    case PropertyType::Boolean:
        if (t.compare(u"True", Qt::CaseInsensitive) == 0) return PropValue::ofBool(true);
        if (t.compare(u"False", Qt::CaseInsensitive) == 0) return PropValue::ofBool(false);
        return fail(QStringLiteral("\"%1\" - не True и не False").arg(text));
    case PropertyType::Enumeration:
        // Any valid name is accepted, not just the values enumerationValues knows.
        if (!SchemeObject::isValidName(t) || t.isEmpty())
            return fail(QStringLiteral("\"%1\" - недопустимое значение").arg(text));
        return PropValue::ofIdent(t);
    case PropertyType::Set: {
        QString inner = t;
        // The brackets are optional and empty parts are skipped, so "[]" gives an empty set and
        // "fsBold,fsItalic" gives two items.
        if (inner.startsWith(u'[')) inner = inner.mid(1);
        if (inner.endsWith(u']')) inner.chop(1);
        QStringList items;
        for (const QString& part : inner.split(u',', Qt::SkipEmptyParts)) {
            const QString item = part.trimmed();
            if (!SchemeObject::isValidName(item) || item.isEmpty())
                return fail(QStringLiteral("\"%1\" - недопустимое значение").arg(text));
            items << item;
        }
        return PropValue::ofSet(items);
    }
    case PropertyType::Strings: {
        QString norm = text;
        // CRLF is made LF first. One trailing empty line is dropped, so "a\nb\n" gives two lines
        // and an empty text gives no lines.
        norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList lines = norm.split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return PropValue::ofStrings(lines);
    }
    case PropertyType::Picture:
    case PropertyType::Font:
    case PropertyType::Collection:
        // These row types drop through to the error after the switch.
        break;
    }
    return fail(QStringLiteral("Это свойство правится своим редактором"));
}

} // namespace kordan
