/*
 * Implements SchemeObject's property access over its text form: raw lookups work on the stored
 * property list only, while the typed getters fall back to a per-class default table and then to
 * zero or empty. The default table is keyed by class name, with "*" rows used for any class that
 * has no row of its own; TImageVS2 is looked up as TimageVS. Pictures live either as a ".Data"
 * binary property of the text or, for the classes that keep pictures in files, in a map keyed by
 * the lower-case slot name, and reads look in the map first. Colours pass through colorFromIdent
 * and colorToIdent, so a colour name and its number stand for each other.
 */
#include "model/schemes/schemeobject.h"

#include "model/schemes/colors.h"

#include <cmath>

namespace kordan {
namespace {

// One default row; className is compared without regard to case after baseClass maps the asked
// class.
struct DefaultEntry {
    const char* className; // "*" for every class
    const char* prop;
    PropValue value;
};

PropValue I(qint64 v) {
    return PropValue::ofInt(v);
}
PropValue B(bool v) {
    return PropValue::ofBool(v);
}
// Decoded as UTF-8 so the Cyrillic captions of the table come through intact; N below uses
// Latin-1, which covers the ASCII identifiers it is given.
PropValue S(const char* v) {
    return PropValue::ofString(QString::fromUtf8(v));
}
PropValue N(const char* v) {
    return PropValue::ofIdent(QString::fromLatin1(v));
}
PropValue C(qint32 v) {
    return PropValue::ofInt(v);
}
PropValue R(double v) {
    return PropValue::ofReal(v);
}

// Defaults of properties that are not stored because they hold their default.
const std::vector<DefaultEntry>& defaults() {
    // Built once, on the first call. A class row wins over a "*" row whatever their order, so
    // TStaticTextVs gets Font.Height -13 rather than the common -11; among rows for the same class
    // and property only the first counts.
    static const std::vector<DefaultEntry> table = {
        // value text
        {"TStaticTextVs", "Caption", S("0000")},
        {"TStaticTextVs", "Font.Name", S("System")},
        {"TStaticTextVs", "Font.Height", I(-13)},
        {"TStaticTextVs", "HiHiLevel", R(0)},
        {"TStaticTextVs", "HiLevel", R(0)},
        {"TStaticTextVs", "LoLevel", R(0)},
        {"TStaticTextVs", "LoLoLevel", R(0)},
        {"TStaticTextVs", "AlarmColor", N("clRed")},
        {"TStaticTextVs", "NormalColor", C(rgbColor(12, 244, 12))},
        {"TStaticTextVs", "PredLevelColor", N("clYellow")},
        {"TStaticTextVs", "Decnimal", I(2)},
        {"TStaticTextVs", "SetDecim", B(true)},
        {"TStaticTextVs", "TextRegim", B(false)},
        {"TStaticTextVs", "Ustavka", B(false)},
        {"TStaticTextVs", "Alignment", N("taCenter")},
        {"TStaticTextVs", "BorderStyle", N("sbsSunken")},
        // two-state pictures
        {"TimageVS", "StringON", S("Включен")},
        {"TimageVS", "StringOFF", S("Отключен")},
        {"TimageVS", "Switch", B(false)},
        {"TimageVS", "OnOff", I(0)},
        {"TimageVS", "ElmStyle", N("esBlinker")},
        {"TimageVS", "TagOn", I(0)},
        {"TimageVS", "TagOFF", I(0)},
        {"TimageVS", "Ask_before_Switch", B(false)},
        // own slider
        {"TPTrackBarVs", "Min", I(0)},
        {"TPTrackBarVs", "Max", I(10)},
        {"TPTrackBarVs", "Position", I(0)},
        {"TPTrackBarVs", "SelStart", I(0)},
        {"TPTrackBarVs", "SelEnd", I(0)},
        {"TPTrackBarVs", "LineSize", I(1)},
        {"TPTrackBarVs", "PageSize", I(2)},
        {"TPTrackBarVs", "Thickness", I(6)},
        {"TPTrackBarVs", "Padding", I(10)},
        {"TPTrackBarVs", "FocusPadding", I(0)},
        {"TPTrackBarVs", "Orientation", N("trHorizontal")},
        {"TPTrackBarVs", "ClickFocus", B(false)},
        {"TPTrackBarVs", "SliderVisible", B(true)},
        {"TPTrackBarVs", "PosHighlight", B(true)},
        {"TPTrackBarVs", "ShadowColor", N("clBtnShadow")},
        {"TPTrackBarVs", "HighlightColor", N("clBtnHighlight")},
        {"TPTrackBarVs", "TrackColor", N("clWindow")},
        {"TPTrackBarVs", "SelectionColor", N("clHighlight")},
        {"TPTrackBarVs", "PosHighlightColor", N("clBtnText")},
        {"TPTrackBarVs", "Width", I(150)},
        {"TPTrackBarVs", "Height", I(30)},
        // cylinder progress bar
        {"TProgressCyl", "Min", I(0)},
        {"TProgressCyl", "Max", I(100)},
        {"TProgressCyl", "Step", I(1)},
        {"TProgressCyl", "Position", I(0)},
        {"TProgressCyl", "StopAtMax", B(true)},
        {"TProgressCyl", "ShowText", B(true)},
        {"TProgressCyl", "Text", S("%")},
        {"TProgressCyl", "TextDone", S("")},
        {"TProgressCyl", "FontEffect", N("feShadowBottomRight")},
        {"TProgressCyl", "FontShadowColor", N("clBtnFace")},
        {"TProgressCyl", "FontOrientation", N("foLeftToRight")},
        {"TProgressCyl", "CylinderEffect", N("ceMaximum")},
        {"TProgressCyl", "ProEffect", N("peCustom")},
        {"TProgressCyl", "ForeColor", N("clWhite")},
        {"TProgressCyl", "ForeLineColor", N("clHighlight")},
        {"TProgressCyl", "BackColor", N("clBtnFace")},
        {"TProgressCyl", "BackBorderColor", N("clBlack")},
        {"TProgressCyl", "BevelColor", N("clBtnFace")},
        {"TProgressCyl", "BevelInner", N("bvRaised")},
        {"TProgressCyl", "BevelOuter", N("bvLowered")},
        {"TProgressCyl", "BevelWidth", I(1)},
        {"TProgressCyl", "BorderWidth", I(2)},
        {"TProgressCyl", "Width", I(150)},
        {"TProgressCyl", "Height", I(22)},
        {"TProgressCyl", "Font.Name", S("Arial")},
        {"TProgressCyl", "Font.Height", I(-12)},
        {"TProgressCyl", "Font.Style", PropValue::ofSet({QStringLiteral("fsBold")})},
        {"TProgressCyl", "Font.Color", N("clBlack")},
        // picture with effects
        {"TOrImage", "Width", I(105)},
        {"TOrImage", "Height", I(105)},
        // every control
        {"*", "Visible", B(true)},
        {"*", "Enabled", B(true)},
        {"*", "Color", N("clBtnFace")},
        {"*", "Font.Name", S("MS Sans Serif")},
        {"*", "Font.Height", I(-11)},
        {"*", "Font.Color", N("clWindowText")},
        {"*", "Font.Charset", N("DEFAULT_CHARSET")},
        {"*", "Font.Style", PropValue::ofSet({})},
    };
    return table;
}

// TImageVS2 derives from TimageVS and shares its defaults.
QStringView baseClass(QStringView c) {
    // Only TImageVS2 is mapped; the comparison ignores case, so "timagevs2" maps too.
    if (c.compare(u"TImageVS2", Qt::CaseInsensitive) == 0) return u"TimageVS";
    return c;
}

// Lower-casing makes "PicOn" and "picon" name the same entry of filePictures_.
QString slotKey(QStringView slot) {
    return slot.toString().toLower();
}
// For example "Picture" becomes "Picture.Data", the property that holds picture data in the text.
QString dataProp(QStringView slot) {
    return slot.toString() + QStringLiteral(".Data");
}

} // namespace

SchemeObject::SchemeObject(const QString& className, const QString& name) {
    text_.className = className;
    text_.name = name;
}

// Digits are accepted only after the first character, and any non-ASCII character is refused:
// "_a1" passes, "1a" fails. An empty name passes because the loop never runs.
bool SchemeObject::isValidName(QStringView name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
        if (!letter && !(i > 0 && u >= '0' && u <= '9')) return false;
    }
    return true;
}

