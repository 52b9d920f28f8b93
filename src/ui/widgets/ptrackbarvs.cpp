/*
 * Draws and drives a slider whose range, positions, pointer and key mapping come from the shared
 * track-bar rules applied to the scheme object. load copies Min, Max, Position, SelStart and
 * SelEnd from the object after clamping, and the setters write through the rules and then reload
 * or cache the clamped value. Mouse presses, drags and navigation keys go through userSet, which
 * moves the position and reports ValueChanged only on a real move, with beginChange and endChange
 * around it. paintEvent draws the track, selection, position highlight, thumb and focus frame
 * using thumbRect, which maps a position to pixels along the usable length.
 */
#include "ui/widgets/ptrackbarvs.h"
#include "schemes/ownrules.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

namespace kordan::ui {
namespace {
// The thumb's size along the track in pixels; it is centred on the position, five pixels to either
// side.
constexpr int kThumbLength = 11;
}

TPTrackBarVs::TPTrackBarVs(SchemeObject& o, QWidget* parent) : QWidget(parent), ObjectWidget(o) {
    refresh();
}

void TPTrackBarVs::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    vertical_ = trackBarVertical(o);
    // With ClickFocus both clicks and Tab give focus; otherwise only Tab does.
    setFocusPolicy(o.boolean(u"ClickFocus") ? Qt::StrongFocus : Qt::TabFocus);
    // A position set by the program is a change too; it is not the operator's.
    if (load()) emit changed();
    update();
}

bool TPTrackBarVs::load() {
    // Values from a file are taken as they would have been set: Max no lower
    // than Min, the positions inside the range.
    const SchemeObject& o = object();
    const int before = position_;
    // Clamping the extreme qint64 values gives the lowest and highest positions the rules allow,
    // which become min_ and max_.
    min_ = int(trackBarClamped(o, std::numeric_limits<qint64>::min()));
    max_ = int(trackBarClamped(o, std::numeric_limits<qint64>::max()));
    position_ = int(trackBarClamped(o, o.position()));
    selStart_ = int(trackBarClamped(o, o.integer(u"SelStart")));
    selEnd_ = int(trackBarClamped(o, o.integer(u"SelEnd")));
    // Only Position counts; a change of the selection alone returns false.
    return position_ != before;
}

int TPTrackBarVs::length() const {
    return vertical_ ? height() : width();
}
int TPTrackBarVs::padding() const {
    return trackBarPadding(object());
}
int TPTrackBarVs::thickness() const {
    return trackBarThickness(object());
}

void TPTrackBarVs::setMax(int v) {
    setTrackBarMax(object(), v);
    if (load()) emit changed();
    update();
}

void TPTrackBarVs::setMin(int v) {
    setTrackBarMin(object(), v);
    if (load()) emit changed();
    update();
}

void TPTrackBarVs::setPosition(int v) {
    v = int(trackBarClamped(object(), v));
    // An unchanged value after clamping does nothing: nothing is stored, repainted or emitted.
    if (v == position_) return;
    const QRect before = thumbRect(position_);
    position_ = v;
    setTrackBarPosition(object(), v);
    const QRect after = thumbRect(position_);
    // Only the old and new thumb areas, grown by two pixels on each side, are repainted.
    if (before != after) update(before.united(after).adjusted(-2, -2, 2, 2));
    emit changed();
}

void TPTrackBarVs::setSelStart(int v) {
    // The clamped value is cached in selStart_ and stored as SelStart in one step.
    object().setInteger(u"SelStart", selStart_ = int(trackBarClamped(object(), v)));
    update();
}

void TPTrackBarVs::setSelEnd(int v) {
    object().setInteger(u"SelEnd", selEnd_ = int(trackBarClamped(object(), v)));
    update();
}

int TPTrackBarVs::positionAt(const QPoint& p) const {
    return int(trackBarPositionAt(object(), p.x(), p.y(), length()));
}

QRect TPTrackBarVs::thumbRect(int pos) const {
    const int pad = padding();
    // The usable length is the bar length minus the padding at both ends, never negative.
    const int usable = qMax(0, length() - 2 * pad);
    // frac is the position's share of the range, taken as 0 when Min equals Max.
    const double frac = max_ == min_ ? 0.0 : double(pos - min_) / double(max_ - min_);
    // The thumb is 12 pixels thicker than the track, but no thicker than the widget.
    const int across = qMin(thickness() + 12, vertical_ ? width() : height());
    if (vertical_) {
        // A vertical track runs upward, so Min sits at the bottom: with padding 8, height 116 and
        // frac 0.25, the usable length is 100 and the centre is 8 + 75 = 83.
        const int c = pad + int(std::lround((1.0 - frac) * usable));
        return QRect((width() - across) / 2, c - kThumbLength / 2, across, kThumbLength);
    }
    // A horizontal track runs from Min at the left; the thumb is centred on c.
    const int c = pad + int(std::lround(frac * usable));
    return QRect(c - kThumbLength / 2, (height() - across) / 2, kThumbLength, across);
}

void TPTrackBarVs::userSet(qint64 v) {
    const int before = position_;
    setPosition(int(trackBarClamped(object(), v)));
    // The action is reported only after a real move, so a drag that stays on one value reports
    // nothing more.
    if (position_ != before) report(Action::ValueChanged);
}

