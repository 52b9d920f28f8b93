#pragma once
// TPTrackBarVs: the slider drawn by this desktop. Position stays within
// Min..Max; the mouse and the navigation keys move it; beginChange, changed
// and endChange tell of a change as it starts, happens and ends. Every setter
// stores its value in the scheme object; the range, pointer and key rules are
// those of schemes/ownrules.h.
#include "ui/widgets/objectwidget.h"

#include <QWidget>

namespace kordan::ui {

class TPTrackBarVs : public QWidget, public ObjectWidget {
    Q_OBJECT
public:
    TPTrackBarVs(SchemeObject& o, QWidget* parent);
    QWidget* widget() override { return this; }
    void refresh() override;

    int min() const { return min_; }
    int max() const { return max_; }
    int position() const { return position_; }
    int selStart() const { return selStart_; }
    int selEnd() const { return selEnd_; }
    bool vertical() const { return vertical_; }
    void setMin(int v);
    void setMax(int v);
    void setPosition(int v);
    void setSelStart(int v);
    void setSelEnd(int v);

    // The position a pointer at p (widget pixels) stands for.
    int positionAt(const QPoint& p) const;
    // The thumb of a position, in widget pixels.
    QRect thumbRect(int position) const;

signals:
    void beginChange();
    void changed();
    void endChange();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;

private:
    // Takes Min, Max and the positions from the object; true when the
    // position shown changed.
    bool load();
    int length() const;
    int padding() const;
    int thickness() const;
    void userSet(qint64 v);

    int min_ = 0, max_ = 10, position_ = 0, selStart_ = 0, selEnd_ = 0;
    bool vertical_ = false;
    bool tracking_ = false;
    bool keyChanging_ = false;
};

} // namespace kordan::ui