const PropValue* SchemeObject::value(QStringView prop) const {
    const Property* p = text_.find(prop);
    return p ? &p->value : nullptr;
}

// A replaced property keeps the spelling it was read with; a new one is appended, so the order in
// which properties were read is kept.
void SchemeObject::set(QStringView prop, const PropValue& v) {
    if (Property* p = text_.find(prop)) {
        p->value = v;
        return;
    }
    text_.props.push_back(Property{prop.toString(), v});
}

// Only the first property matching without regard to case is removed; false when none is stored.
bool SchemeObject::remove(QStringView prop) {
    for (auto it = text_.props.begin(); it != text_.props.end(); ++it) {
        if (it->name.compare(prop, Qt::CaseInsensitive) == 0) {
            text_.props.erase(it);
            return true;
        }
    }
    return false;
}

// Example: ("TImageVS2", "Switch") maps to TimageVS and returns false; ("TPTrackBarVs",
// "Font.Name") has no class row, so it falls to the "*" value "MS Sans Serif".
std::optional<PropValue> SchemeObject::classDefault(QStringView className, QStringView prop) {
    const QStringView cls = baseClass(className);
    const DefaultEntry* common = nullptr;
    for (const DefaultEntry& e : defaults()) {
        if (prop.compare(QLatin1String(e.prop), Qt::CaseInsensitive) != 0) continue;
        if (e.className[0] == '*') {
            if (!common) common = &e;
        } else if (cls.compare(QLatin1String(e.className), Qt::CaseInsensitive) == 0) {
            return e.value;
        }
    }
    if (common) return common->value;
    return std::nullopt;
}

