/*
 * InstrumentView draws one of several gauge looks chosen by class name through lookOf, reading
 * value, range, colours, status and texts from the object on every paint. The value becomes a
 * fraction of the range clamped to 0..1, which places bars, pointers, levels and knobs. In run
 * mode dials and sliders take a left-button press and drag, turn the pointer position into a
 * value, write it to the object and report ValueChanged. TrendView keeps the latest value of each
 * channel; a timer running only in run mode appends them to bounded histories that paint as lines
 * scrolling left.
 */
#include "ui/widgets/instruments.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kordan::ui {
namespace {

// Per-channel history limit; the oldest sample goes first.
constexpr int kMaxSamples = 2000;

// Seven significant digits for every shown value.
QString valueText(double v) {
    return QString::number(v, 'g', 7);
}

struct Colors {
    QColor face, text, accent, on, off;
};

// Several property names are offered for some colours, each with a default; the face falls back to
// the widget's window colour.
Colors colorsOf(const SchemeObject& o, const QColor& window) {
    Colors c;
    c.face = objectColor(o, u"Color", window);
    c.text = objectColor(o, u"Font.Color", Qt::black);
    c.accent = firstColor(o, {u"BarColor", u"PointerColor", u"ColorBar", u"Bar.Color"}, QColor(0, 170, 0));
    c.on = firstColor(o, {u"ColorOn", u"LED.ColorOn"}, QColor(40, 230, 40));
    c.off = firstColor(o, {u"ColorOff", u"LED.ColorOff"}, QColor(20, 80, 20));
    return c;
}

// Scale marks along a line from a to b with the range's end values.
void linearScale(QPainter& p, QPointF a, QPointF b, QPointF tickDir, double from, double to, bool labels) {
    // Eleven marks; the ends and the middle (every fifth) are 6 pixels long, the rest 3.
    for (int i = 0; i <= 10; ++i) {
        const QPointF at = a + (b - a) * (i / 10.0);
        const double len = i % 5 == 0 ? 6 : 3;
        p.drawLine(at, at + tickDir * len);
    }
    if (!labels) return;
    // Labels beside the ends of an upright scale.
    const QFontMetrics fm = p.fontMetrics();
    auto label = [&](QPointF at, double v) {
        // Text goes 9 pixels out along tickDir, lowered by half the ascent to centre it on the
        // mark.
        p.drawText(at + tickDir * 9 + QPointF(0, fm.ascent() / 2.0 - 1), valueText(v));
    };
    label(a, from);
    label(b, to);
}

} // namespace

// Case-insensitive; on no match *look is left untouched and false returned. TAbBar and TAbVBar
// both give the vertical bar.
bool InstrumentView::lookOf(QStringView c, Look* look) {
    struct Entry {
        const char16_t* cls;
        Look look;
    };
    static const Entry table[] = {
        {u"TAbValueInd", Look::ValueIndicator},
        {u"TAbBar", Look::VBar},
        {u"TAbVBar", Look::VBar},
        {u"TAbHBar", Look::HBar},
        {u"TAbThermometer", Look::Thermometer},
        {u"TAbTank", Look::Tank},
        {u"TAbVMeter", Look::VMeter},
        {u"TAbHMeter", Look::HMeter},
        {u"TAb120Meter", Look::Meter120},
        {u"TAb180Meter", Look::Meter180},
        {u"TAb270Meter", Look::Meter270},
        {u"TAbDial", Look::Dial},
        {u"TAbGearDial", Look::GearDial},
        {u"TAbHSlider", Look::HSlider},
        {u"TAbVSlider", Look::VSlider},
        {u"TAbLED", Look::Led},
        {u"TAbColBitBtn", Look::ColorButton},
        {u"TAbRockerSwitch", Look::RockerSwitch},
        {u"TAbToggleSwitch", Look::ToggleSwitch},
    };
    for (const Entry& e : table)
        if (c.compare(QStringView(e.cls), Qt::CaseInsensitive) == 0) {
            *look = e.look;
            return true;
        }
    return false;
}

InstrumentView::InstrumentView(SchemeObject& o, Look look, QWidget* parent)
    : ObjectWidgetOf(o, parent), look_(look) {
    refresh();
}

void InstrumentView::refresh() {
    applyCommon(this, object());
    update();
}

