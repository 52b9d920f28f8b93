/*
 * Draws a progress bar as a shaded cylinder into an off-screen image and copies that image to the
 * screen on paint. refresh and the range setters read Min, Max and Position from the scheme object
 * through the shared progress rules. takePosition keeps the position inside min_..max_, re-renders
 * only when the filled length or the percentage shown changed, and emits progressDone when such a
 * change lands on max_. render draws the bevels, the back and filled cylinders and the optional
 * text; resizeEvent and paintEvent keep frame_ the size of the widget.
 */
#include "ui/widgets/progresscyl.h"
#include "schemes/ownrules.h"

#include <QPainter>
#include <cmath>

namespace kordan::ui {
namespace {

// Maps the CylinderEffect name to a shading strength from 0 to 1; any name not listed, an empty
// one included, counts as the maximum.
double effectStrength(const QString& e) {
    if (e == u"ceFlat") return 0.0;
    if (e == u"ceUltraLow") return 0.2;
    if (e == u"ceLow") return 0.4;
    if (e == u"ceMedium") return 0.6;
    if (e == u"ceHigh") return 0.8;
    return 1.0; // ceMaximum
}

// Blends each channel linearly from a at t 0 to b at t 1, with t clamped; alpha is not carried
// over, so the result is opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = qBound(0.0, t, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Shading parameters of one of the two colour styles.
struct Style {
    double intensity = 4.0;
    double lightAngle = -3.0;
    double rangeRgb = 255;
};

// Property names are the prefix, a dot and the field, as in ForeStyle.Intensity; a field that is
// missing keeps the default of Style.
Style styleOf(const SchemeObject& o, QStringView prefix) {
    Style s;
    const QString p = prefix.toString() + u'.';
    // Zero means "not set" for these three.
    if (o.has(p + QStringLiteral("Intensity")) && o.real(p + QStringLiteral("Intensity")) != 0)
        s.intensity = o.real(p + QStringLiteral("Intensity"));
    if (o.has(p + QStringLiteral("LightAngle")) && o.real(p + QStringLiteral("LightAngle")) != 0)
        s.lightAngle = o.real(p + QStringLiteral("LightAngle"));
    if (o.has(p + QStringLiteral("RangeRGB")) && o.integer(p + QStringLiteral("RangeRGB")) != 0)
        s.rangeRgb = double(o.integer(p + QStringLiteral("RangeRGB")));
    return s;
}

// The colour of the cylinder at t (0..1 across it): dark edges, a lit stripe.
QColor cylinderColor(const QColor& base, const QColor& light, double t, double strength, const Style& s) {
    const double profile = std::sin(M_PI * t); // 0 at the edges, 1 in the middle
    const double range = qBound(0.0, s.rangeRgb / 255.0, 1.0);
    // The edges darken more with strength and RangeRGB: at strength 1 and range 255 the dark tone
    // is darker(220). The mix keeps 35 % of the base at the edges and all of it in the middle.
    QColor c = mix(base.darker(100 + int(120 * strength * range)), base, 0.35 + 0.65 * profile);
    // LightAngle moves the stripe by a twentieth per unit: the default -3 puts it at 0.35, and it
    // stays within 0.1..0.9.
    const double centre = qBound(0.1, 0.5 + s.lightAngle / 20.0, 0.9);
    // A higher Intensity narrows the stripe: 4 gives a width of 0.135, and any magnitude up to 1
    // gives the widest, 0.36.
    const double width = 0.06 + 0.3 / qMax(1.0, std::abs(s.intensity));
    // Gaussian falloff, 1 at the stripe centre; at full strength the lit colour takes at most 80 %
    // of the mix.
    const double spot = std::exp(-std::pow((t - centre) / width, 2.0));
    return mix(c, light, spot * strength * 0.8);
}

// Paints the rectangle one line at a time across its thickness, columns for a vertical bar and
// rows for a horizontal one. t runs from 0 on the first line to 1 on the last, and a single line
// gets 0.5 so there is no division by zero.
void fillCylinder(QPainter& p, const QRect& r, bool vertical, const QColor& base, const QColor& light,
                  double strength, const Style& s) {
    const int across = vertical ? r.width() : r.height();
    for (int i = 0; i < across; ++i) {
        const double t = across <= 1 ? 0.5 : double(i) / double(across - 1);
        p.setPen(cylinderColor(base, light, t, strength, s));
        if (vertical)
            p.drawLine(r.left() + i, r.top(), r.left() + i, r.bottom());
        else
            p.drawLine(r.left(), r.top() + i, r.right(), r.top() + i);
    }
}

} // namespace

TProgressCyl::TProgressCyl(SchemeObject& o, QWidget* parent) : QWidget(parent), ObjectWidget(o) {
    setMouseTracking(true);
    refresh();
}

void TProgressCyl::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    loadRange();
    // The stored position is taken as it is, without being written back.
    takePosition(rangeInt(o.integer(u"Position")), false);
    // Renders anyway, since takePosition returns early when the fill and percentage are unchanged,
    // while colours or text may still have changed.
    render();
    update();
}

