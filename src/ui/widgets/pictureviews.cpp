#include "ui/widgets/pictureviews.h"

#include <QPainter>

namespace kordan::ui {

PictureView::PictureView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

QImage PictureView::currentPicture() const {
    const QImage img = object().picture(u"Picture");
    return img.isNull() ? placeholderPicture() : img;
}

void PictureView::refresh() {
    applyCommon(this, object());
    picture_ = currentPicture();
    drawn_ = object().boolean(u"Transparent") ? transparentBitmap(picture_) : picture_;
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    QPainter p(this);
    if (!o.boolean(u"Transparent") && drawn_.hasAlphaChannel())
        p.fillRect(rect(), objectColor(o, u"Color", palette().color(QPalette::Window)));
    if (drawn_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = pictureTarget(drawn_.size(), rect(), o.boolean(u"Stretch"),
                                       o.boolean(u"Proportional"), o.boolean(u"Center"));
    p.drawImage(target, drawn_);
}

QImage TimageVS::currentPicture() const {
    const SchemeObject& o = object();
    QImage img;
    switch (o.shownPicture()) {
    case SchemeObject::ShownPicture::Stored:
        img = o.picture(u"Picture");
        break;
    case SchemeObject::ShownPicture::On:
        img = o.picture(u"PicOn");
        break;
    case SchemeObject::ShownPicture::Off:
        img = o.picture(u"PicOFF");
        break;
    case SchemeObject::ShownPicture::Placeholder:
        break;
    }
    return img.isNull() ? placeholderPicture() : img;
}

} // namespace kordan::ui
