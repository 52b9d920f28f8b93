/*
 * Draws a scheme object's picture. refresh asks currentPictureFile for the file to show and
 * decodes it only when that file or the Transparent flag differs from the last decode; it keeps
 * the picture and its transparent copy for paintEvent. TimageVS overrides currentPictureFile to
 * pick the stored picture, PicOn or PicOFF, or an empty file for the placeholder.
 */
#include "ui/widgets/pictureviews.h"

#include "model/schemes/picture.h"

#include <QPainter>

namespace kordan::ui {

PictureView::PictureView(SchemeObject& o, QWidget* parent) : ObjectWidgetOf(o, parent) {
    refresh();
}

QByteArray PictureView::currentPictureFile() const {
    return object().pictureFile(u"Picture");
}

void PictureView::refresh() {
    applyCommon(this, object());
    // A two-state picture is told of every value; decode only a changed picture.
    const QByteArray file = currentPictureFile();
    const bool transparent = object().boolean(u"Transparent");
    // decoded_ forces the first refresh to decode even when the file is empty and Transparent is
    // off, which match the members' starting values.
    if (!decoded_ || file != file_ || transparent != transparent_) {
        file_ = file;
        transparent_ = transparent;
        decoded_ = true;
        const QImage img = decodePictureFile(file);
        // A decode that gives a null image, as for an empty file, falls back to the placeholder
        // picture.
        picture_ = img.isNull() ? placeholderPicture() : img;
        drawn_ = transparent ? transparentBitmap(picture_) : picture_;
    }
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    const SchemeObject& o = object();
    QPainter p(this);
    // The background is filled only when a picture with an alpha channel is drawn opaque, in Color
    // or else the window colour.
    if (!o.boolean(u"Transparent") && drawn_.hasAlphaChannel())
        p.fillRect(rect(), objectColor(o, u"Color", palette().color(QPalette::Window)));
    if (drawn_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target = pictureTarget(drawn_.size(), rect(), o.boolean(u"Stretch"),
                                       o.boolean(u"Proportional"), o.boolean(u"Center"));
    p.drawImage(target, drawn_);
}

QByteArray TimageVS::currentPictureFile() const {
    const SchemeObject& o = object();
    switch (o.shownPicture()) {
    case SchemeObject::ShownPicture::Stored:
        return o.pictureFile(u"Picture");
    case SchemeObject::ShownPicture::On:
        return o.pictureFile(u"PicOn");
    case SchemeObject::ShownPicture::Off:
        return o.pictureFile(u"PicOFF");
    case SchemeObject::ShownPicture::Placeholder:
        break;
    }
    return QByteArray(); // the placeholder
}

} // namespace kordan::ui