double InstrumentView::value() const {
    const double v = object().real(u"Value");
    // A NaN or infinite value shows as 0.
    return std::isfinite(v) ? v : 0.0;
}
double InstrumentView::rangeFrom() const {
    return firstReal(object(), {u"SignalSettings.ValueFrom"}, 0.0);
}
double InstrumentView::rangeTo() const {
    const double to = firstReal(object(), {u"SignalSettings.ValueTo"}, 100.0);
    // Equal ends are widened by 1 so no fraction divides by zero; a reversed range is kept and
    // simply runs the other way.
    return to == rangeFrom() ? rangeFrom() + 1 : to;
}

bool InstrumentView::settable() const {
    // Only these four looks take a value from the mouse.
    return look_ == Look::Dial || look_ == Look::GearDial || look_ == Look::HSlider || look_ == Look::VSlider;
}

double InstrumentView::valueAt(const QPoint& p) const {
    double frac = 0;
    // Same 8-pixel inset as the sliders' painting, so the knob follows the pointer.
    const QRectF r = QRectF(rect()).adjusted(8, 8, -8, -8);
    if (look_ == Look::HSlider) {
        frac = r.width() > 0 ? (p.x() - r.left()) / r.width() : 0;
    } else if (look_ == Look::VSlider) {
        frac = r.height() > 0 ? (r.bottom() - p.y()) / r.height() : 0;
    } else {
        // Dials turn through 270 degrees, from bottom left (225) clockwise to bottom right (-45).
        const QPointF d = QPointF(p) - QRectF(rect()).center();
        double a = std::atan2(-d.y(), d.x()) * 180 / M_PI; // counter-clockwise from east
        // Degrees clockwise from 225, the same start and 270-degree sweep the dial paints.
        // Example: pointer straight above the centre: a = 90, fromStart = 135, frac 0.5. Straight
        // below gives 315, clamped to 1; slightly left of that wraps to about -35 and clamps to 0.
        double fromStart = 225 - a;
        while (fromStart < -45)
            fromStart += 360;
        while (fromStart > 315)
            fromStart -= 360;
        frac = fromStart / 270.0;
    }
    frac = qBound(0.0, frac, 1.0);
    return rangeFrom() + frac * (rangeTo() - rangeFrom());
}

void InstrumentView::setByPointer(const QPoint& p) {
    const double v = valueAt(p);
    // Nothing is written or reported when the value is unchanged and the property already exists,
    // so holding still during a drag stays quiet.
    if (v == object().real(u"Value") && object().has(u"Value")) return;
    object().setReal(u"Value", v);
    update();
    report(Action::ValueChanged);
}

void InstrumentView::mousePressEvent(QMouseEvent* e) {
    // Anything but a left press on a settable look in run mode goes to the base class; otherwise
    // the value follows the press at once.
    if (!settable() || !runMode() || e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    dragging_ = true;
    setByPointer(e->position().toPoint());
}

void InstrumentView::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_) setByPointer(e->position().toPoint());
}

void InstrumentView::mouseReleaseEvent(QMouseEvent* e) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(e);
}

