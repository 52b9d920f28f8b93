#pragma once
// The scheme display as a service of the workstation engine: value changes
// reach the display rules through the engine's binding lists, writes by name
// reach the drawn elements of the open schemes, the evaluator finds drawn
// elements by name, and the start and end of run mode build and drop the
// binding lists.
#include "engine/services.h"
#include "schemes/bindings.h"
#include "schemes/display.h"

#include <functional>

namespace kordan {

class Engine;

class SchemeDisplay : public DisplayService {
public:
    // Registers itself with the workstation: as its display service, as the
    // evaluator's drawn-element lookup, in the run-mode steps, and (when not
    // taken yet) as the variable table's rename hook and the opener of the
    // autorun scheme.
    explicit SchemeDisplay(Engine& ws, DisplayOutput* output = nullptr);
    ~SchemeDisplay() override;

    DisplayRules& rules() { return rules_; }
    void setOutput(DisplayOutput* o);
    // The main window's mute flag: no sound list is handed over while set.
    void setMuted(bool on) { rules_.muted = on; }

    // Every TAlarmListBox of the open schemes, collected at the start of run mode.
    std::vector<SchemeObject*> alarmLists() const override { return alarmLists_; }
    // "Find by name" over the workstation's variables and open schemes.
    FoundName findByName(QStringView name) const;

    // Builds the binding lists now (the start of run mode does it by itself).
    void buildBindings();

    // Called after a drawn element's state was changed by a write by name:
    // the element records the change (switching journal, OPC write) and the
    // scheme is redrawn. Both belong to the operator control and the view.
    std::function<void(Scheme& scheme, int element, int oldState)> onElementWritten;

    // DisplayService
    void updateBound(const std::vector<SchemeObject*>& bound, const QString& newText,
                     const QString& name) override;
    bool writeElement(const QString& name, const QString& text) override;
    void deliverToObject(int index, const QString& name, const QString& text) override;
    void elementWritten(Scheme& scheme, int element, int oldState) override;
    void objectChanged(SchemeObject& object) override;

private:
    bool setElementState(const QString& name, const QString& text, bool forwardToSource);

    Engine& ws_;
    DisplayRules rules_;
    ElementIndex elementIndex_;
    SchemeElementLookup lookup_;
    std::vector<SchemeObject*> alarmLists_;
    bool ownsRenameHook_ = false;
    bool ownsOpener_ = false;
};

} // namespace kordan
