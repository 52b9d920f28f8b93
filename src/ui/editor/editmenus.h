#pragma once
// Editing on the desktop: a scheme window gets its editor and edit view, and
// the main window's edit commands ("Правка": copy, paste, delete, the
// one-pixel moves, undo and redo, front and back, the property inspector,
// "Модифицировать") act on the active scheme window's editor.
#include <QString>

namespace kordan {
class VariableTable;
class SchemeEditor;
} // namespace kordan

class QWidget;

namespace kordan::ui {

class TForm1;
class TMain;
class PropertyInspector;
class SchemeEditView;

// Gives a scheme window its editor and edit view (both owned by the window);
// the object menu's "Редактор свойств" shows the inspector when one is given.
SchemeEditView* attachEditing(TForm1* form, VariableTable* variables, PropertyInspector* inspector = nullptr);
// The edit view of a scheme window, or of the scheme window inside an MDI sub-window.
SchemeEditView* editViewOf(QWidget* window);

// Wires the main window's edit commands to the active scheme window. The
// inspector (may be null) is shown by "Редактор свойств" and follows the
// active scheme's current object. New commands join the "Правка" menu under
// the object names N_Undo, N_Redo, N_Front, N_Back, N_Inspector, N_Modify.
void bindEditActions(TMain& main, PropertyInspector* inspector);

} // namespace kordan::ui