void InstrumentView::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    const Colors c = colorsOf(o, palette().color(QPalette::Window));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    // Inset by half a pixel so antialiased 1-pixel outlines fall on whole pixels.
    const QRectF all = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A fully transparent face is not filled.
    if (c.face.alpha()) p.fillRect(rect(), c.face);
    const double from = rangeFrom(), to = rangeTo();
    const double v = value();
    const double frac = qBound(0.0, (v - from) / (to - from), 1.0);
    const QString name = o.string(u"SignalSettings.Name1");
    const QString unit = o.string(u"SignalSettings.ValueUnit");
    const QString text = valueText(v) + (unit.isEmpty() ? QString() : u' ' + unit);
    const QFontMetrics fm = p.fontMetrics();
    const int th = fm.height();
    p.setPen(c.text);

    switch (look_) {
    case Look::ValueIndicator: {
        QRectF box = all.adjusted(3, name.isEmpty() ? 3 : th + 3, -3, -3);
        if (!name.isEmpty())
            p.drawText(all.adjusted(3, 1, -3, 0).toRect(), Qt::AlignLeft | Qt::AlignTop, name);
        p.setBrush(QColor(20, 30, 20));
        p.setPen(QPen(Qt::gray, 1));
        p.drawRect(box);
        QFont big = font();
        big.setPixelSize(qMax(8, int(box.height() * 0.6)));
        big.setBold(true);
        p.setFont(big);
        // A very dark accent would vanish on the dark box, so bright green is used instead.
        p.setPen(c.accent.lightness() < 60 ? QColor(80, 255, 80) : c.accent.lighter(130));
        p.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        break;
    }
    case Look::VBar:
    case Look::HBar: {
        const bool vertical = look_ == Look::VBar;
        // A vertical track uses the left half of the width (at least 8) above the text line; a
        // horizontal one the top half.
        QRectF track = vertical ? all.adjusted(4, 4, -all.width() / 2 + 4, -4 - th)
                                : all.adjusted(4, 4, -4, -all.height() / 2 - 2);
        if (vertical) track.setWidth(qMax(8.0, all.width() / 2 - 4));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(track);
        QRectF fill = track;
        if (vertical)
            fill.setTop(track.bottom() - track.height() * frac);
        else
            fill.setWidth(track.width() * frac);
        p.setBrush(c.accent);
        p.drawRect(fill);
        p.setPen(c.text);
        if (vertical) {
            linearScale(p, QPointF(track.right() + 2, track.bottom()),
                        QPointF(track.right() + 2, track.top()), QPointF(1, 0), from, to, true);
            p.drawText(QRectF(all.left(), all.bottom() - th, all.width(), th), Qt::AlignCenter, text);
        } else {
            linearScale(p, QPointF(track.left(), track.bottom() + 2),
                        QPointF(track.right(), track.bottom() + 2), QPointF(0, 1), from, to, false);
            p.drawText(QRectF(all.left(), all.bottom() - th, all.width(), th), Qt::AlignCenter, text);
        }
        break;
    }
    case Look::Thermometer: {
        // The bulb is at most half the width or a quarter of the height, the tube 45% of it; the
        // mercury reaches tubeW into the bulb so the two join.
        const double bulb = qMin(all.width() * 0.5, all.height() * 0.25);
        const double tubeW = bulb * 0.45;
        const double cx = all.left() + all.width() * 0.35;
        const QRectF bulbR(cx - bulb / 2, all.bottom() - bulb - th - 2, bulb, bulb);
        const QRectF tube(cx - tubeW / 2, all.top() + 6, tubeW, bulbR.top() - all.top() - 4);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(tube, tubeW / 2, tubeW / 2);
        const QColor red = firstColor(o, {u"BarColor", u"PointerColor"}, QColor(220, 20, 20));
        p.setBrush(red);
        p.drawEllipse(bulbR);
        QRectF mercury = tube.adjusted(2, 0, -2, tubeW);
        mercury.setTop(tube.bottom() - (tube.height() - tubeW / 2) * frac);
        p.setPen(Qt::NoPen);
        p.drawRect(mercury);
        p.setPen(c.text);
        linearScale(p, QPointF(tube.right() + 3, tube.bottom()),
                    QPointF(tube.right() + 3, tube.top() + tubeW / 2), QPointF(1, 0), from, to, true);
        p.drawText(QRectF(all.left(), all.bottom() - th, all.width(), th), Qt::AlignCenter, text);
        break;
    }
    case Look::Tank: {
        QRectF tank = all.adjusted(6, 6 + (name.isEmpty() ? 0 : th), -6, -6 - th);
        const double rad = qMin(tank.width(), tank.height()) * 0.12;
        QPainterPath shape;
        shape.addRoundedRect(tank, rad, rad);
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(235, 235, 235));
        p.drawPath(shape);
        QRectF level = tank;
        level.setTop(tank.bottom() - tank.height() * frac);
        p.save();
        // Clipping to the rounded shape keeps the liquid inside the tank's corners.
        p.setClipPath(shape);
        const QColor liquid = firstColor(o, {u"BarColor", u"ColorLiquid"}, QColor(40, 110, 230));
        QLinearGradient g(level.topLeft(), level.topRight());
        g.setColorAt(0, liquid.darker(130));
        g.setColorAt(0.4, liquid.lighter(130));
        g.setColorAt(1, liquid.darker(150));
        p.fillRect(level, g);
        p.restore();
        p.setPen(c.text);
        if (!name.isEmpty())
            p.drawText(QRectF(all.left(), all.top() + 2, all.width(), th), Qt::AlignCenter, name);
        p.drawText(QRectF(all.left(), all.bottom() - th, all.width(), th), Qt::AlignCenter, text);
        break;
    }
    case Look::VMeter:
    case Look::HMeter: {
        const bool vertical = look_ == Look::VMeter;
        p.setPen(c.text);
        if (vertical) {
            const double x = all.left() + all.width() * 0.45;
            const QPointF a(x, all.bottom() - th - 6), b(x, all.top() + 6);
            p.drawLine(a, b);
            linearScale(p, a, b, QPointF(1, 0), from, to, true);
            const QPointF at = a + (b - a) * frac;
            QPolygonF tri{at, at + QPointF(-10, -5), at + QPointF(-10, 5)};
            p.setBrush(c.accent);
            p.setPen(Qt::black);
            p.drawPolygon(tri);
        } else {
            const double y = all.top() + all.height() * 0.35;
            const QPointF a(all.left() + 8, y), b(all.right() - 8, y);
            p.drawLine(a, b);
            linearScale(p, a, b, QPointF(0, 1), from, to, false);
            const QPointF at = a + (b - a) * frac;
            QPolygonF tri{at, at + QPointF(-5, -10), at + QPointF(5, -10)};
            p.setBrush(c.accent);
            p.setPen(Qt::black);
            p.drawPolygon(tri);
        }
        p.setPen(c.text);
        p.drawText(QRectF(all.left(), all.bottom() - th, all.width(), th), Qt::AlignCenter, text);
        break;
    }
    case Look::Meter120:
    case Look::Meter180:
    case Look::Meter270:
    case Look::Dial:
    case Look::GearDial: {
        const bool dial = look_ == Look::Dial || look_ == Look::GearDial;
        // Arcs are symmetric about straight up. Example: 120 degrees gives start 150 and end 30;
        // at frac 0.5 the pointer points at 90, straight up. Dials use 270, starting at 225 as
        // valueAt expects.
        const double sweep = look_ == Look::Meter120 ? 120 : look_ == Look::Meter180 ? 180 : 270;
        const double start = 90 + sweep / 2; // degrees, counter-clockwise from east
        QPointF centre;
        double radius;
        // Meters of 180 degrees or less are half dials centred on their lower edge, so the radius
        // is limited by the height; the rest are full circles.
        if (sweep <= 180 && !dial) {
            radius = qMin(all.width() / 2 - 6, all.height() - th - 12);
            centre = QPointF(all.center().x(), all.top() + 6 + radius);
        } else {
            radius = qMin(all.width(), all.height() - th) / 2 - 6;
            centre = QPointF(all.center().x(), all.top() + 6 + radius);
        }
        radius = qMax(radius, 4.0);
        if (dial) {
            QRadialGradient g(centre - QPointF(radius / 3, radius / 3), radius * 1.3);
            g.setColorAt(0, QColor(250, 250, 250));
            g.setColorAt(1, QColor(150, 150, 150));
            p.setBrush(g);
            p.setPen(QPen(Qt::black, 1));
            p.drawEllipse(centre, radius * 0.8, radius * 0.8);
            if (look_ == Look::GearDial)
                for (int i = 0; i < 24; ++i) {
                    const double a = i * 15 * M_PI / 180;
                    p.drawLine(centre + QPointF(std::cos(a), std::sin(a)) * radius * 0.8,
                               centre + QPointF(std::cos(a), std::sin(a)) * radius * 0.9);
                }
        } else {
            p.setPen(QPen(c.text, 2));
            p.setBrush(Qt::NoBrush);
            const QRectF arc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
            // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock,
            // hence starting at start - sweep.
            p.drawArc(arc, int(std::lround((start - sweep) * 16)), int(std::lround(sweep * 16)));
        }
        p.setPen(QPen(c.text, 1));
        for (int i = 0; i <= 10; ++i) {
            const double a = (start - sweep * i / 10.0) * M_PI / 180;
            // y is negated because screen y grows downward while these angles turn
            // counter-clockwise.
            const QPointF dir(std::cos(a), -std::sin(a));
            const double inner = i % 5 == 0 ? 0.82 : 0.9;
            p.drawLine(centre + dir * radius * (dial ? 0.92 : inner), centre + dir * radius);
        }
        const double a = (start - sweep * frac) * M_PI / 180;
        const QPointF dir(std::cos(a), -std::sin(a));
        p.setPen(QPen(dial ? QColor(40, 40, 40) : c.accent.darker(120), dial ? 3 : 2, Qt::SolidLine,
                      Qt::RoundCap));
        // A dial's pointer is a short stroke from 35% to 75% of the radius; a meter's runs from
        // the centre.
        p.drawLine(dial ? centre + dir * radius * 0.35 : centre,
                   centre + dir * radius * (dial ? 0.75 : 0.95));
        p.setBrush(Qt::black);
        if (!dial) p.drawEllipse(centre, 3, 3);
        p.setPen(c.text);
        p.drawText(QRectF(all.left(), all.bottom() - th, all.width(), th), Qt::AlignCenter, text);
        break;
    }
    case Look::HSlider:
    case Look::VSlider: {
        const bool vertical = look_ == Look::VSlider;
        const QRectF r = all.adjusted(8, 8, -8, -8);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(200, 200, 200));
        QRectF track = vertical ? QRectF(r.center().x() - 3, r.top(), 6, r.height())
                                : QRectF(r.left(), r.center().y() - 3, r.width(), 6);
        p.drawRect(track);
        p.setBrush(c.accent);
        QRectF done = track;
        if (vertical)
            done.setTop(track.bottom() - track.height() * frac);
        else
            done.setWidth(track.width() * frac);
        p.drawRect(done);
        const QPointF at = vertical ? QPointF(r.center().x(), r.bottom() - r.height() * frac)
                                    : QPointF(r.left() + r.width() * frac, r.center().y());
        // The knob is at most 24 pixels across the track.
        const QRectF knob =
            vertical ? QRectF(at.x() - qMin(r.width(), 24.0) / 2, at.y() - 5, qMin(r.width(), 24.0), 10)
                     : QRectF(at.x() - 5, at.y() - qMin(r.height(), 24.0) / 2, 10, qMin(r.height(), 24.0));
        p.setBrush(QColor(240, 240, 240));
        p.drawRect(knob);
        break;
    }
    case Look::Led: {
        // Any nonzero Status counts as on.
        const bool on = o.integer(u"Status") != 0;
        const double d = qMin(all.width(), all.height()) - 2;
        const QRectF r(all.center().x() - d / 2, all.center().y() - d / 2, d, d);
        QRadialGradient g(r.center() - QPointF(d / 5, d / 5), d * 0.7);
        const QColor base = on ? c.on : c.off;
        g.setColorAt(0, base.lighter(on ? 170 : 120));
        g.setColorAt(1, base);
        p.setBrush(g);
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(r);
        break;
    }
    case Look::ColorButton: {
        const bool on = o.integer(u"Status") != 0;
        // When off, ColorOff or a red default is used, and the text switches between TextOn and
        // TextOff.
        const QColor base = on ? c.on : firstColor(o, {u"ColorOff"}, QColor(200, 40, 40));
        QLinearGradient g(all.topLeft(), all.bottomLeft());
        g.setColorAt(0, base.lighter(140));
        g.setColorAt(1, base.darker(120));
        p.setBrush(g);
        p.setPen(QPen(Qt::black, 1));
        p.drawRoundedRect(all.adjusted(1, 1, -1, -1), 4, 4);
        p.setPen(c.text);
        p.drawText(all, Qt::AlignCenter, o.string(on ? u"TextOn" : u"TextOff"));
        break;
    }
    case Look::RockerSwitch:
    case Look::ToggleSwitch: {
        const bool on = o.integer(u"Status") != 0;
        const QRectF body = all.adjusted(2, 2, -2, -2);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(70, 70, 70));
        p.drawRoundedRect(body, 3, 3);
        if (look_ == Look::RockerSwitch) {
            QRectF half = body.adjusted(3, 3, -3, -3);
            half.setHeight(half.height() / 2);
            // The lit half is the top when on, the bottom when off.
            if (!on) half.moveTop(half.bottom());
            p.setBrush(on ? c.on : QColor(220, 220, 220));
            p.drawRect(half);
        } else {
            const QPointF base = body.center();
            // The lever points up when on, down when off.
            const QPointF tip = base + QPointF(0, (on ? -1 : 1) * body.height() * 0.4);
            p.setPen(QPen(QColor(220, 220, 220), qMax(3.0, body.width() / 5), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(base, tip);
            p.setPen(Qt::black);
            p.setBrush(on ? c.on : QColor(160, 160, 160));
            p.drawEllipse(tip, body.width() / 5, body.width() / 5);
        }
        break;
    }
    }
}