namespace {
// The default is built into holder, so the pointer returned stays valid only as long as the
// caller's holder lives.
const PropValue* valueOrDefault(const SchemeObject& o, QStringView prop, std::optional<PropValue>& holder) {
    if (const PropValue* v = o.value(prop)) return v;
    holder = o.defaultValue(prop);
    return holder ? &*holder : nullptr;
}
} // namespace

// Reals round half away from zero (2.5 gives 3, -2.5 gives -3). An ident "True" gives 1 and a
// colour name gives its value; any other ident, and every other kind, gives 0.
qint64 SchemeObject::integer(QStringView prop) const {
    std::optional<PropValue> h;
    const PropValue* v = valueOrDefault(*this, prop, h);
    if (!v) return 0;
    switch (v->kind) {
    case PropValue::Kind::Integer:
        return v->integer;
    case PropValue::Kind::Real:
        return qint64(std::llround(v->real));
    case PropValue::Kind::Ident:
        if (v->text.compare(u"True", Qt::CaseInsensitive) == 0) return 1;
        if (auto c = colorFromIdent(v->text)) return *c;
        return 0;
    default:
        return 0;
    }
}

// Only number kinds convert; anything else, or nothing at all, gives 0.0.
double SchemeObject::real(QStringView prop) const {
    std::optional<PropValue> h;
    const PropValue* v = valueOrDefault(*this, prop, h);
    return v && v->isNumber() ? v->toDouble() : 0.0;
}

bool SchemeObject::boolean(QStringView prop) const {
    std::optional<PropValue> h;
    const PropValue* v = valueOrDefault(*this, prop, h);
    return v && v->toBool(false);
}

// Ident text is returned as well, so a colour name such as "clRed" reads back as text, while a
// number gives an empty string.
QString SchemeObject::string(QStringView prop) const {
    std::optional<PropValue> h;
    const PropValue* v = valueOrDefault(*this, prop, h);
    if (!v) return QString();
    if (v->kind == PropValue::Kind::String || v->kind == PropValue::Kind::Ident) return v->text;
    return QString();
}

// An integer is written out in decimal, so a colour stored as 255 reads as "255".
QString SchemeObject::ident(QStringView prop) const {
    std::optional<PropValue> h;
    const PropValue* v = valueOrDefault(*this, prop, h);
    if (!v) return QString();
    if (v->kind == PropValue::Kind::Ident || v->kind == PropValue::Kind::String) return v->text;
    if (v->kind == PropValue::Kind::Integer) return QString::number(v->integer);
    return QString();
}

QStringList SchemeObject::identSet(QStringView prop) const {
    std::optional<PropValue> h;
    const PropValue* v = valueOrDefault(*this, prop, h);
    return v && v->kind == PropValue::Kind::Set ? v->set : QStringList();
}

// Reads only the stored value: the default table is not consulted here.
QStringList SchemeObject::strings(QStringView prop) const {
    const PropValue* v = value(prop);
    return v && v->kind == PropValue::Kind::List ? v->toStrings() : QStringList();
}

// Integers are cut to 32 bits; a name that colorFromIdent does not know gives 0.
qint32 SchemeObject::color(QStringView prop) const {
    std::optional<PropValue> h;
    const PropValue* v = valueOrDefault(*this, prop, h);
    if (!v) return 0;
    if (v->kind == PropValue::Kind::Integer) return qint32(v->integer);
    if (v->kind == PropValue::Kind::Ident) return colorFromIdent(v->text).value_or(0);
    return 0;
}

// An empty name from colorToIdent means the value has no name, so the number itself is stored.
void SchemeObject::setColor(QStringView prop, qint32 v) {
    const QString name = colorToIdent(v);
    set(prop, name.isEmpty() ? PropValue::ofInt(v) : PropValue::ofIdent(name));
}

