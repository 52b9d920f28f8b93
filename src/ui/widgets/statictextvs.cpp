/*
 * Draws the value text by hand rather than with a QLabel. refresh copies the common object
 * properties onto the widget and schedules a repaint. paintEvent then reads the object on every
 * paint: it fills the Color background, draws a border chosen by BorderStyle, and writes the
 * caption aligned by Alignment and centred vertically.
 */
#include "ui/widgets/statictextvs.h"

#include <QPainter>

namespace kordan::ui {

TStaticTextVs::TStaticTextVs(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

void TStaticTextVs::refresh() {
    applyCommon(this, object());
    update();
}

void TStaticTextVs::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    QPainter p(this);
    const QColor back = objectColor(o, u"Color", palette().color(QPalette::Window));
    // A colour with zero alpha, or Transparent set, skips the fill so the parent shows through.
    if (back.alpha() != 0 && !o.boolean(u"Transparent")) p.fillRect(rect(), back);
    const QString border = o.ident(u"BorderStyle");
    QRect r = rect();
    if (border == u"sbsSunken") {
        p.setPen(back.darker(160));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(back.lighter(160));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        // Either border uses one pixel on each side, so the text rectangle shrinks by one; any
        // other BorderStyle draws nothing and keeps the full rect.
        r.adjust(1, 1, -1, -1);
    } else if (border == u"sbsSingle") {
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    const QString a = o.ident(u"Alignment");
    const Qt::Alignment h = a == u"taLeftJustify"    ? Qt::AlignLeft
                            : a == u"taRightJustify" ? Qt::AlignRight
                                                     : Qt::AlignHCenter;
    p.setFont(font());
    p.setPen(objectColor(o, u"Font.Color", Qt::black));
    p.drawText(r.adjusted(1, 0, -1, 0), int(h | Qt::AlignVCenter), o.caption());
}

} // namespace kordan::ui
