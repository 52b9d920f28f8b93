/*
 * Adapts a SchemeSet to the ScriptComponents interface that scripts use; it holds the set by
 * reference, so the set must outlive it, and passes change notices to a DisplayOutput only once
 * setOutput has given one.
 */
#pragma once
// The open schemes of a project as scripts see them.
#include "engine/services.h"

namespace kordan {

class SchemeSet;
class DisplayOutput;

class SchemeComponents : public ScriptComponents {
public:
    explicit SchemeComponents(SchemeSet& schemes) : schemes_(schemes) {}
    void setOutput(DisplayOutput* output) { output_ = output; }

    static bool isKind(QStringView className, ComponentKind kind);

    SchemeObject* findComponent(QStringView name, ComponentKind kind) override;
    void componentChanged(SchemeObject& object) override;
    void scaleSchemes(int percent) override;
    QStringList editorNames() const override;

private:
    SchemeSet& schemes_;
    DisplayOutput* output_ = nullptr;
};

} // namespace kordan
