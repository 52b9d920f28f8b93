#pragma once
// TStaticTextVs, the value text: its caption (the value, "0000" before the
// first one) on its colour, with a soft bevel, centred by default.
#include "ui/widgets/objectwidget.h"

#include <QWidget>

namespace kordan::ui {

class TStaticTextVs : public ObjectWidgetOf<QWidget> {
public:
    TStaticTextVs(SchemeObject& o, QWidget* parent);
    void refresh() override;
    QString text() const { return object().caption(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kordan::ui