// ---------------------------------------------------------------- trends

TrendView::TrendView(SchemeObject& o, int channels, QWidget* parent)
    : ObjectWidgetOf(o, parent), values_(size_t(channels), 0.0), samples_(size_t(channels)) {
    // Each timeout appends one sample per channel.
    connect(&timer_, &QTimer::timeout, this, [this] { sample(); });
    refresh();
}

void TrendView::refresh() {
    applyCommon(this, object());
    // Channels are 1-based properties Value1, Value2, ...; a missing one keeps its cached value.
    for (int ch = 1; ch <= channelCount(); ++ch) {
        const QString prop = QStringLiteral("Value%1").arg(ch);
        if (object().has(prop)) values_[size_t(ch - 1)] = object().real(prop);
    }
    const qint64 interval = object().has(u"SampleInterval") ? object().integer(u"SampleInterval") : 1000;
    // The interval defaults to 1000 ms and is held between 50 ms and one hour.
    timer_.setInterval(int(boundI(50, interval, 3600000)));
    update();
}

void TrendView::setRunMode(bool run) {
    // Samples are taken only in run mode.
    ObjectWidget::setRunMode(run);
    if (run)
        timer_.start();
    else
        timer_.stop();
}

void TrendView::setChannelValue(int channel, double v) {
    // Out-of-range channels are ignored; the new value shows at the next sample's repaint.
    if (channel < 1 || channel > channelCount()) return;
    values_[size_t(channel - 1)] = v;
    object().setReal(QStringLiteral("Value%1").arg(channel), v);
}

