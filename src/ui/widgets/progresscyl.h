#pragma once
// TProgressCyl: a progress bar drawn as a lit cylinder, with the percentage
// (or TextDone at the end) written over it plainly, inverted or shadowed. The
// range, percentage and text rules are those of schemes/ownrules.h.
#include "ui/widgets/objectwidget.h"

#include <QWidget>

namespace kordan::ui {

class TProgressCyl : public QWidget, public ObjectWidget {
    Q_OBJECT
public:
    TProgressCyl(SchemeObject& o, QWidget* parent);
    QWidget* widget() override { return this; }
    void refresh() override;

    int min() const { return min_; }
    int max() const { return max_; }
    int position() const { return position_; }
    void setMin(int v);
    void setMax(int v);
    void setPosition(int v);

    int percent() const;
    // The text written over the bar; empty when ShowText is off.
    QString shownText() const;
    // Filled length along the bar in pixels.
    int filledLength() const;

signals:
    void progressDone();
    void mouseEntered();
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    // Takes a new position: repaints and tells of the end only when what is
    // shown changed.
    void takePosition(int v, bool store);
    void loadRange();
    void rangeChanged();
    // Length along the bar: the width, or the height when vertical.
    int length() const;
    void render();

    int min_ = 0, max_ = 100, position_ = 0;
    int shownFilled_ = -1, shownPercent_ = -1;
    QImage frame_; // the off-screen picture of the control
};

} // namespace kordan::ui
