/*
 * Builds the script layer in order: the scheme components over the open schemes, the interpreter
 * that uses them, then the script timers whose callback runs each timer's script through the
 * interpreter. All three are registered in the engine's services.
 */
#include "host/workstation.h"

#include "schemes/schemecomponents.h"
#include "scripts/interpreter.h"
#include "scripts/scripttimers.h"

namespace kordan {

Workstation::Workstation(QObject* parent) : Engine(parent) {
    schemeComponents_ = std::make_unique<SchemeComponents>(project().openSchemes);
    interpreter_ = std::make_unique<ScriptInterpreter>(*this);
    interpreter_->setComponents(schemeComponents_.get());
    scriptTimers_ =
        std::make_unique<ScriptTimers>(project().Timers, [this](const QString& name, const QString& script) {
            interpreter_->RunScript(script, QString(), QStringLiteral("timer ") + name);
        });
    services().components = schemeComponents_.get();
    services().scripts = interpreter_.get();
    services().scriptTimers = scriptTimers_.get();
}

Workstation::~Workstation() {
    // The engine outlives these by a moment; it must not call them then.
    if (services().scriptTimers == scriptTimers_.get()) services().scriptTimers = nullptr;
    if (services().scripts == interpreter_.get()) services().scripts = nullptr;
    if (services().components == schemeComponents_.get()) services().components = nullptr;
}

} // namespace kordan
