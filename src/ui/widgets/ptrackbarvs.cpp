#include "ui/widgets/ptrackbarvs.h"
#include "common/numbers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kordan::ui {
namespace {
constexpr int kThumbLength = 11;
}

TPTrackBarVs::TPTrackBarVs(SchemeObject& o, QWidget* parent) : QWidget(parent), ObjectWidget(o) {
    refresh();
}

void TPTrackBarVs::refresh() {
    const SchemeObject& o = object();
    applyCommon(this, o);
    // Values from a file are taken as they would have been set: Max no lower
    // than Min, the positions inside the range.
    min_ = rangeInt(o.integer(u"Min"));
    max_ = qMax(min_, rangeInt(o.integer(u"Max")));
    const int before = position_;
    position_ = qBound(min_, rangeInt(o.integer(u"Position")), max_);
    selStart_ = qBound(min_, rangeInt(o.integer(u"SelStart")), max_);
    selEnd_ = qBound(min_, rangeInt(o.integer(u"SelEnd")), max_);
    lineSize_ = rangeInt(o.integer(u"LineSize"));
    pageSize_ = rangeInt(o.integer(u"PageSize"));
    vertical_ = o.ident(u"Orientation") == u"trVertical";
    setFocusPolicy(o.boolean(u"ClickFocus") ? Qt::StrongFocus : Qt::TabFocus);
    update();
    // A position set by the program is a change too; it is not the operator's.
    if (position_ != before) emit changed();
}

int TPTrackBarVs::length() const {
    return vertical_ ? height() : width();
}
int TPTrackBarVs::padding() const {
    return int(boundI(0, object().integer(u"Padding"), 100000));
}
int TPTrackBarVs::thickness() const {
    return int(boundI(2, object().integer(u"Thickness"), 100000));
}

void TPTrackBarVs::setMax(int v) {
    v = rangeInt(v);
    max_ = qMax(v, min_);
    object().setInteger(u"Max", max_);
    if (selStart_ > max_) object().setInteger(u"SelStart", selStart_ = max_);
    if (selEnd_ > max_) object().setInteger(u"SelEnd", selEnd_ = max_);
    if (position_ > max_) setPosition(max_);
    update();
}

void TPTrackBarVs::setMin(int v) {
    v = rangeInt(v);
    min_ = qMin(v, max_);
    object().setInteger(u"Min", min_);
    if (selStart_ < min_) object().setInteger(u"SelStart", selStart_ = min_);
    if (selEnd_ < min_) object().setInteger(u"SelEnd", selEnd_ = min_);
    if (position_ < min_) setPosition(min_);
    update();
}

void TPTrackBarVs::setPosition(int v) {
    v = qBound(min_, rangeInt(v), max_);
    if (v == position_) return;
    const QRect before = thumbRect(position_);
    position_ = v;
    object().setPosition(v);
    const QRect after = thumbRect(position_);
    if (before != after) update(before.united(after).adjusted(-2, -2, 2, 2));
    emit changed();
}

void TPTrackBarVs::setSelStart(int v) {
    object().setInteger(u"SelStart", selStart_ = qBound(min_, v, max_));
    update();
}

void TPTrackBarVs::setSelEnd(int v) {
    object().setInteger(u"SelEnd", selEnd_ = qBound(min_, v, max_));
    update();
}

int TPTrackBarVs::positionAt(const QPoint& p) const {
    const int pad = padding();
    const int usable = length() - 2 * pad;
    if (max_ == min_ || usable <= 0) return min_;
    const double s = double(usable) / double(max_ - min_);
    const int v = vertical_ ? max_ - int(roundHalfEven((p.y() - pad) / s))
                            : int(roundHalfEven((p.x() - pad) / s)) + min_;
    return qBound(min_, v, max_);
}

QRect TPTrackBarVs::thumbRect(int pos) const {
    const int pad = padding();
    const int usable = qMax(0, length() - 2 * pad);
    const double frac = max_ == min_ ? 0.0 : double(pos - min_) / double(max_ - min_);
    const int across = qMin(thickness() + 12, vertical_ ? width() : height());
    if (vertical_) {
        const int c = pad + int(std::lround((1.0 - frac) * usable));
        return QRect((width() - across) / 2, c - kThumbLength / 2, across, kThumbLength);
    }
    const int c = pad + int(std::lround(frac * usable));
    return QRect(c - kThumbLength / 2, (height() - across) / 2, kThumbLength, across);
}

