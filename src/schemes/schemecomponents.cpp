/*
 * Presents the components of every window in a scheme set to scripts: lookup by name and kind,
 * change notices passed on to the display output, a rescale of all windows to one zoom, and the
 * names an editor offers. Class names compare without regard to case, and isKind lets a derived
 * class stand for its base.
 */
#include "schemes/schemecomponents.h"

#include "model/schemes/schemeset.h"
#include "schemes/display.h"

#include <cmath>

namespace kordan {

namespace {
bool is(QStringView c, QStringView name) {
    return c.compare(name, Qt::CaseInsensitive) == 0;
}
} // namespace

// Derived classes count as their base: a value text is a static text, a
// moving trend a chart, an alarm list a list box.
bool SchemeComponents::isKind(QStringView c, ComponentKind kind) {
    // Any accepts every class name, even an empty one.
    switch (kind) {
    case ComponentKind::Any:
        return true;
    case ComponentKind::StaticText:
        return is(c, u"TStaticText") || is(c, u"TStaticTextVs");
    case ComponentKind::StringGrid:
        return is(c, u"TStringGrid");
    case ComponentKind::ListBox:
        return is(c, u"TListBox") || is(c, u"TAlarmListBox");
    case ComponentKind::Chart:
        return is(c, u"TChart") || is(c, u"TChartTimer");
    case ComponentKind::DatePicker:
        return is(c, u"TDateTimePicker");
    }
    return false;
}

SchemeObject* SchemeComponents::findComponent(QStringView name, ComponentKind kind) {
    if (name.isEmpty()) return nullptr;
    // Windows are searched in windowList order and the first object with that name and an accepted
    // class wins; a same-named object of another kind is skipped and the search goes on.
    for (Scheme* s : schemes_.windowList()) {
        SchemeObject* o = s->findObject(name);
        if (o && isKind(o->className(), kind)) return o;
    }
    return nullptr;
}

void SchemeComponents::componentChanged(SchemeObject& object) {
    // With no output set, the notice is dropped.
    if (output_) output_->objectChanged(object);
}

void SchemeComponents::scaleSchemes(int percent) {
    // std::lround rounds halves away from zero: 15 at 150 percent is 22.5 and becomes 23.
    auto scaled = [percent](qint64 v) { return int(std::lround(double(v) * percent / 100.0)); };
    for (Scheme* s : schemes_.windowList()) {
        // Only schemes still at 100 percent have their geometry rewritten; a zoomed scheme just
        // takes the new zoom value, so a second call does not scale twice.
        if (s->zoom == 100) {
            for (const auto& op : s->objects()) {
                SchemeObject& o = *op;
                for (QStringView p : {u"Left", u"Top", u"Width", u"Height"})
                    if (o.has(p) || o.defaultValue(p)) o.setInteger(p, scaled(o.integer(p)));
                // Font size is scaled only for static texts and value texts.
                if (isKind(o.className(), ComponentKind::StaticText)) o.setFontSize(scaled(o.fontSize()));
                componentChanged(o);
            }
        }
        s->zoom = percent;
    }
}

QStringList SchemeComponents::editorNames() const {
    QStringList names;
    // Names come from every scheme in the set, not only from open windows: used drawn elements
    // first, then the named components of the listed kinds; duplicates stay.
    for (int i = 0; i < schemes_.count(); ++i) {
        const Scheme& s = schemes_.scheme(i);
        for (const DrawnElement& e : s.elements)
            if (e.used && !e.name.isEmpty()) names << e.name;
        for (const auto& o : s.objects()) {
            const QString& c = o->className();
            if (!o->name().isEmpty() &&
                (isKind(c, ComponentKind::StaticText) || is(c, u"TBitBtn") ||
                 isKind(c, ComponentKind::Chart) || isKind(c, ComponentKind::DatePicker)))
                names << o->name();
        }
    }
    return names;
}

} // namespace kordan
