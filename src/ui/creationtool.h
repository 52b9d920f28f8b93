#pragma once
// The creation tool: the one pending "create" choice of the main window,
// shared by all scheme windows. A menu entry sets it; the next press on any
// scheme in edit mode consumes it.
#include <QObject>

class QMenu;
class QWidget;

namespace kordan::ui {

class CreationTool : public QObject {
    Q_OBJECT
public:
    static CreationTool& instance();

    int kind() const { return kind_; }
    int variant() const { return variant_; }
    bool isSet() const { return kind_ != 0; }
    // Ignored in run mode: the entries do nothing there.
    void set(int kind, int variant = 1);
    void clear();

    bool runMode() const { return runMode_; }
    void setRunMode(bool run);

signals:
    void changed();

private:
    int kind_ = 0;
    int variant_ = 0;
    bool runMode_ = false;
};

// Adds the creation entries of a main-menu group to menu: 'C' "Создать",
// 'O' "Объекты", 'E' "Ещё объекты"; one action per kind of the catalogue in
// that group (action data: the kind code), hidden kinds as invisible actions.
void addCreationEntries(QMenu* menu, char group, CreationTool& tool = CreationTool::instance());

struct CreationMenus {
    QMenu* create = nullptr;      // "Создать"
    QMenu* objects = nullptr;     // "Объекты"
    QMenu* moreObjects = nullptr; // "Ещё объекты"
};
// The three menus with their creation entries, owned by parent.
CreationMenus createCreationMenus(QWidget* parent, CreationTool& tool = CreationTool::instance());

} // namespace kordan::ui
