#pragma once
// Editing on a scheme window: the window's mouse reports go to the scheme
// editor, and what the editor changes comes back to the window (widgets
// refreshed, made, dropped, restacked; the canvas redrawn). On top of the
// canvas it draws the rubber band, the outline of a dragged drawn element
// and the selection frame with its size handles (dragging a handle resizes
// the framed objects). A press chooses the canvas menu by what was hit.
#include "schemes/editing.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QMenu;
class QWidget;

namespace kordan::ui {

class TForm1;
class PropertyInspector;
class EditOverlay;

class SchemeEditView : public QObject {
    Q_OBJECT
public:
    // The view is a child of the window (found with findChild) unless a parent is given.
    SchemeEditView(TForm1* form, SchemeEditor* editor, QObject* parent = nullptr);
    ~SchemeEditView() override;

    TForm1* form() const { return form_; }
    SchemeEditor* editor() const { return editor_; }

    // The canvas menu of a kind (built once, exact captions) and the object menu.
    QMenu* canvasMenu(CanvasMenu kind) const;
    QMenu* objectMenu() const { return objectMenu_; }
    // The last menu a press chose.
    CanvasMenu lastMenu() const { return lastMenu_; }
    // Shows a menu at the cursor; tests replace it.
    std::function<void(QMenu*)> popup;
    // After a "Дискретный вход" or "Выключатель" is made: the two-picture
    // dialog preset with the lamp or switch pictures. Tests replace it.
    std::function<void(SchemeObject* object, int kind)> twoPictures;

    // The selection frame's rectangle in canvas pixels (empty without a frame).
    QRect frameRect() const;
    // The eight size handles (top-left, top, top-right, right, bottom-right,
    // bottom, bottom-left, left) in canvas pixels.
    std::vector<QRect> handleRects() const;
    // Resizes the framed objects as a drag of handle h (index as above) by delta does.
    bool dragHandle(int handle, const QPoint& delta);

signals:
    // Requests for the main window: the variable editor of a label, the label
    // font dialog, opening a substation's scheme, the binding step, the
    // archive window of a variable, the inspector.
    void editVariableRequested(int variable);
    void labelFontRequested(int variable);
    void openSchemeRequested(const QString& name);
    void bindRequested(kordan::SchemeObject* object);
    void historyRequested(const QString& variable);
    void inspectorRequested(kordan::SchemeObject* object);

private:
    void buildMenus();
    void restack();
    void updateOverlay();
    void showMenu(QMenu* menu);
    bool sync();

    QPointer<TForm1> form_;
    QPointer<SchemeEditor> editor_;
    QPointer<EditOverlay> overlay_;
    std::map<CanvasMenu, QMenu*> menus_;
    QMenu* objectMenu_ = nullptr;
    CanvasMenu lastMenu_ = CanvasMenu::Object;
    Hit lastHit_;
    bool handleDrag_ = false;
};

} // namespace kordan::ui
