#pragma once
// Picture objects: TImage, TImagePic and the two-state pictures TimageVS and
// TImageVS2, drawn by the Stretch, Proportional, Center and Transparent rules.
#include "ui/widgets/objectwidget.h"

#include <QWidget>

namespace kordan::ui {

class PictureView : public ObjectWidgetOf<QWidget> {
public:
    PictureView(SchemeObject& o, QWidget* parent);
    void refresh() override;
    // The picture drawn now (before transparency).
    const QImage& shownPicture() const { return picture_; }

protected:
    // The picture file the object shows now; empty for the placeholder.
    virtual QByteArray currentPictureFile() const;
    void paintEvent(QPaintEvent*) override;

private:
    QByteArray file_;
    bool transparent_ = false;
    bool decoded_ = false;
    QImage picture_;
    QImage drawn_; // transparency applied
};

// TImage and TImagePic: the Picture property (the placeholder when there is none).
using TImagePic = PictureView;

// Two-state picture: Picture as stored, PicOn, PicOFF or the placeholder of an
// undefined value, as the display rules chose.
class TimageVS : public PictureView {
public:
    TimageVS(SchemeObject& o, QWidget* parent) : PictureView(o, parent) { refresh(); }

protected:
    QByteArray currentPictureFile() const override;
};

// Keeps its pictures in files beside the scheme; shows them alike.
class TImageVS2 : public TimageVS {
public:
    using TimageVS::TimageVS;
};

} // namespace kordan::ui