void TProgressCyl::loadRange() {
    // Both ends pass through rangeInt; max_ is then at least min_ + 1, so Min 50 with Max 20 gives
    // the range 50..51.
    min_ = rangeInt(object().integer(u"Min"));
    max_ = qMax(min_ + 1, rangeInt(object().integer(u"Max"))); // an empty range shows an empty bar
}

void TProgressCyl::setMin(int v) {
    // The progress rule stores the new Min; rangeChanged then reloads the range and clamps the
    // shown position into it again.
    setProgressMin(object(), rangeInt(v));
    rangeChanged();
}

void TProgressCyl::setMax(int v) {
    setProgressMax(object(), rangeInt(v));
    rangeChanged();
}

void TProgressCyl::rangeChanged() {
    loadRange();
    takePosition(position_, false); // the rule has already moved the stored position
    render();
    update();
}

void TProgressCyl::setPosition(int v) {
    // A position set from outside is stored through the progress rule, and the value shown is read
    // back from the object.
    takePosition(v, true);
}

int TProgressCyl::length() const {
    return progressVertical(object()) ? height() : width();
}

void TProgressCyl::takePosition(int v, bool store) {
    // With store set, the rule writes Position for the current bar length and the stored value is
    // read back; without it v is used. Either way the result is clamped to min_..max_.
    if (store) setProgressPosition(object(), rangeInt(v), length());
    position_ = qBound(min_, store ? rangeInt(object().position()) : rangeInt(v), max_);
    // Repaints and tells of the end only when what is shown changed.
    const int filled = filledLength();
    const int pct = percent();
    // shownFilled_ and shownPercent_ start at -1, so the first call always renders.
    if (filled == shownFilled_ && pct == shownPercent_) return;
    shownFilled_ = filled;
    shownPercent_ = pct;
    render();
    update();
    // Emitted on every shown change that leaves the position at max_; a call that changes nothing
    // shown emits nothing.
    if (position_ == max_) emit progressDone();
}

int TProgressCyl::percent() const {
    return progressPercent(object());
}

int TProgressCyl::filledLength() const {
    return progressFilledLength(object(), length());
}

QString TProgressCyl::shownText() const {
    return progressText(object());
}

void TProgressCyl::resizeEvent(QResizeEvent*) {
    // A resize changes the filled length in pixels; recording it here keeps the next takePosition
    // from taking the resize for a change of position.
    shownFilled_ = filledLength();
    render();
}

void TProgressCyl::enterEvent(QEnterEvent*) {
    emit mouseEntered();
}
void TProgressCyl::leaveEvent(QEvent*) {
    emit mouseLeft();
}

