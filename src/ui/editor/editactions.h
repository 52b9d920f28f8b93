#pragma once
// Edit actions of the desktop over a scheme editor: "Специальные свойства"
// by the object's class, and copy and paste through the system clipboard.
#include "schemes/editing.h"

#include <functional>

class QWidget;

namespace kordan::ui {

enum class SpecialProperties { None, Chart, TwoPictures };
SpecialProperties specialPropertiesOf(const SchemeObject& object);

inline const QString kNoSpecialProperties = QStringLiteral("У объекта нет специальных свойств");

// Opens the object's special properties: the two-picture dialog of a two-state
// picture; for a chart and for other objects a message (through message).
void showSpecialProperties(QWidget* parent, SchemeEditor& editor, SchemeObject* object,
                           const std::function<void(const QString&)>& message = {});

// "Копировать": the selection frame as text on the system clipboard. False when nothing is framed.
bool copyToClipboard(const SchemeEditor& editor);
// "Вставить": the clipboard text pasted into the scheme.
PasteResult pasteFromClipboard(SchemeEditor& editor, RandomSource& random = RandomSource::instance());

} // namespace kordan::ui