void TPTrackBarVs::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // beginChange comes before the focus change and the first move; tracking_ lets mouseMoveEvent
    // follow the drag until release.
    emit beginChange();
    if (object().boolean(u"ClickFocus")) setFocus(Qt::MouseFocusReason);
    tracking_ = true;
    userSet(positionAt(e->position().toPoint()));
}

void TPTrackBarVs::mouseMoveEvent(QMouseEvent* e) {
    // Moves without a left press are ignored.
    if (tracking_) userSet(positionAt(e->position().toPoint()));
}

void TPTrackBarVs::mouseReleaseEvent(QMouseEvent* e) {
    // A release of another button, or one with no press before it, goes to the base class.
    if (!tracking_ || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    tracking_ = false;
    emit endChange();
}

void TPTrackBarVs::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click is a second press for the slider.
    mousePressEvent(e);
}

void TPTrackBarVs::keyPressEvent(QKeyEvent* e) {
    // Only the eight navigation keys are mapped; every other key goes to the base class.
    TrackBarKey key;
    switch (e->key()) {
    case Qt::Key_PageUp:
        key = TrackBarKey::PageUp;
        break;
    case Qt::Key_PageDown:
        key = TrackBarKey::PageDown;
        break;
    case Qt::Key_End:
        key = TrackBarKey::End;
        break;
    case Qt::Key_Home:
        key = TrackBarKey::Home;
        break;
    case Qt::Key_Left:
        key = TrackBarKey::Left;
        break;
    case Qt::Key_Up:
        key = TrackBarKey::Up;
        break;
    case Qt::Key_Right:
        key = TrackBarKey::Right;
        break;
    case Qt::Key_Down:
        key = TrackBarKey::Down;
        break;
    default:
        return QWidget::keyPressEvent(e);
    }
    emit beginChange();
    keyChanging_ = true;
    // The key rule gives the target position; keyChanging_ marks that the release has to end the
    // change.
    userSet(trackBarKeyPosition(object(), key));
}

void TPTrackBarVs::keyReleaseEvent(QKeyEvent* e) {
    // Auto-repeat releases keep the change open; only the real release emits endChange.
    if (keyChanging_ && !e->isAutoRepeat()) {
        keyChanging_ = false;
        emit endChange();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void TPTrackBarVs::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    QPainter p(this);
    const QColor face = objectColor(o, u"Color", palette().color(QPalette::Window));
    // A fully transparent Color leaves the background unpainted.
    if (face.alpha()) p.fillRect(rect(), face);
    const QColor shadow = objectColor(o, u"ShadowColor", Qt::gray);
    const QColor light = objectColor(o, u"HighlightColor", Qt::white);
    const int pad = padding();
    const int th = thickness();
    const int len = qMax(0, length() - 2 * pad);
    // The track is centred across the widget, th pixels thick, along the length left after the
    // padding.
    const QRect track =
        vertical_ ? QRect((width() - th) / 2, pad, th, len) : QRect(pad, (height() - th) / 2, len, th);
    p.fillRect(track, objectColor(o, u"TrackColor", Qt::white));
    p.setPen(shadow);
    // Shadow on the top and left and light on the bottom and right give the track a sunken look.
    p.drawLine(track.topLeft(), track.topRight());
    p.drawLine(track.topLeft(), track.bottomLeft());
    p.setPen(light);
    p.drawLine(track.bottomLeft(), track.bottomRight());
    p.drawLine(track.topRight(), track.bottomRight());

    // The rectangle between the centres of two positions' thumbs, inside the track's one-pixel
    // edges.
    auto span = [&](int a, int b) {
        const QRect ra = thumbRect(a), rb = thumbRect(b);
        return vertical_ ? QRect(track.left() + 1, qMin(ra.center().y(), rb.center().y()), th - 2,
                                 qAbs(ra.center().y() - rb.center().y()))
                         : QRect(qMin(ra.center().x(), rb.center().x()), track.top() + 1,
                                 qAbs(ra.center().x() - rb.center().x()), th - 2);
    };
    // The selection is drawn only when SelEnd lies above SelStart.
    if (selEnd_ > selStart_)
        p.fillRect(span(selStart_, selEnd_), objectColor(o, u"SelectionColor", Qt::blue));
    // PosHighlight fills from Min to the position, narrowed by a quarter of the thickness on each
    // side; at Min nothing is drawn.
    if (o.boolean(u"PosHighlight") && position_ != min_) {
        QRect r = span(min_, position_);
        if (vertical_)
            r.adjust(th / 4, 0, -th / 4, 0);
        else
            r.adjust(0, th / 4, 0, -th / 4);
        p.fillRect(r, objectColor(o, u"PosHighlightColor", Qt::black));
    }
    // The thumb is lit on the top and left, the reverse of the track, so it looks raised.
    if (o.boolean(u"SliderVisible")) {
        const QRect t = thumbRect(position_);
        p.fillRect(t, palette().color(QPalette::Button));
        p.setPen(light);
        p.drawLine(t.topLeft(), t.topRight());
        p.drawLine(t.topLeft(), t.bottomLeft());
        p.setPen(shadow);
        p.drawLine(t.bottomLeft(), t.bottomRight());
        p.drawLine(t.topRight(), t.bottomRight());
    }
    if (hasFocus()) {
        // FocusPadding is clamped to -1000..1000; positive values inset the dotted focus
        // rectangle.
        const int fp = int(boundI(-1000, o.integer(u"FocusPadding"), 1000));
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(fp, fp, -fp - 1, -fp - 1));
    }
}

} // namespace kordan::ui