void TPTrackBarVs::userSet(qint64 v) {
    const int before = position_;
    setPosition(int(boundI(min_, v, max_)));
    if (position_ != before) report(Action::ValueChanged);
}

void TPTrackBarVs::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    emit beginChange();
    if (object().boolean(u"ClickFocus")) setFocus(Qt::MouseFocusReason);
    tracking_ = true;
    userSet(positionAt(e->position().toPoint()));
}

void TPTrackBarVs::mouseMoveEvent(QMouseEvent* e) {
    if (tracking_) userSet(positionAt(e->position().toPoint()));
}

void TPTrackBarVs::mouseReleaseEvent(QMouseEvent* e) {
    if (!tracking_ || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    tracking_ = false;
    emit endChange();
}

void TPTrackBarVs::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click is a second press for the slider.
    mousePressEvent(e);
}

void TPTrackBarVs::keyPressEvent(QKeyEvent* e) {
    qint64 target;
    const qint64 p = position_;
    switch (e->key()) {
    case Qt::Key_PageUp:
        target = vertical_ ? p + pageSize_ : p - pageSize_;
        break;
    case Qt::Key_PageDown:
        target = vertical_ ? p - pageSize_ : p + pageSize_;
        break;
    case Qt::Key_End:
        target = vertical_ ? min_ : max_;
        break;
    case Qt::Key_Home:
        target = vertical_ ? max_ : min_;
        break;
    case Qt::Key_Left:
        target = p - lineSize_;
        break;
    case Qt::Key_Up:
        target = vertical_ ? p + lineSize_ : p - lineSize_;
        break;
    case Qt::Key_Right:
        target = p + lineSize_;
        break;
    case Qt::Key_Down:
        target = vertical_ ? p - lineSize_ : p + lineSize_;
        break;
    default:
        return QWidget::keyPressEvent(e);
    }
    emit beginChange();
    keyChanging_ = true;
    userSet(target);
}

void TPTrackBarVs::keyReleaseEvent(QKeyEvent* e) {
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
    if (face.alpha()) p.fillRect(rect(), face);
    const QColor shadow = objectColor(o, u"ShadowColor", Qt::gray);
    const QColor light = objectColor(o, u"HighlightColor", Qt::white);
    const int pad = padding();
    const int th = thickness();
    const int len = qMax(0, length() - 2 * pad);
    const QRect track =
        vertical_ ? QRect((width() - th) / 2, pad, th, len) : QRect(pad, (height() - th) / 2, len, th);
    p.fillRect(track, objectColor(o, u"TrackColor", Qt::white));
    p.setPen(shadow);
    p.drawLine(track.topLeft(), track.topRight());
    p.drawLine(track.topLeft(), track.bottomLeft());
    p.setPen(light);
    p.drawLine(track.bottomLeft(), track.bottomRight());
    p.drawLine(track.topRight(), track.bottomRight());

    auto span = [&](int a, int b) {
        const QRect ra = thumbRect(a), rb = thumbRect(b);
        return vertical_ ? QRect(track.left() + 1, qMin(ra.center().y(), rb.center().y()), th - 2,
                                 qAbs(ra.center().y() - rb.center().y()))
                         : QRect(qMin(ra.center().x(), rb.center().x()), track.top() + 1,
                                 qAbs(ra.center().x() - rb.center().x()), th - 2);
    };
    if (selEnd_ > selStart_)
        p.fillRect(span(selStart_, selEnd_), objectColor(o, u"SelectionColor", Qt::blue));
    if (o.boolean(u"PosHighlight") && position_ != min_) {
        QRect r = span(min_, position_);
        if (vertical_)
            r.adjust(th / 4, 0, -th / 4, 0);
        else
            r.adjust(0, th / 4, 0, -th / 4);
        p.fillRect(r, objectColor(o, u"PosHighlightColor", Qt::black));
    }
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
        const int fp = int(boundI(-1000, o.integer(u"FocusPadding"), 1000));
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(fp, fp, -fp - 1, -fp - 1));
    }
}

} // namespace kordan::ui
