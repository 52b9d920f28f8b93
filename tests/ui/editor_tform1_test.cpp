/*
 * Tests editing on a scheme window's canvas and through the main window's edit menu. A helper
 * builds mouse events and sends them straight to widgets, so rubber-band selection, handle
 * resizing, right-click menus and dragging run through SchemeEditView. The checks read both the
 * scheme objects and the widgets the form shows for them, so edits, undo and z-order changes must
 * reach the widgets. The last test drives the menu items against the active MDI sub-window's
 * editor and the inspector dock.
 */
#include "host/workstation.h"
#include "schemes/editing.h"
#include "ui/editor/editmenus.h"
#include "ui/editor/propertyinspector.h"
#include "ui/editor/schemeeditview.h"
#include "ui/tform1.h"
#include "ui/tmain.h"
#include "uitest.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kordan;
using namespace kordan::ui;

namespace {

// A release reports no held buttons; a move reports NoButton as the changed button but keeps the
// given one held, so a move after a press is a drag.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

SchemeObject* addText(Scheme& s, const char* name, int left, int top) {
    SchemeObject o(QStringLiteral("TStaticTextVs"), QString::fromLatin1(name));
    o.setLeft(left);
    o.setTop(top);
    o.setWidth(60);
    o.setHeight(30);
    return s.addObject(std::move(o));
}

// A at (50,50), B at (200,200) and C at (220,210), each 60x30, so C overlaps B over 40x20; SetUp
// adds a drawn element PS2 covering (400,50)-(440,80).
struct EditView : ::testing::Test {
    uitest::AppGuard guard;
    Scheme scheme;
    SchemeObject* a = addText(scheme, "A", 50, 50);
    SchemeObject* b = addText(scheme, "B", 200, 200);
    SchemeObject* c = addText(scheme, "C", 220, 210);
    CreationTool tool;
    std::unique_ptr<TForm1> form;
    SchemeEditor editor{scheme};
    SchemeEditView* view = nullptr;
    QMenu* shown = nullptr;

    void SetUp() override {
        DrawnElement e;
        e.x1 = 400;
        e.y1 = 50;
        e.x2 = 440;
        e.y2 = 80;
        e.kind = 50;
        e.name = QStringLiteral("PS2");
        scheme.elements.push_back(e);
        scheme.resizeIncidence();
        form = std::make_unique<TForm1>(scheme, nullptr, tool);
        form->resize(640, 480);
        form->canvas()->resize(640, 480);
        view = new SchemeEditView(form.get(), &editor);
        // Menus go to this hook instead of being shown, so a test can read and trigger them.
        view->popup = [this](QMenu* m) { shown = m; };
    }
    QWidget* canvas() { return form->canvas(); }
};

} // namespace

TEST_F(EditView, RubberBandFramesObjectsWithHandles) {
    mouse(canvas(), QEvent::MouseButtonPress, {150, 150});
    mouse(canvas(), QEvent::MouseMove, {300, 300});
    EXPECT_TRUE(editor.bandActive());
    // The band ends at the release point: from (150,150) to (215,215) it reaches B, which starts
    // at 200, but not C, which starts at 220.
    mouse(canvas(), QEvent::MouseButtonRelease, {215, 215});
    ASSERT_EQ(editor.frame().size(), 1u);
    EXPECT_EQ(editor.frame()[0], b);
    EXPECT_EQ(view->frameRect(), form->widgetFor(b)->geometry());
    EXPECT_EQ(view->handleRects().size(), 8u);

    // Dragging the bottom-right handle resizes the framed object, as one edit.
    ASSERT_TRUE(view->dragHandle(4, QPoint(10, 5)));
    EXPECT_EQ(b->width(), 70);
    EXPECT_EQ(b->height(), 35);
    EXPECT_EQ(form->widgetFor(b)->size(), QSize(70, 35));
    editor.undo();
    EXPECT_EQ(form->widgetFor(b)->size(), QSize(60, 30));

    // Drawn from bottom-right to top-left: no objects.
    mouse(canvas(), QEvent::MouseButtonPress, {300, 300});
    mouse(canvas(), QEvent::MouseButtonRelease, {150, 150});
    EXPECT_TRUE(editor.frame().empty());
    EXPECT_TRUE(view->handleRects().empty());
}

TEST_F(EditView, PressChoosesTheCanvasMenu) {
    mouse(canvas(), QEvent::MouseButtonPress, {420, 60}, Qt::RightButton);
    mouse(canvas(), QEvent::MouseButtonRelease, {420, 60}, Qt::RightButton);
    EXPECT_EQ(view->lastMenu(), CanvasMenu::Substation);
    ASSERT_EQ(shown, view->canvasMenu(CanvasMenu::Substation));
    QStringList texts;
    for (QAction* act : shown->actions())
        texts << act->text();
    EXPECT_EQ(texts, QStringList(
                         {QStringLiteral("Свойства подстанции"), QStringLiteral("Зайти на эту подстанцию")}));
    QString opened;
    QObject::connect(view, &SchemeEditView::openSchemeRequested, [&](const QString& n) { opened = n; });
    shown->actions()[1]->trigger();
    EXPECT_EQ(opened, QStringLiteral("PS2"));

    // A right press at (10,400), clear of A, B, C and PS2, shows the object menu with seven
    // actions.
    mouse(canvas(), QEvent::MouseButtonPress, {10, 400}, Qt::RightButton);
    EXPECT_EQ(shown, view->objectMenu());
    EXPECT_EQ(view->objectMenu()->actions().size(), 7);
}

