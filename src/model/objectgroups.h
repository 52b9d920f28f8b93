#pragma once
// The object groups of run mode (`TNames_PS`): one entry per distinct group
// name (`Obj_Eng_Name`) of the variables, rebuilt at each start of run mode.
// Each carries a value block with its substitute value and a quality block
// with its quality byte, set from the substitution window.
#include "model/variabletable.h"

#include <QString>
#include <vector>

namespace kordan {

struct ObjectGroup {
    QString name;
    bool valueBlocked = false;
    double value = 0;
    bool qualityBlocked = false;
    uint8_t quality = 0;
};

class ObjectGroups {
public:
    // Distinct non-empty group names in table order; blocks start cleared.
    void build(const VariableTable& vars) {
        groups_.clear();
        for (int i = 1; i <= vars.PeremCount(); ++i) {
            const QString& name = vars.perem(i).Obj_Eng_Name;
            if (name.isEmpty() || find(name)) continue;
            groups_.push_back({name});
        }
    }
    int size() const { return int(groups_.size()); }
    ObjectGroup& at(int i) { return groups_[size_t(i)]; }
    ObjectGroup* find(const QString& name) {
        for (ObjectGroup& g : groups_)
            if (g.name == name) return &g;
        return nullptr;
    }

private:
    std::vector<ObjectGroup> groups_;
};

} // namespace kordan
