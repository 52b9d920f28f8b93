#pragma once
// TOrImage: a picture with image effects. The source picture stays as it is;
// the picture drawn is rebuilt from it whenever an effect changes.
#include "ui/widgets/objectwidget.h"

#include <QWidget>

namespace kordan::ui {

struct OrImageEffects {
    int brightness = 0, contrast = 0, lightness = 0, darkness = 0, saturation = 0, splitLight = 0;
    bool grayScale = false, invert = false, emboss = false;
    int posterize = 0, solarize = 0, colorNoise = 0, monoNoise = 0;
    int mosaic = 0, splitBlur = 0, gaussianBlur = 0, antiAlias = 0, trace = 0, tile = 0;

    static OrImageEffects of(const SchemeObject& o);
};

// The effects applied to a picture: the neighbourhood effect (at most one),
// the noise layer, then the per-pixel stage.
QImage applyOrImageEffects(const QImage& source, const OrImageEffects& e);

class TOrImage : public ObjectWidgetOf<QWidget> {
public:
    TOrImage(SchemeObject& o, QWidget* parent);
    void refresh() override;

    // Sets one of the Pic... effect properties (booleans as 0 and 1) with its
    // range and its exclusions, stores it and rebuilds the working picture.
    // Returns the value stored.
    qint64 setEffect(QStringView prop, qint64 value);
    const QImage& workingPicture() const { return working_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage source_;
    QImage working_;
};

} // namespace kordan::ui