double TrendView::channelValue(int channel) const {
    return channel >= 1 && channel <= channelCount() ? values_[size_t(channel - 1)] : 0.0;
}

void TrendView::sample() {
    // Every tick records each channel even when unchanged, so the x axis is time.
    for (size_t i = 0; i < values_.size(); ++i) {
        samples_[i].push_back(values_[i]);
        if (samples_[i].size() > kMaxSamples) samples_[i].pop_front();
    }
    update();
}

void TrendView::paintEvent(QPaintEvent*) {
    static const QColor palette8[] = {QColor(255, 60, 60),  QColor(60, 220, 60),  QColor(90, 140, 255),
                                      QColor(255, 220, 40), QColor(255, 80, 255), QColor(60, 230, 230),
                                      QColor(255, 150, 40), QColor(230, 230, 230)};
    const SchemeObject& o = object();
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, firstColor(o, {u"ScreenColor", u"ColorScreen"}, QColor(10, 30, 10)));
    p.setPen(QPen(QColor(60, 100, 60), 1, Qt::DotLine));
    for (int i = 1; i < 10; ++i)
        p.drawLine(r.left() + r.width() * i / 10, r.top(), r.left() + r.width() * i / 10, r.bottom());
    for (int i = 1; i < 5; ++i)
        p.drawLine(r.left(), r.top() + r.height() * i / 5, r.right(), r.top() + r.height() * i / 5);
    const double from = firstReal(o, {u"SignalSettings.ValueFrom", u"SignalSettings1.ValueFrom"}, 0.0);
    double to = firstReal(o, {u"SignalSettings.ValueTo", u"SignalSettings1.ValueTo"}, 100.0);
    if (to == from) to = from + 1;
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t ch = 0; ch < samples_.size(); ++ch) {
        const auto& s = samples_[ch];
        if (s.empty()) continue;
        QPolygonF line;
        const int n = int(s.size());
        // The newest sample sits at the right edge and older ones step left; those more than a
        // step past the left edge are skipped. Example: 500 pixels wide gives steps of 5, so of
        // 2000 samples about the last 102 are drawn.
        const double step = r.width() / 100.0; // one hundred samples across the screen
        for (int i = 0; i < n; ++i) {
            const double x = r.right() - (n - 1 - i) * step;
            if (x < r.left() - step) continue;
            const double frac = qBound(0.0, (s[size_t(i)] - from) / (to - from), 1.0);
            line << QPointF(x, r.bottom() - frac * r.height());
        }
        // Colours repeat every eight channels.
        p.setPen(QPen(palette8[ch % 8], 1.5));
        p.drawPolyline(line);
    }
    p.setPen(QColor(200, 220, 200));
    p.setFont(font());
    QString legend;
    // Only channels with a name appear in the text, each with its value to six digits.
    for (int ch = 1; ch <= channelCount(); ++ch) {
        const QString name = o.namePerem(ch);
        if (!name.isEmpty())
            legend += name + u'=' + QString::number(channelValue(ch), 'g', 6) + QStringLiteral("  ");
    }
    p.drawText(r.adjusted(3, 2, -3, -2), Qt::AlignLeft | Qt::AlignTop, legend);
}

} // namespace kordan::ui
