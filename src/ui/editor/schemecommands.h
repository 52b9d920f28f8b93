#pragma once
// The desktop's scheme commands beyond "Правка": the main window's canvas
// commands ("Цвет фона", "Фоновый рисунок", "Решетка"), the grid page of the
// settings dialog, and what the canvas and object menus of a scheme window
// ask of the main window (the variable editor of a label, the label's font,
// the scheme of a substation, the binding step of an object).
#include <QString>

namespace kordan::ui {

class TForm1;
class TMain;
class TReshetka;
class PropertyInspector;
class SchemeEditView;

// Everything of scheme editing on the desktop: the edit commands, the canvas
// commands and, for every scheme window now and later, its editor with its
// requests answered by the main window and, in run mode, its set-point labels.
void installSchemeEditing(TMain& main, PropertyInspector* inspector);

// The canvas commands join the "Правка" menu under the object names
// N_BackColor, N_BackPicture and N_Grid (checkable); they act on the active
// scheme window's editor.
void addCanvasCommands(TMain& main);

// The requests of one scheme window's edit view go to the main window.
void connectEditRequests(TMain& main, SchemeEditView* view);

// In run mode a press on the label of a set-point opens the set-point dialog.
void connectSetPointLabels(TMain& main, TForm1* form);

// The settings dialog's grid page shows and sets the grid of the active scheme
// (one undoable edit); without a scheme window the page stays disabled.
void wireGridPage(TReshetka& dialog, TMain& main);

} // namespace kordan::ui
