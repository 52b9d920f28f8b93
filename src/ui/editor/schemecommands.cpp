/*
 * Connects the main window to the scheme editors of its scheme windows. It adds the background and
 * grid commands to the menu that holds the copy command, and routes each edit view's requests
 * (variable editor, label font, value history, another scheme, binding) to the main window. It
 * also opens the set-point dialog from labels in run mode and feeds the settings dialog's grid
 * page. Every command finds its target through activeView or activeEditor at the moment it runs,
 * so nothing holds on to one window. installSchemeEditing is the entry point, and its hook wires
 * each new edit view once.
 */
#include "ui/editor/schemecommands.h"

#include "common/clock.h"
#include "host/workstation.h"
#include "model/schemes/colors.h"
#include "schemes/bindings.h"
#include "schemes/control.h"
#include "schemes/editing.h"
#include "ui/editor/drawndialogs.h"
#include "ui/editor/editmenus.h"
#include "ui/editor/labelfontdialog.h"
#include "ui/editor/schemeeditview.h"
#include "ui/tform1.h"
#include "ui/tmain.h"
#include "ui/treshetka.h"
#include "ui/tustavka.h"

#include <QAction>
#include <QColorDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>

namespace kordan::ui {

namespace {

// Callers treat a null result as there being no scheme window to act on.
SchemeEditView* activeView(TMain& m) {
    // The active scheme window, also while a dialog of the main window has the focus.
    return editViewOf(m.activeScheme());
}

SchemeEditor* activeEditor(TMain& m) {
    SchemeEditView* v = activeView(m);
    if (!v || !v->editor()) return nullptr;
    // The window knows the mode; its editor follows it.
    if (v->form()) v->editor()->setRunMode(v->form()->runMode());
    return v->editor();
}

// The menu that holds "Копировать".
QMenu* editMenu(TMain& m) {
    QAction* copy = m.item(QStringLiteral("N_Copy"));
    if (!copy) return nullptr;
    // The edit menu is found through the copy action's owners, so the new commands land in
    // whichever menu holds N_Copy.
    for (QObject* o : copy->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o)) return menu;
    return nullptr;
}

} // namespace

void addCanvasCommands(TMain& main) {
    TMain* m = &main;
    QMenu* menu = editMenu(main);
    // Returns when no such menu exists, and also when N_Grid is already there, so a second call
    // adds no duplicate entries.
    if (!menu || m->item(QStringLiteral("N_Grid"))) return;
    menu->addSeparator();
    QAction* color = menu->addAction(QStringLiteral("Цвет фона"));
    color->setObjectName(QStringLiteral("N_BackColor"));
    QObject::connect(color, &QAction::triggered, m, [m] {
        SchemeEditor* e = activeEditor(*m);
        if (!e || e->runMode()) return;
        const QColor c = QColorDialog::getColor(colorToQColor(e->scheme().backgroundColor), m,
                                                QStringLiteral("Цвет фона"));
        // An invalid colour means the dialog was cancelled, and the background stays as it was.
        if (c.isValid()) e->setBackgroundColor(colorFromQColor(c));
    });
    QAction* picture = menu->addAction(QStringLiteral("Фоновый рисунок"));
    picture->setObjectName(QStringLiteral("N_BackPicture"));
    QObject::connect(picture, &QAction::triggered, m, [m] {
        SchemeEditor* e = activeEditor(*m);
        // choosePictureFile is optional on the main window; without it the command does nothing,
        // and an empty path counts as a cancel.
        if (!e || e->runMode() || !m->choosePictureFile) return;
        const QString path = m->choosePictureFile();
        if (path.isEmpty()) return;
        QString error;
        // A picture the editor refuses leaves the old background, and the reason is shown to the
        // user.
        if (!e->setBackgroundPicture(path, &error)) m->prompts().message(error);
    });
    QAction* grid = menu->addAction(QStringLiteral("Решетка"));
    grid->setObjectName(QStringLiteral("N_Grid"));
    grid->setCheckable(true);
    auto syncGrid = [m, grid] {
        SchemeEditView* v = activeView(*m);
        grid->setChecked(v && v->editor() && v->editor()->scheme().gridVisible);
    };
    QObject::connect(grid, &QAction::triggered, m, [m, syncGrid] {
        if (SchemeEditor* e = activeEditor(*m); e && !e->runMode())
            e->setGridVisible(!e->scheme().gridVisible);
        // Qt has already flipped the checkable action; resyncing restores the scheme's real state
        // when nothing was toggled, as in run mode or with no editor.
        syncGrid();
    });
    // Opening the menu and switching windows both refresh the mark, since another scheme may have
    // a different grid.
    QObject::connect(menu, &QMenu::aboutToShow, grid, syncGrid);
    if (m->mdiArea())
        QObject::connect(m->mdiArea(), &QMdiArea::subWindowActivated, grid,
                         [syncGrid](QMdiSubWindow*) { syncGrid(); });
}

