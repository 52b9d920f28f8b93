#pragma once
// TOrImage: a picture with image effects. The source picture stays as it is;
// the picture drawn is rebuilt from it whenever an effect changes. The ranges,
// exclusions and the effects themselves are the rules of schemes/ownrules.h.
#include "ui/widgets/objectwidget.h"

#include <QWidget>

namespace kordan::ui {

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