// CRLF is turned into LF before lone CRs are, so "a\r\nb\rc\r\n" becomes ["a","b","c",""], and the
// trailing empty line is then dropped to give ["a","b","c"].
QStringList SchemeObject::scriptLines() const {
    QString s = helpKeyword();
    if (s.isEmpty()) return {};
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    QStringList lines = s.split(u'\n');
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Joined with CRLF and no line end after the last line, the form that scriptLines splits back.
void SchemeObject::setScriptLines(const QStringList& lines) {
    setHelpKeyword(lines.join(QStringLiteral("\r\n")));
}

// A negative height is pixels at 96 per inch: -13 gives 13*72/96 = 9.75, rounded to 10 points, and
// the common default -11 gives 8. A height of zero or more is returned as it is.
int SchemeObject::fontSize() const {
    const int h = fontHeight();
    return h < 0 ? int(std::lround(-h * 72.0 / 96.0)) : h;
}

// The inverse of fontSize: 8 points gives 8*96/72 ≈ 10.67, stored as -11.
void SchemeObject::setFontSize(int points) {
    setFontHeight(-int(std::lround(points * 96.0 / 72.0)));
}

// Any n of 1 or less, zero and negatives included, names the plain "NamePerem"; 3 gives
// "NamePerem3".
QString SchemeObject::namePeremProperty(int n) {
    if (n <= 1) return QStringLiteral("NamePerem");
    return QStringLiteral("NamePerem%1").arg(n);
}

// The prefix test ignores case, so NamePeremTU counts too. Only stored non-empty String values are
// listed: defaults and ident values are not.
QStringList SchemeObject::boundNames() const {
    QStringList out;
    for (const Property& p : text_.props) {
        if (!p.name.startsWith(u"NamePerem", Qt::CaseInsensitive)) continue;
        if (p.value.kind == PropValue::Kind::String && !p.value.text.isEmpty()) out.append(p.value.text);
    }
    return out;
}

bool SchemeObject::keepsPicturesInFiles(QStringView c) {
    return c.compare(u"TImagePic", Qt::CaseInsensitive) == 0 ||
           c.compare(u"TImageVS2", Qt::CaseInsensitive) == 0;
}
bool SchemeObject::keepsPicturesInFiles() const {
    return keepsPicturesInFiles(className());
}

const SchemeObject::FilePicture* SchemeObject::filePicture(QStringView slot) const {
    auto it = filePictures_.find(slotKey(slot));
    return it == filePictures_.end() ? nullptr : &it->second;
}

// Empty bytes remove the slot's entry instead of storing an empty picture.
void SchemeObject::setFilePicture(QStringView slot, const QByteArray& bytes, PictureFormat format) {
    if (bytes.isEmpty())
        filePictures_.erase(slotKey(slot));
    else
        filePictures_[slotKey(slot)] = FilePicture{bytes, format};
}

// A file-kept picture wins; otherwise only a Binary ".Data" property is unwrapped by
// pictureDataFile, and any other kind gives empty bytes.
QByteArray SchemeObject::pictureFile(QStringView slot) const {
    if (const FilePicture* f = filePicture(slot)) return f->bytes;
    const PropValue* v = value(dataProp(slot));
    if (!v || v->kind != PropValue::Kind::Binary) return QByteArray();
    return pictureDataFile(v->binary);
}

// The same lookup order as pictureFile, so the format always belongs to the bytes pictureFile
// returns.
PictureFormat SchemeObject::pictureFormat(QStringView slot) const {
    if (const FilePicture* f = filePicture(slot)) return f->format;
    const PropValue* v = value(dataProp(slot));
    if (!v || v->kind != PropValue::Kind::Binary) return PictureFormat::None;
    return pictureDataFormat(v->binary);
}

QImage SchemeObject::picture(QStringView slot) const {
    return decodePictureFile(pictureFile(slot));
}

// A null image clears the slot. The recorded format is sniffed from the encoded bytes rather than
// taken from the format asked for.
void SchemeObject::setPicture(QStringView slot, const QImage& image, PictureFormat format) {
    if (image.isNull()) {
        clearPicture(slot);
        return;
    }
    const QByteArray file = encodePictureFile(image, format);
    setPictureFile(slot, file, sniffPictureFile(file));
}

// Classes that keep pictures in files store the bytes in the map; the others get a Binary ".Data"
// property wrapped by makePictureData.
void SchemeObject::setPictureFile(QStringView slot, const QByteArray& file, PictureFormat format) {
    if (keepsPicturesInFiles()) {
        setFilePicture(slot, file, format);
        return;
    }
    set(dataProp(slot), PropValue::ofBinary(makePictureData(format, file)));
}

// Both stores are cleared whatever the class, so no stale picture is left in either.
void SchemeObject::clearPicture(QStringView slot) {
    filePictures_.erase(slotKey(slot));
    remove(dataProp(slot));
}

} // namespace kordan
