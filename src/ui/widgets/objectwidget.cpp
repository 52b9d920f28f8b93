/*
 * Helpers shared by the object widgets: they turn a SchemeObject's stored properties into Qt
 * geometry, fonts, colours and cursors, and paint the small preset pictures. applyCommon is the
 * main path: it takes the class default size from defaultObjectSize, bounds the stored geometry,
 * and builds the font through objectFont. The colour helpers resolve clNone and clDefault through
 * objectColor. The picture helpers are independent: fixed preset images, colour-key transparency
 * for bitmaps, and placement of a picture inside a box.
 */
#include "ui/widgets/objectwidget.h"

#include "model/schemes/colors.h"

#include <QBitmap>
#include <QPainter>
#include <QWidget>

namespace kordan::ui {

// A plain cast over the widget's type: yields nullptr for any QWidget that does not also derive
// from ObjectWidget.
ObjectWidget* objectWidgetOf(QWidget* w) {
    return dynamic_cast<ObjectWidget*>(w);
}

QSize defaultObjectSize(QStringView c) {
    struct Entry {
        const char16_t* cls;
        int w, h;
    };
    static const Entry table[] = {
        {u"TButton", 75, 25},          {u"TBitBtn", 75, 25},         {u"TLabel", 32, 13},
        {u"TStaticText", 40, 17},      {u"TListBox", 121, 97},       {u"TStringGrid", 320, 120},
        {u"TDateTimePicker", 186, 21}, {u"TImage", 105, 105},        {u"TShape", 65, 65},
        {u"TRxSwitch", 50, 60},        {u"TRxClock", 100, 41},       {u"TChart", 400, 250},
        {u"TChartTimer", 400, 250},    {u"TTrackBarVs", 150, 45},    {u"TProgressBarVs", 150, 16},
        {u"TProgressCyl", 150, 22},    {u"TPTrackBarVs", 150, 30},   {u"TOrImage", 105, 105},
        {u"TimageVS", 105, 105},       {u"TImageVS2", 105, 105},     {u"TImagePic", 105, 105},
        {u"TStaticTextVs", 65, 20},    {u"TAlarmListBox", 300, 97},  {u"TAbValueInd", 150, 50},
        {u"TAbBar", 50, 150},          {u"TAbVBar", 50, 150},        {u"TAbHBar", 150, 50},
        {u"TAbThermometer", 60, 180},  {u"TAbTank", 100, 120},       {u"TAbVMeter", 60, 180},
        {u"TAbHMeter", 180, 60},       {u"TAb120Meter", 150, 110},   {u"TAb180Meter", 150, 100},
        {u"TAb270Meter", 150, 150},    {u"TAbMiniTrend", 200, 120},  {u"TAbTrend", 300, 180},
        {u"TAbDial", 100, 100},        {u"TAbGearDial", 100, 100},   {u"TAbHSlider", 150, 40},
        {u"TAbVSlider", 40, 150},      {u"TAbLED", 24, 24},          {u"TAbColBitBtn", 75, 30},
        {u"TAbRockerSwitch", 30, 50},  {u"TAbToggleSwitch", 30, 50},
    };
    // The class name is matched without regard to case, so "tbutton" gets 75x25; an unknown class
    // falls through to 80x40.
    for (const Entry& e : table)
        if (c.compare(QStringView(e.cls), Qt::CaseInsensitive) == 0) return QSize(e.w, e.h);
    return QSize(80, 40);
}

// Properties are read as prefix plus a dot plus a field, so the default prefix reads Font.Name,
// Font.Height and Font.Style.
QFont objectFont(const SchemeObject& o, QStringView prefix) {
    const QString p = prefix.toString() + u'.';
    QFont f;
    QString family = o.string(p + QStringLiteral("Name"));
    // The old desktop's bitmap fonts have no counterpart here; their look is a plain sans face.
    if (family.isEmpty() || family == u"MS Sans Serif" || family == u"System")
        family = QStringLiteral("Sans Serif");
    f.setFamily(family);
    const qint64 h = o.integer(p + QStringLiteral("Height"));
    // A negative Height is a pixel size, so -11 gives 11 px. A positive one is a cell height cut
    // to three quarters with integer division, so 16 gives 12 px and 13 gives 9 px. Zero leaves
    // the default size. Both are held within 1..1000.
    if (h < 0)
        f.setPixelSize(int(boundI(1, -h, 1000)));
    else if (h > 0)
        f.setPixelSize(int(boundI(1, h * 3 / 4, 1000))); // a cell height: leave out the leading
    // Style is a set of identifiers, and each flag is matched without regard to case; absent flags
    // clear the attribute.
    const QStringList style = o.identSet(p + QStringLiteral("Style"));
    f.setBold(style.contains(u"fsBold", Qt::CaseInsensitive));
    f.setItalic(style.contains(u"fsItalic", Qt::CaseInsensitive));
    f.setUnderline(style.contains(u"fsUnderline", Qt::CaseInsensitive));
    f.setStrikeOut(style.contains(u"fsStrikeOut", Qt::CaseInsensitive));
    return f;
}

QColor objectColor(const SchemeObject& o, QStringView prop, const QColor& fallback) {
    // The fallback comes back at once only when the property is neither stored nor has a default.
    // Otherwise the stored or default colour is decoded.
    if (!o.has(prop) && !o.defaultValue(prop)) return fallback;
    const qint32 c = o.color(prop);
    if (c == kClNone) return QColor(Qt::transparent);
    if (c == kClDefault) return fallback;
    return colorToQColor(c);
}

QColor firstColor(const SchemeObject& o, std::initializer_list<const char16_t*> props,
                  const QColor& fallback) {
    // Only the first stored property is tried, and later ones are ignored even if that one is
    // clDefault, in which case objectColor returns the fallback.
    for (const char16_t* p : props)
        if (o.has(QStringView(p))) return objectColor(o, QStringView(p), fallback);
    return fallback;
}

// Same first-stored rule as firstColor, for real-valued properties; an unstored list yields the
// fallback unconverted.
double firstReal(const SchemeObject& o, std::initializer_list<const char16_t*> props, double fallback) {
    for (const char16_t* p : props)
        if (o.has(QStringView(p))) return o.real(QStringView(p));
    return fallback;
}

void applyCommon(QWidget* w, const SchemeObject& o) {
    // Called at every value update: only what differs is handed to the widget,
    // so a new value does not relayout fonts or cursors.
    const QSize def = defaultObjectSize(o.className());
    // Width and Height fall back to the class default size only when not stored; Left and Top read
    // whatever the object gives for an unstored property.
    const qint64 width = o.has(u"Width") ? o.integer(u"Width") : def.width();
    const qint64 height = o.has(u"Height") ? o.integer(u"Height") : def.height();
    // Sizes from a damaged file must not ask for gigantic off-screen pictures.
    const QRect geometry(int(boundI(-100000, o.integer(u"Left"), 100000)),
                         int(boundI(-100000, o.integer(u"Top"), 100000)), int(boundI(0, width, 20000)),
                         int(boundI(0, height, 20000)));
    // Each setter is guarded by a comparison so an unchanged property triggers no geometry,
    // visibility or font work.
    if (w->geometry() != geometry) w->setGeometry(geometry);
    // isVisibleTo the parent reflects the widget's own shown or hidden state, independent of
    // whether its ancestors are currently shown.
    if (w->isVisibleTo(w->parentWidget()) != o.visible()) w->setVisible(o.visible());
    if (w->isEnabled() != o.boolean(u"Enabled")) w->setEnabled(o.boolean(u"Enabled"));
    const QString tip = o.boolean(u"ShowHint") ? o.hint() : QString();
    if (w->toolTip() != tip) w->setToolTip(tip);
    const QString cursor = o.ident(u"Cursor");
    const Qt::CursorShape shape = cursor.compare(u"crHandPoint", Qt::CaseInsensitive) == 0
                                      ? Qt::PointingHandCursor
                                  : cursor.compare(u"crCross", Qt::CaseInsensitive) == 0 ? Qt::CrossCursor
                                                                                         : Qt::ArrowCursor;
    // An arrow cursor is expressed by unsetting, so the widget inherits its parent's cursor;
    // WA_SetCursor tells whether an explicit cursor is present.
    if (shape == Qt::ArrowCursor) {
        if (w->testAttribute(Qt::WA_SetCursor)) w->unsetCursor();
    } else if (!w->testAttribute(Qt::WA_SetCursor) || w->cursor().shape() != shape) {
        w->setCursor(shape);
    }
    const QFont font = objectFont(o);
    if (w->font() != font) w->setFont(font);
}

const QImage& placeholderPicture() {
    // Built once on the first call, and the returned reference stays valid for the rest of the
    // program.
    static const QImage image = [] {
        QImage img(24, 24, QImage::Format_ARGB32);
        img.fill(QColor(230, 230, 230));
        QPainter p(&img);
        p.setPen(QPen(QColor(128, 128, 128), 1));
        p.drawRect(0, 0, 23, 23);
        p.setPen(QPen(QColor(200, 40, 40), 2));
        p.drawLine(6, 6, 17, 17);
        p.drawLine(17, 6, 6, 17);
        return img;
    }();
    return image;
}

QImage lampPicture(bool on) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient centre sits up and left of the ellipse's centre, giving an off-centre
    // highlight; on is pale yellow to red, off is grey to green.
    QRadialGradient g(12, 12, 18);
    g.setColorAt(0, on ? QColor(255, 255, 200) : QColor(200, 200, 200));
    g.setColorAt(1, on ? QColor(230, 30, 30) : QColor(60, 110, 60));
    p.setBrush(g);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(2, 2, 28, 28);
    return img;
}