void TProgressCyl::render() {
    const SchemeObject& o = object();
    // Nothing can be drawn into an empty widget, so frame_ is left null.
    if (width() <= 0 || height() <= 0) {
        frame_ = QImage();
        return;
    }
    // The frame is opaque, and the whole of it starts in the bevel colour, which shows wherever
    // nothing else is drawn.
    frame_ = QImage(size(), QImage::Format_RGB888);
    const bool vertical = progressVertical(o);
    const double strength = effectStrength(o.ident(u"CylinderEffect"));
    const int border = progressBorder(o);
    // BevelWidth is clamped to 0..50 pixels.
    const int bevel = int(boundI(0, o.integer(u"BevelWidth"), 50));
    QPainter p(&frame_);
    const QColor bevelColor = objectColor(o, u"BevelColor", palette().color(QPalette::Window));
    p.fillRect(frame_.rect(), bevelColor);
    // Draws one-pixel rings inward from r: bvRaised lights the top and left and darkens the bottom
    // and right, and any other kind but bvNone does the reverse. bvNone or a zero width draws
    // nothing.
    auto drawBevel = [&](const QRect& r, const QString& kind) {
        if (kind == u"bvNone" || bevel == 0) return;
        const bool raised = kind == u"bvRaised";
        for (int i = 0; i < bevel; ++i) {
            const QRect b = r.adjusted(i, i, -i - 1, -i - 1);
            p.setPen(raised ? bevelColor.lighter(150) : bevelColor.darker(150));
            p.drawLine(b.topLeft(), b.topRight());
            p.drawLine(b.topLeft(), b.bottomLeft());
            p.setPen(raised ? bevelColor.darker(150) : bevelColor.lighter(150));
            p.drawLine(b.bottomLeft(), b.bottomRight());
            p.drawLine(b.topRight(), b.bottomRight());
        }
    };
    drawBevel(frame_.rect(), o.ident(u"BevelOuter"));
    // The inner bevel rings are drawn in the band of bevel pixels just outside the inner
    // rectangle.
    const QRect inner = frame_.rect().adjusted(border, border, -border, -border);
    drawBevel(inner.adjusted(-bevel, -bevel, bevel, bevel), o.ident(u"BevelInner"));
    // When the borders take up the whole widget, only the bevels are shown.
    if (inner.isEmpty()) return;

    const QColor back = objectColor(o, u"BackColor", palette().color(QPalette::Window));
    // The back is shaded at half the strength, with a light 30 % brighter than the back colour.
    fillCylinder(p, inner, vertical, back, back.lighter(130), strength * 0.5, styleOf(o, u"BackStyle"));
    const int filled = filledLength();
    QRect bar = inner;
    // A vertical bar fills from the bottom up: with inner.bottom() at 99 and 30 pixels filled it
    // spans rows 70..99. A horizontal bar grows from the left.
    if (vertical)
        bar.setTop(inner.bottom() - filled + 1);
    else
        bar.setWidth(filled);
    // With no fill the bar is skipped, so only the back shows.
    if (filled > 0)
        fillCylinder(p, bar, vertical, objectColor(o, u"ForeLineColor", Qt::blue),
                     objectColor(o, u"ForeColor", Qt::white), strength, styleOf(o, u"ForeStyle"));
    p.setPen(objectColor(o, u"BackBorderColor", Qt::black));
    p.setBrush(Qt::NoBrush);
    // The rectangle is shrunk by one pixel on the right and bottom so that the one-pixel outline
    // stays inside inner.
    p.drawRect(inner.adjusted(0, 0, -1, -1));

    const QString text = shownText();
    if (text.isEmpty()) return;
    p.setFont(objectFont(o));
    const QColor fontColor = objectColor(o, u"Font.Color", Qt::black);
    const QString orient = o.ident(u"FontOrientation");
    // Writes the text centred in inner, shifted by offset. For the two vertical orientations the
    // painter moves to the centre and rotates, and the rectangle's width and height are swapped so
    // the text runs along the bar.
    auto drawText = [&](const QPoint& offset, const QColor& c) {
        p.save();
        p.setPen(c);
        QRect r = inner.translated(offset);
        if (orient == u"foTopToBottom" || orient == u"foBottomToTop") {
            p.translate(r.center());
            p.rotate(orient == u"foTopToBottom" ? 90 : -90);
            r = QRect(-r.height() / 2, -r.width() / 2, r.height(), r.width());
        }
        p.drawText(r, Qt::AlignCenter, text);
        p.restore();
    };
    const QString effect = o.ident(u"FontEffect");
    if (effect == u"feInvert") {
        // Over the bar the text takes the inverse of its colour.
        p.save();
        p.setClipRect(inner);
        // First, outside the bar, the text is drawn in its own colour; the clip is inner minus the
        // bar.
        p.setClipRegion(QRegion(inner).subtracted(QRegion(bar)));
        drawText(QPoint(), fontColor);
        // Then, over the bar only, each colour channel is inverted, so black text turns white.
        p.setClipRect(bar);
        drawText(QPoint(), QColor(255 - fontColor.red(), 255 - fontColor.green(), 255 - fontColor.blue()));
        p.restore();
        return;
    }
    // A shadow effect first draws the text one pixel up and left or down and right in
    // FontShadowColor; any other effect draws it plain.
    const QColor shadow = objectColor(o, u"FontShadowColor", palette().color(QPalette::Window));
    if (effect == u"feShadowTopLeft") drawText(QPoint(-1, -1), shadow);
    if (effect == u"feShadowBottomRight") drawText(QPoint(1, 1), shadow);
    drawText(QPoint(), fontColor);
}

void TProgressCyl::paintEvent(QPaintEvent*) {
    // A frame that no longer matches the widget size is rebuilt before it is copied.
    if (frame_.size() != size()) render();
    QPainter p(this);
    p.drawImage(0, 0, frame_);
}

} // namespace kordan::ui
