#pragma once
// The workstation: the engine with its script layer. The desktop, the
// headless run and the tools all start from one. It builds what every run
// needs before any other subsystem exists: the open schemes as scripts see
// them, the script interpreter and the project's script timers, and hands
// them to the engine through its services. The other subsystems are built
// by Subsystems over it.
#include "engine/engine.h"

#include <memory>

namespace kordan {

class ScriptInterpreter;
class ScriptTimers;
class SchemeComponents;

class Workstation : public Engine {
public:
    explicit Workstation(QObject* parent = nullptr);
    ~Workstation() override;

    // The script interpreter (also the engine's script service), the named
    // script timers of the project and the open schemes as scripts see them.
    ScriptInterpreter& interpreter() { return *interpreter_; }
    ScriptTimers& scriptTimers() { return *scriptTimers_; }
    SchemeComponents& schemeComponents() { return *schemeComponents_; }

private:
    std::unique_ptr<SchemeComponents> schemeComponents_;
    std::unique_ptr<ScriptInterpreter> interpreter_;
    std::unique_ptr<ScriptTimers> scriptTimers_;
};

} // namespace kordan
