/*
 * Shows a scheme object's picture after its image effects: refresh and setEffect rebuild the
 * working image from the source picture that is kept, and paintEvent draws the working image, or
 * the placeholder when it is null, by the Transparent, Stretch and Center rules.
 */
#include "ui/widgets/orimage.h"
#include "schemes/ownrules.h"

#include <QPainter>

namespace kordan::ui {

TOrImage::TOrImage(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

void TOrImage::refresh() {
    applyCommon(this, object());
    source_ = object().picture(u"Picture");
    working_ = applyOrImageEffects(source_, OrImageSettings::of(object()));
    update();
}

qint64 TOrImage::setEffect(QStringView prop, qint64 v) {
    // The effect rule gets the larger side of the source picture and returns the value it stored,
    // which the caller gets back.
    v = setOrImageEffect(object(), prop, v, qMax(source_.width(), source_.height()));
    working_ = applyOrImageEffects(source_, OrImageSettings::of(object()));
    update();
    return v;
}

void TOrImage::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    QPainter p(this);
    const QImage& img = working_.isNull() ? placeholderPicture() : working_;
    const QImage drawn = o.boolean(u"Transparent") ? transparentBitmap(img) : img;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureTarget(drawn.size(), rect(), o.boolean(u"Stretch"), false, o.boolean(u"Center")),
                drawn);
}

} // namespace kordan::ui
