#pragma once
// One object of a scheme's object layer, as a model: its class, its name and
// its published properties in the order they were read. Properties this code
// does not know are carried and written back unchanged; reads of a property
// that is not stored give the class's default.
#include "model/schemes/objecttext.h"
#include "model/schemes/picture.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

namespace kordan {

class TrendChart;

class SchemeObject {
public:
    SchemeObject() = default;
    SchemeObject(const QString& className, const QString& name);
    explicit SchemeObject(TextObject text) : text_(std::move(text)) {}

    const QString& className() const { return text_.className; }
    void setClassName(const QString& c) { text_.className = c; }
    const QString& name() const { return text_.name; }
    void setName(const QString& n) {
        text_.name = n;
        watch_.touched();
    }
    // Component names are identifiers: a letter or underscore, then letters,
    // digits and underscores (ASCII). An empty name is allowed (unnamed object).
    static bool isValidName(QStringView name);

    // Kind code the object was created with (0 when not known).
    int kind() const { return kind_; }
    void setKind(int k) { kind_ = k; }

    // The whole text form: properties in order and nested objects (chart series ...).
    const TextObject& text() const { return text_; }
    // The text may be changed, the name too: the scheme holding the object is told.
    TextObject& text() {
        watch_.touched();
        return text_;
    }

    // Set by the scheme that holds the object: a flag it reads to know that
    // the name of one of its objects may have changed. Not copied with the object.
    class NameWatch {
    public:
        NameWatch() = default;
        NameWatch(const NameWatch&) {}
        NameWatch& operator=(const NameWatch&) {
            touched(); // the whole object is replaced, its name with it
            return *this;
        }
        void touched() const {
            if (flag) *flag = true;
        }
        bool* flag = nullptr;
    };
    NameWatch& nameWatch() { return watch_; }
    const std::vector<Property>& properties() const { return text_.props; }
    const std::vector<TextObject>& children() const { return text_.children; }

    QStringList toTextLines(int level = 0) const { return writeObjectText(text_, level); }

    // ---- raw access (names compared without regard to letter case)
    bool has(QStringView prop) const { return text_.find(prop) != nullptr; }
    const PropValue* value(QStringView prop) const;
    // Replaces the value in place, or appends the property when it is not stored yet.
    void set(QStringView prop, const PropValue& v);
    bool remove(QStringView prop);

    // The default of a property of this object's class; nullopt when there is none.
    std::optional<PropValue> defaultValue(QStringView prop) const { return classDefault(className(), prop); }
    static std::optional<PropValue> classDefault(QStringView className, QStringView prop);

    // ---- typed access: stored value, else the class default, else zero/empty
    qint64 integer(QStringView prop) const;
    double real(QStringView prop) const;
    bool boolean(QStringView prop) const;
    QString string(QStringView prop) const;
    QString ident(QStringView prop) const;
    QStringList identSet(QStringView prop) const;
    QStringList strings(QStringView prop) const; // a string list property ("Items.Strings")
    qint32 color(QStringView prop) const;        // colour value (names resolved)

    void setInteger(QStringView prop, qint64 v) { set(prop, PropValue::ofInt(v)); }
    void setReal(QStringView prop, double v) { set(prop, PropValue::ofReal(v)); }
    void setBoolean(QStringView prop, bool v) { set(prop, PropValue::ofBool(v)); }
    void setString(QStringView prop, const QString& v) { set(prop, PropValue::ofString(v)); }
    void setIdent(QStringView prop, const QString& v) { set(prop, PropValue::ofIdent(v)); }
    void setSet(QStringView prop, const QStringList& v) { set(prop, PropValue::ofSet(v)); }
    void setStrings(QStringView prop, const QStringList& v) { set(prop, PropValue::ofStrings(v)); }
    // Written as a colour name when the value has one ("clRed"), else as a number.
    void setColor(QStringView prop, qint32 v);

    // ---- the common properties
    int left() const { return int(integer(u"Left")); }
    int top() const { return int(integer(u"Top")); }
    int width() const { return int(integer(u"Width")); }
    int height() const { return int(integer(u"Height")); }
    void setLeft(int v) { setInteger(u"Left", v); }
    void setTop(int v) { setInteger(u"Top", v); }
    void setWidth(int v) { setInteger(u"Width", v); }
    void setHeight(int v) { setInteger(u"Height", v); }
    QString caption() const { return string(u"Caption"); }
    void setCaption(const QString& v) { setString(u"Caption", v); }
    qint32 colorValue() const { return color(u"Color"); }
    void setColorValue(qint32 v) { setColor(u"Color", v); }
    QString hint() const { return string(u"Hint"); }
    void setHint(const QString& v) { setString(u"Hint", v); }
    bool visible() const { return boolean(u"Visible"); }
    void setVisible(bool v) { setBoolean(u"Visible", v); }
    qint64 tag() const { return integer(u"Tag"); }
    void setTag(qint64 v) { setInteger(u"Tag", v); }
    QString helpKeyword() const { return string(u"HelpKeyword"); }
    void setHelpKeyword(const QString& v) { setString(u"HelpKeyword", v); }
    // The object's script: the lines of HelpKeyword.
    QStringList scriptLines() const;
    void setScriptLines(const QStringList& lines);