QImage switchPicture(bool on) {
    QImage img(32, 48, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(on ? QColor(220, 30, 30) : QColor(30, 170, 30));
    // On is one filled red rectangle; off is an unfilled outline with a smaller green rectangle
    // inside it.
    if (on) {
        p.drawRect(4, 4, 24, 40);
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawRect(4, 4, 24, 40);
        p.setBrush(QColor(30, 170, 30));
        p.drawRect(8, 8, 16, 32);
    }
    return img;
}

QImage transparentBitmap(const QImage& image) {
    // Null images and images that already carry alpha are returned as they are; only opaque
    // formats get the colour key.
    if (image.isNull() || image.hasAlphaChannel()) return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // The key is the bottom-left pixel. Matching compares only the RGB bits, and each match
    // becomes fully transparent black.
    const QRgb key = out.pixel(0, out.height() - 1);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
    }
    return out;
}

QRect pictureTarget(const QSize& pic, const QRect& box, bool stretch, bool proportional, bool center) {
    if (pic.isEmpty()) return QRect();
    QSize size = pic;
    // Stretch always scales. Proportional alone only shrinks pictures larger than the box. With
    // proportional scaling, a 200x100 picture in a 100x100 box becomes 100x50; without it, the
    // picture takes the box size.
    if (stretch || (proportional && (pic.width() > box.width() || pic.height() > box.height()))) {
        size = proportional ? pic.scaled(box.size(), Qt::KeepAspectRatio) : box.size();
    }
    QPoint topLeft = box.topLeft();
    // Centering the 100x50 example offsets it by (0,25); a picture larger than the box gets
    // negative offsets and overhangs equally on both sides.
    if (center) topLeft += QPoint((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
    return QRect(topLeft, size);
}

} // namespace kordan::ui
