#pragma once
// The common face of the widgets that show scheme objects. A widget shows one
// SchemeObject: it reads the object's properties when told the object changed
// and reports user actions through its own signals; the scheme model stays the
// only place where property values live.
#include "model/schemes/schemeobject.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <functional>

class QWidget;

namespace kordan::ui {

// v held within lo..hi (lo <= hi), for the 64-bit integers of the properties.
inline qint64 boundI(qint64 lo, qint64 v, qint64 hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Ranges and steps of sliders and bars: values from damaged files are held
// where sums and differences of two of them still fit an int.
constexpr qint64 kRangeLimit = 1000000000;
inline int rangeInt(qint64 v) {
    return int(boundI(-kRangeLimit, v, kRangeLimit));
}

class ObjectWidget {
public:
    explicit ObjectWidget(SchemeObject& object) : object_(&object) {}
    virtual ~ObjectWidget() = default;
    ObjectWidget(const ObjectWidget&) = delete;
    ObjectWidget& operator=(const ObjectWidget&) = delete;

    SchemeObject& object() const { return *object_; }
    virtual QWidget* widget() = 0;

    // Re-reads the object's properties (geometry, font, colours, value) and repaints.
    virtual void refresh() = 0;

    // In run mode the operator works the controls; in edit mode the scheme
    // window takes the mouse to select and move objects.
    virtual void setRunMode(bool run) { runMode_ = run; }
    bool runMode() const { return runMode_; }

    // What the operator did with the control, reported to the scheme window:
    // a value set by hand (sliders, dials, switches; the new value is already
    // in the object) or a date chosen from a date picker's calendar.
    enum class Action { ValueChanged, DateChosen };
    std::function<void(ObjectWidget&, Action)> onAction;

protected:
    void report(Action a) {
        if (onAction) onAction(*this, a);
    }

private:
    SchemeObject* object_;
    bool runMode_ = false;
};

// Boilerplate for a widget class Base showing an object.
template <class Base> class ObjectWidgetOf : public Base, public ObjectWidget {
public:
    ObjectWidgetOf(SchemeObject& o, QWidget* parent) : Base(parent), ObjectWidget(o) {}
    QWidget* widget() override { return this; }
};

// The object widget behind a widget (nullptr for other widgets).
ObjectWidget* objectWidgetOf(QWidget* w);

// ---- helpers shared by the widgets

// The size a new control of the class gets (the width and height its
// constructor would give it).
QSize defaultObjectSize(QStringView className);

// Left/Top/Width/Height (class size where not stored), visibility, enabled,
// hint, cursor and font of the object applied to the widget.
void applyCommon(QWidget* w, const SchemeObject& o);

QFont objectFont(const SchemeObject& o, QStringView prefix = u"Font");
// A colour property as a screen colour; clNone gives a transparent colour and
// clDefault the fallback.
QColor objectColor(const SchemeObject& o, QStringView prop, const QColor& fallback = QColor());
// The first of the properties that is stored, else fallback.
QColor firstColor(const SchemeObject& o, std::initializer_list<const char16_t*> props,
                  const QColor& fallback);
double firstReal(const SchemeObject& o, std::initializer_list<const char16_t*> props, double fallback);

// Small pictures of the main window: the placeholder shown by picture objects
// without a picture, and the presets of the lamp and switch pictures.
const QImage& placeholderPicture();
QImage lampPicture(bool on);
QImage switchPicture(bool on);

// A bitmap drawn transparent: its bottom-left pixel's colour becomes see-through.
QImage transparentBitmap(const QImage& image);

// Where a picture is drawn inside a rectangle by the Stretch, Proportional and
// Center rules of the image control.
QRect pictureTarget(const QSize& picture, const QRect& box, bool stretch, bool proportional, bool center);

} // namespace kordan::ui
