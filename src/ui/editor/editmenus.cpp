/*
 * Connects scheme windows and the main window's edit commands to a SchemeEditor. attachEditing
 * gives a scheme form one editor and one edit view, and editViewOf finds that view again by its
 * object name. bindEditActions looks up the active scheme window each time a command fires, so the
 * same actions serve whichever window is active. A command does nothing when the active window has
 * no edit view. Commands the Правка menu lacks are appended to the menu that holds N_Copy.
 */
#include "ui/editor/editmenus.h"

#include "schemes/editing.h"
#include "ui/editor/drawndialogs.h"
#include "ui/editor/editactions.h"
#include "ui/editor/propertyinspector.h"
#include "ui/editor/schemeeditview.h"
#include "ui/tform1.h"
#include "ui/tmain.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace kordan::ui {

SchemeEditView* attachEditing(TForm1* form, VariableTable* variables, PropertyInspector* inspector) {
    if (!form) return nullptr;
    // Calling this again for the same form returns the view it already has instead of creating a
    // second editor.
    if (SchemeEditView* existing = editViewOf(form)) return existing;
    // The editor starts in the form's run mode. The editor and the view both take the form as
    // their Qt parent, so they are deleted with the form.
    auto* editor = new SchemeEditor(form->scheme(), variables, form);
    editor->setRunMode(form->runMode());
    auto* view = new SchemeEditView(form, editor, form);
    if (inspector)
        QObject::connect(view, &SchemeEditView::inspectorRequested, inspector,
                         [inspector, editor](SchemeObject* o) {
                             inspector->setEditor(editor);
                             inspector->setObject(o);
                             inspector->show();
                             inspector->raise();
                         });
    return view;
}

SchemeEditView* editViewOf(QWidget* window) {
    if (!window) return nullptr;
    // An MDI sub-window is looked through to the widget it holds; only a direct child whose object
    // name is SchemeEditView is found.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window)) window = sub->widget();
    if (!window) return nullptr;
    return window->findChild<SchemeEditView*>(QStringLiteral("SchemeEditView"), Qt::FindDirectChildrenOnly);
}

void bindEditActions(TMain& main, PropertyInspector* inspector) {
    TMain* m = &main;
    // Both lambdas resolve the active scheme when called, not when bound, so a command follows
    // window switches. They yield null when no scheme is active or it has no edit view.
    auto activeView = [m]() -> SchemeEditView* { return editViewOf(m->activeScheme()); };
    auto active = [activeView]() -> SchemeEditor* {
        SchemeEditView* v = activeView();
        return v ? v->editor() : nullptr;
    };
    // wire only changes actions the main window already has under that name, and skips a missing
    // name silently. It also enables the action, clears its status tip and copies its text into
    // its tooltip.
    auto wire = [m](const char* name, std::function<void()> slot, const QKeySequence& key = {}) {
        QAction* a = m->item(QString::fromLatin1(name));
        if (!a) return;
        if (!key.isEmpty()) a->setShortcut(key);
        a->setEnabled(true);
        a->setStatusTip(QString());
        a->setToolTip(a->text());
        QObject::connect(a, &QAction::triggered, m, std::move(slot));
    };
    // The keys a desktop user expects, shown in the menus.
    wire(
        "N_Copy",
        [active] {
            if (SchemeEditor* e = active()) copyToClipboard(*e);
        },
        QKeySequence::Copy);
    wire(
        "N_Paste",
        [active] {
            if (SchemeEditor* e = active()) pasteFromClipboard(*e);
        },
        QKeySequence::Paste);
    wire(
        "N_Delete",
        [active] {
            if (SchemeEditor* e = active()) e->deleteSelection();
        },
        QKeySequence::Delete);
    // The New shortcut is set only when the action has none, so an existing key binding stays.
    if (QAction* n = m->item(QStringLiteral("N_NewScheme")))
        if (n->shortcut().isEmpty()) n->setShortcut(QKeySequence::New);
    // "Связать с переменой" binds the object selected on the active scheme, as one edit.
    m->bindSelectedObject = [m, active](const QString& name) {
        SchemeEditor* e = active();
        SchemeObject* o = e ? e->currentObject() : nullptr;
        if (!o) {
            m->prompts().message(QStringLiteral("Не выбран объект на схеме"));
            return;
        }
        QString error;
        if (!e->bindVariable(o, name, &error)) m->prompts().message(error);
    };
    const std::pair<const char*, Direction> steps[] = {{"N_Up", Direction::Up},
                                                       {"N_Down", Direction::Down},
                                                       {"N_Left", Direction::Left},
                                                       {"N_Right", Direction::Right}};
    for (const auto& [name, d] : steps)
        wire(name, [active, d = d] {
            if (SchemeEditor* e = active()) e->nudge(d);
        });

    // The commands the edit menu does not hold yet go after its entries.
    QAction* copy = m->item(QStringLiteral("N_Copy"));
    // The edit menu is taken to be the first QMenu that holds the N_Copy action; without one, none
    // of the extra commands are added.
    QMenu* menu = nullptr;
    if (copy)
        for (QObject* o : copy->associatedObjects())
            if ((menu = qobject_cast<QMenu*>(o))) break;
    if (!menu) return;
    auto add = [m, menu](const char* name, const QString& text, const QKeySequence& key,
                         std::function<void()> slot) {
        // A command is skipped when the main window already holds an action with that object name.
        if (m->item(QString::fromLatin1(name))) return;
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        QObject::connect(a, &QAction::triggered, m, std::move(slot));
    };
    menu->addSeparator();
    add("N_Undo", QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z), [active] {
        if (SchemeEditor* e = active()) e->undo();
    });
    add("N_Redo", QStringLiteral("Повторить"), QKeySequence(Qt::CTRL | Qt::Key_Y), [active] {
        if (SchemeEditor* e = active()) e->redo();
    });
    add("N_SelectAll", QStringLiteral("Выделить все"), QKeySequence::SelectAll, [active] {
        if (SchemeEditor* e = active()) e->selectAll();
    });
    add("N_Front", QStringLiteral("Объект на передний план"), {}, [active] {
        if (SchemeEditor* e = active()) e->bringToFront();
    });
    add("N_Back", QStringLiteral("Объект на задний план"), {}, [active] {
        if (SchemeEditor* e = active()) e->sendToBack();
    });
    add("N_Modify", QStringLiteral("Модифицировать"), {}, [m, active] {
        SchemeEditor* e = active();
        // Modify does nothing in run mode. A selected label (a positive number) opens the variable
        // editor and takes precedence over a selected element, which opens the element dialog.
        if (!e || e->runMode()) return;
        if (e->selectedLabel() > 0) {
            m->openVariableEditor(e->selectedLabel());
        } else if (e->selectedElement() > 0) {
            ElementDialog dlg(*e, e->selectedElement(), m);
            dlg.exec();
        }
    });
    add("N_Inspector", QStringLiteral("Редактор свойств"), {}, [inspector, active] {
        if (!inspector) return;
        inspector->setEditor(active());
        inspector->show();
        inspector->raise();
    });
    // The inspector waits hidden in the right dock area; it follows the active scheme window.
    if (inspector) {
        m->addDockWidget(Qt::RightDockWidgetArea, inspector);
        inspector->hide();
    }
    // Each activation of an MDI sub-window hands the inspector the new active editor, or null when
    // that window has no edit view.
    if (inspector && m->mdiArea())
        QObject::connect(m->mdiArea(), &QMdiArea::subWindowActivated, inspector,
                         [inspector, active](QMdiSubWindow*) { inspector->setEditor(active()); });
}

} // namespace kordan::ui
