/*
 * Holds the single process-wide pending creation choice, a kind code and a variant, and emits
 * changed() whenever it changes. The menu builders connect each catalogue entry to set(code, 1),
 * and switching to run mode clears the choice and then blocks set().
 */
#include "ui/creationtool.h"

#include "model/schemes/objectkinds.h"

#include <QMenu>

namespace kordan::ui {

CreationTool& CreationTool::instance() {
    static CreationTool tool;
    return tool;
}

void CreationTool::set(int kind, int variant) {
    // In run mode the call is dropped and no signal is sent.
    if (runMode_) return;
    kind_ = kind;
    variant_ = variant;
    emit changed();
}

void CreationTool::clear() {
    // Clearing a choice that is already clear emits nothing.
    if (kind_ == 0 && variant_ == 0) return;
    kind_ = 0;
    variant_ = 0;
    emit changed();
}

void CreationTool::setRunMode(bool run) {
    runMode_ = run;
    // Entering run mode drops any pending choice; leaving run mode keeps the tool empty.
    if (run) clear();
}

void addCreationEntries(QMenu* menu, char group, CreationTool& tool) {
    auto add = [&](int code, const QString& caption, bool hidden) {
        QAction* a = menu->addAction(caption);
        a->setData(code);
        a->setVisible(!hidden);
        // The action captures the tool by reference, so the tool must outlive the menu.
        QObject::connect(a, &QAction::triggered, &tool, [&tool, code] { tool.set(code, 1); });
    };
    for (const ObjectKind& k : objectKinds())
        if (k.group == group && k.menu && *k.menu) add(k.code, QString::fromUtf8(k.menu), k.hidden);
    // The moving trend is offered under a second name among the further objects.
    if (group == 'E') add(126, QStringLiteral("Тренд с таймером"), false);
}

CreationMenus createCreationMenus(QWidget* parent, CreationTool& tool) {
    CreationMenus m;
    m.create = new QMenu(QStringLiteral("Создать"), parent);
    m.objects = new QMenu(QStringLiteral("Объекты"), parent);
    m.moreObjects = new QMenu(QStringLiteral("Ещё объекты"), parent);
    addCreationEntries(m.create, 'C', tool);
    addCreationEntries(m.objects, 'O', tool);
    addCreationEntries(m.moreObjects, 'E', tool);
    return m;
}

} // namespace kordan::ui
