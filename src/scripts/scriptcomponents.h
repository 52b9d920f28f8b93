#pragma once
// What scripts reach of the open schemes: components found by name and kind,
// the notice that a component's model changed, the scaling of every open
// scheme and the names the script editors offer. The scheme layer implements
// it over the open schemes; the interpreter runs without any window.
#include <QString>
#include <QStringList>

namespace kordan {

class SchemeObject;

enum class ComponentKind { Any, StaticText, StringGrid, ListBox, Chart, DatePicker };

class ScriptComponents {
public:
    virtual ~ScriptComponents() = default;
    // The component of that name and kind on the open schemes, searched from
    // the last opened window to the first; nullptr when none.
    virtual SchemeObject* findComponent(QStringView name, ComponentKind kind) = 0;
    // A script changed the component's model; its view repaints.
    virtual void componentChanged(SchemeObject& object) = 0;
    // "Масштаб": schemes at 100 % have their components scaled, then every
    // open scheme takes the zoom.
    virtual void scaleSchemes(int percent) = 0;
    // The drawn elements of every open scheme, and every static text, bitmap
    // button, chart and date picker on them.
    virtual QStringList editorNames() const = 0;
};

} // namespace kordan