TEST_F(EditView, DragMoveOrderDeleteAndUndoReachTheWidgets) {
    // An object dragged by the window: the end rules and one undoable edit.
    QWidget* wa = form->widgetFor(a);
    mouse(wa, QEvent::MouseButtonPress, {5, 5});
    // Moving by (30,20) takes A from (50,50) to (80,70); the release is given as (5,5) in the
    // widget's own coordinates because the widget has followed.
    mouse(wa, QEvent::MouseMove, {35, 25});
    mouse(wa, QEvent::MouseButtonRelease, {5, 5}); // the widget has moved under the mouse
    EXPECT_EQ(a->left(), 80);
    // The tag packs top and left as top*65535 + left: 70*65535 + 80 = 4587530.
    EXPECT_EQ(a->tag(), 70 * 65535 + 80);
    EXPECT_EQ(editor.currentObject(), a);
    EXPECT_EQ(editor.frame(), std::vector<SchemeObject*>{a});
    editor.undo();
    EXPECT_EQ(a->left(), 50);
    EXPECT_EQ(form->widgetFor(a)->pos(), QPoint(50, 50));

    // C lies over B; sent to the back it is under B, and still above the canvas.
    const QPoint overlap(225, 215);
    EXPECT_EQ(canvas()->childAt(overlap), form->widgetFor(c));
    editor.setCurrentObject(c);
    ASSERT_TRUE(editor.sendToBack());
    EXPECT_EQ(canvas()->childAt(overlap), form->widgetFor(b));
    // (270,235) is inside C but past B's right edge at 260, so C's widget, sent to the back, still
    // lies above the canvas.
    EXPECT_EQ(canvas()->childAt(QPoint(270, 235)), form->widgetFor(c));

    // Deleting drops the widget; undo brings object and widget back.
    editor.setCurrentObject(b);
    ASSERT_TRUE(editor.deleteCurrentObject());
    EXPECT_EQ(scheme.objectCount(), 2);
    EXPECT_EQ(canvas()->childAt(overlap), form->widgetFor(c));
    ASSERT_TRUE(editor.undo());
    // After undo, B is looked up again by name rather than through the old pointer, and its widget
    // is back at the overlap.
    SchemeObject* back = scheme.findObject(u"B");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(form->widgetFor(back), nullptr);
    EXPECT_EQ(canvas()->childAt(overlap), form->widgetFor(back));

    // Nothing of this in run mode.
    form->setRunMode(true);
    mouse(canvas(), QEvent::MouseButtonPress, {150, 150});
    mouse(canvas(), QEvent::MouseButtonRelease, {400, 400});
    EXPECT_TRUE(editor.runMode());
    EXPECT_FALSE(editor.deleteCurrentObject());
}

// ---------------------------------------------------------------- the main window's edit commands

TEST(EditMenus, MainWindowCommandsActOnTheActiveScheme) {
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    TMain main(ws, dir.path());
    PropertyInspector inspector;
    bindEditActions(main, &inspector);
    Scheme scheme;
    SchemeObject* a = addText(scheme, "A", 50, 50);
    addText(scheme, "B", 60, 60);
    CreationTool tool;
    auto* form = new TForm1(scheme, nullptr, tool);
    QMdiSubWindow* sub = main.mdiArea()->addSubWindow(form);
    SchemeEditView* view = attachEditing(form, &ws.vars(), &inspector);
    ASSERT_EQ(editViewOf(sub), view);
    main.mdiArea()->setActiveSubWindow(sub);
    ASSERT_EQ(main.mdiArea()->activeSubWindow(), sub);
    view->editor()->setCurrentObject(a);
    EXPECT_EQ(inspector.object(), a);

    // Ten presses move A one pixel each, 50 to 60; one undo takes back a single pixel, so each
    // press is its own edit.
    for (int i = 0; i < 10; ++i)
        main.item(QStringLiteral("N_Right"))->trigger();
    EXPECT_EQ(a->left(), 60);
    EXPECT_EQ(form->widgetFor(a)->x(), 60);
    main.item(QStringLiteral("N_Undo"))->trigger();
    EXPECT_EQ(a->left(), 59);
    main.item(QStringLiteral("N_Redo"))->trigger();
    EXPECT_EQ(a->left(), 60);
    EXPECT_EQ(main.item(QStringLiteral("N_Undo"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));

    // With two objects, bringing A to the front gives index 1 and sending it back index 0.
    main.item(QStringLiteral("N_Front"))->trigger();
    EXPECT_EQ(scheme.indexOf(a), 1);
    main.item(QStringLiteral("N_Back"))->trigger();
    EXPECT_EQ(scheme.indexOf(a), 0);

    EXPECT_TRUE(inspector.isHidden());
    main.item(QStringLiteral("N_Inspector"))->trigger();
    EXPECT_FALSE(inspector.isHidden());
    EXPECT_EQ(main.dockWidgetArea(&inspector), Qt::RightDockWidgetArea);

    main.item(QStringLiteral("N_Delete"))->trigger();
    EXPECT_EQ(scheme.objectCount(), 1);
    EXPECT_EQ(inspector.object(), nullptr);
    main.item(QStringLiteral("N_Undo"))->trigger();
    EXPECT_EQ(scheme.objectCount(), 2);
}