    QString fontName() const { return string(u"Font.Name"); }
    void setFontName(const QString& v) { setString(u"Font.Name", v); }
    int fontHeight() const { return int(integer(u"Font.Height")); } // negative: character height in pixels
    void setFontHeight(int v) { setInteger(u"Font.Height", v); }
    int fontSize() const; // points at 96 pixels per inch
    void setFontSize(int points);
    qint32 fontColor() const { return color(u"Font.Color"); }
    void setFontColor(qint32 v) { setColor(u"Font.Color", v); }
    QStringList fontStyle() const { return identSet(u"Font.Style"); }
    void setFontStyle(const QStringList& v) { setSet(u"Font.Style", v); }
    QString fontCharset() const { return ident(u"Font.Charset"); }

    // NamePerem (n = 1), NamePerem2 ... NamePerem8.
    QString namePerem(int n = 1) const { return string(namePeremProperty(n)); }
    void setNamePerem(const QString& v, int n = 1) { setString(namePeremProperty(n), v); }
    static QString namePeremProperty(int n);
    QString namePeremTU() const { return string(u"NamePeremTU"); }
    void setNamePeremTU(const QString& v) { setString(u"NamePeremTU", v); }
    // Every variable name the object is bound by (non-empty ones, in property order).
    QStringList boundNames() const;

    // ---- own-class properties used throughout the display and control rules
    bool isSwitch() const { return boolean(u"Switch"); }
    qint64 onOff() const { return integer(u"OnOff"); }
    void setOnOff(qint64 v) { setInteger(u"OnOff", v); }
    bool isUstavka() const { return boolean(u"Ustavka"); }
    QString formula() const { return string(u"Formula"); }
    qint64 position() const { return integer(u"Position"); }
    void setPosition(qint64 v) { setInteger(u"Position", v); }

    // ---- pictures: "Picture", "PicOn", "PicOFF"
    // Classes whose pictures live in files beside the scheme ("img", "ivs2").
    bool keepsPicturesInFiles() const;
    static bool keepsPicturesInFiles(QStringView className);
    // The graphic bytes as a file holds them, and their format (None when absent).
    // A picture kept in a file wins over the picture data of the text.
    QByteArray pictureFile(QStringView slot) const;
    PictureFormat pictureFormat(QStringView slot) const;
    QImage picture(QStringView slot) const;
    // Stores an image (encoded in format) as the picture.
    void setPicture(QStringView slot, const QImage& image, PictureFormat format = PictureFormat::Bitmap);
    // Stores picture file bytes as they are.
    void setPictureFile(QStringView slot, const QByteArray& file, PictureFormat format);
    void clearPicture(QStringView slot);

    // Pictures kept in files ("img", "ivs2") for the classes that do so.
    struct FilePicture {
        QByteArray bytes;
        PictureFormat format = PictureFormat::None;
    };
    const FilePicture* filePicture(QStringView slot) const;
    void setFilePicture(QStringView slot, const QByteArray& bytes, PictureFormat format);

    // ---- run-time display state, never stored
    // Which picture a two-state picture shows: what "Picture" holds (as loaded
    // or created), its "on" or "off" picture, or the placeholder of a value
    // that is neither state. The display rules set it; the views draw it.
    enum class ShownPicture { Stored, On, Off, Placeholder };
    ShownPicture shownPicture() const { return shownPicture_; }
    void setShownPicture(ShownPicture s) { shownPicture_ = s; }
    // The cells of a string grid as scripts fill them (column, row), never stored.
    QString cell(int col, int row) const {
        const auto it = cells_.find({col, row});
        return it == cells_.end() ? QString() : it->second;
    }
    void setCell(int col, int row, const QString& text) { cells_[{col, row}] = text; }
    const std::map<std::pair<int, int>, QString>& cells() const { return cells_; }

    // Rows of a list box shown dimmed while the program runs (cleared alarms
    // waiting for their acknowledgement), never stored.
    const std::vector<int>& dimmedItems() const { return dimmedItems_; }
    void setDimmedItems(std::vector<int> rows) { dimmedItems_ = std::move(rows); }

    // The points a chart gains while the program runs (trends/trendchart.h),
    // never stored; copies share them, so an undone edit keeps them.
    std::shared_ptr<TrendChart>& chartPoints() const { return chartPoints_; }

private:
    TextObject text_;
    int kind_ = 0;
    ShownPicture shownPicture_ = ShownPicture::Stored;
    std::map<std::pair<int, int>, QString> cells_;
    std::map<QString, FilePicture> filePictures_; // key: slot name in lower case
    NameWatch watch_;
    mutable std::shared_ptr<TrendChart> chartPoints_;
    std::vector<int> dimmedItems_;
};

} // namespace kordan
