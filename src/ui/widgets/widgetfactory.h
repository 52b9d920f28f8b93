#pragma once
// SchemeObject -> the widget that shows it.
#include "ui/widgets/objectwidget.h"

namespace kordan::ui {

// A new widget for the object, child of parent, showing its current
// properties. Classes this desktop does not know get a neutral placeholder
// that names the class in edit mode. The widget is also an ObjectWidget
// (objectWidgetOf).
QWidget* createObjectWidget(SchemeObject& object, QWidget* parent);

} // namespace kordan::ui