void connectEditRequests(TMain& main, SchemeEditView* view) {
    if (!view) return;
    TMain* m = &main;
    QObject::connect(view, &SchemeEditView::editVariableRequested, m,
                     [m](int variable) { m->openVariableEditor(variable); });
    QObject::connect(view, &SchemeEditView::labelFontRequested, m, [m, view](int i) {
        VariableTable& vars = m->workstation().vars();
        // Variable indices run from 1 to PeremCount, and fonts are not edited in run mode.
        if (i < 1 || i > vars.PeremCount() || m->workstation().isRunMode()) return;
        LabelFontDialog dlg(vars.perem(i).Font, m);
        if (dlg.exec() != QDialog::Accepted) return;
        setLabelFont(vars.perem(i), dlg.value());
        // The window draws the label, so it is repainted to show the new font.
        if (view->form()) view->form()->redraw();
    });
    QObject::connect(view, &SchemeEditView::historyRequested, m, [m](const QString& name) {
        // Today's value history of the object's variable, in the archive window.
        Workstation& ws = m->workstation();
        const int i = ws.vars().FindPerem(name);
        ArchiveViews* views = ws.services().archiveViews;
        // A FindPerem result of 0 is taken as no such variable; that, missing archive views or a
        // false showVariableArchive all end in the same message.
        if (!views || i == 0 || !views->showVariableArchive(i, Clock::instance().now().date()))
            m->prompts().message(QStringLiteral("Нет данных"));
    });
    QObject::connect(view, &SchemeEditView::openSchemeRequested, m,
                     [m](const QString& name) { m->workstation().GoToScheme(name); });
    QObject::connect(view, &SchemeEditView::bindRequested, m, [m, view](SchemeObject* o) {
        SchemeEditor* e = view->editor();
        if (!e || !o || m->workstation().isRunMode()) return;
        Workstation& ws = m->workstation();
        // bindToVariable asks its questions through the main window's prompts and may find either
        // a variable or a drawn element of that name across the open schemes.
        const BindResult r = e->bindToVariable(o, ws.project().openSchemes, bindingQuestions(m->prompts()));
        if (r.variable > 0) {
            m->openVariableEditor(r.variable);
        } else if (r.found.kind == FoundName::Element) {
            // A drawn element of that name: its own editor, on its own scheme.
            if (SchemeEditView* other = editViewOf(m->formFor(r.found.scheme)); other && other->editor()) {
                // found.element is 0-based, while ElementDialog takes the 1-based index the canvas
                // menus also use, hence the +1.
                ElementDialog dlg(*other->editor(), r.found.element + 1, m);
                dlg.exec();
            }
        }
    });
}

void connectSetPointLabels(TMain& main, TForm1* form) {
    if (!form) return;
    TMain* m = &main;
    QObject::connect(form, &TForm1::canvasPressed, m, [m, form](const QPoint& p, Qt::MouseButton b) {
        // Only left presses in run mode count here; in edit mode the edit view handles presses.
        if (!form->runMode() || b != Qt::LeftButton) return;
        VariableTable& vars = m->workstation().vars();
        const int i = form->variableLabelAt(p);
        // A result below 1 means no label at that point, and labels of other slots open nothing.
        if (i < 1 || vars.perem(i).slot != Slot_SetPoint) return;
        // The dialog opens beside the press.
        const QPoint at = form->canvas()->mapToGlobal(form->toScreen(p));
        // The callbacks let the dialog query run mode and the hand-setting permission, redraw the
        // window and report text without knowing TMain.
        showSetPointDialog(
            m, vars, i, at, [m] { return m->workstation().isRunMode(); }, [form] { form->redraw(); },
            [m](const QString& text) { m->prompts().message(text); },
            [m] { return m->control().maySetValueByHand(); });
    });
}

void installSchemeEditing(TMain& main, PropertyInspector* inspector) {
    bindEditActions(main, inspector);
    addCanvasCommands(main);
    TMain* m = &main;
    main.setSchemeWindowHook([m, inspector](TForm1* f) {
        SchemeEditView* existing = editViewOf(f);
        SchemeEditView* view = attachEditing(f, &m->workstation().vars(), inspector);
        // When attachEditing hands back the view already attached, this window was wired before;
        // connecting again would answer each request twice.
        if (view == existing) return;
        connectEditRequests(*m, view);
        connectSetPointLabels(*m, f);
    });
}

void wireGridPage(TReshetka& dialog, TMain& main) {
    TMain* m = &main;
    dialog.activeGrid = [m]() -> std::optional<GridSettings> {
        SchemeEditView* v = activeView(*m);
        if (!v || !v->editor()) return std::nullopt;
        const Scheme& s = v->editor()->scheme();
        return GridSettings{s.gridStep, colorToQColor(s.gridColor)};
    };
    dialog.setActiveGrid = [m](const GridSettings& g) {
        // With no scheme window the settings are dropped.
        if (SchemeEditor* e = activeEditor(*m)) e->setGrid(g.step, colorFromQColor(g.color));
    };
}

} // namespace kordan::ui
