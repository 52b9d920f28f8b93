/*
 * Builds the fixed start and stop sequences of run mode as vectors of named steps, one per
 * enumerator, and runs them in order. setOwn stores the engine's action for a step, attach appends
 * a service hook, and detach strips a service's hooks from both sequences. runSteps runs each
 * step's own action first, then its hooks in attachment order, logging every hook and every
 * exception without stopping. A step is found at index int(step) - 1, which relies on the
 * enumerators starting at 1 and running without gaps.
 */
#include "engine/runmode.h"

#include <exception>

namespace kordan {

QString stepName(StartStep s) {
    // The order must match StartStep exactly, since entry i names step i + 1.
    static const char* const names[kStartStepCount] = {
        "clear substitutions",
        "prepare run state",
        "start OPC watchdog",
        "read ini variables",
        "scheme content counts and poller settings",
        "start simple poller",
        "status bar and active scheme",
        "start Excel recording",
        "run mode on",
        "trend channels and script timers",
        "bind scheme objects",
        "schemes to run mode",
        "connect OPC servers",
        "start-up script",
        "start chart timers",
        "read OPC once",
        "show canvases",
        "prepare conversion formulas",
        "redraw schemes",
        "start archive to file",
        "start Modbus slave",
        "mark run start",
        "start Modbus master",
        "start IEC 104, DMZ and web servers",
        "object groups",
        "start processing timer",
        "hide to tray",
    };
    // Enumerators start at 1, so ClearBlocks (1) reads entry 0 and HideToTray (27) reads entry 26.
    // Any value outside 1..27 gives a null QString instead of reading past the table.
    const int i = static_cast<int>(s) - 1;
    return i >= 0 && i < kStartStepCount ? QString::fromLatin1(names[i]) : QString();
}

QString stepName(StopStep s) {
    // Entry i names StopStep i + 1; the same bounds check follows.
    static const char* const names[kStopStepCount] = {
        "menus and OPC watchdog", "stop worker threads",  "stop timers",
        "run mode off",           "schemes to edit mode", "stop slave and link servers",
    };
    const int i = static_cast<int>(s) - 1;
    return i >= 0 && i < kStopStepCount ? QString::fromLatin1(names[i]) : QString();
}

// One step per enumerator, in enumerator order, each with its name and no action or hooks yet;
// setOwn, attach and runSteps depend on this layout.
RunModeSequence::RunModeSequence() {
    for (int i = 1; i <= kStartStepCount; ++i)
        start_.push_back({stepName(StartStep(i)), {}, {}});
    for (int i = 1; i <= kStopStepCount; ++i)
        stop_.push_back({stepName(StopStep(i)), {}, {}});
}

// Replaces any earlier own action of the step. s must be a declared step, because the index int(s)
// - 1 is used without a check.
void RunModeSequence::setOwn(StartStep s, std::function<void()> action) {
    start_[size_t(int(s) - 1)].own = std::move(action);
}
void RunModeSequence::setOwn(StopStep s, std::function<void()> action) {
    stop_[size_t(int(s) - 1)].own = std::move(action);
}
// Hooks accumulate: attaching the same service twice to one step runs its action twice.
void RunModeSequence::attach(StartStep s, const QString& service, std::function<void()> action) {
    start_[size_t(int(s) - 1)].hooks.push_back({service, std::move(action)});
}
void RunModeSequence::attach(StopStep s, const QString& service, std::function<void()> action) {
    stop_[size_t(int(s) - 1)].hooks.push_back({service, std::move(action)});
}

// Matches by service name in every step of both sequences; an unknown name removes nothing.
void RunModeSequence::detach(const QString& service) {
    for (std::vector<Step>* steps : {&start_, &stop_})
        for (Step& step : *steps)
            std::erase_if(step.hooks, [&](const StepHook& h) { return h.service == service; });
}

void RunModeSequence::runSteps(std::vector<Step>& steps, const QString& verb,
                               const std::function<void(const QString&)>& log) {
    // A null log silences every line, but the steps still run.
    auto say = [&](const QString& line) {
        if (log) log(line);
    };
    for (Step& step : steps) {
        // A failing part must not leave the workstation half started or half
        // stopped: it is logged and the remaining steps still run.
        if (step.own) {
            try {
                step.own();
            } catch (const std::exception& e) {
                // The failure is logged under the step name, e.g. "run mode on: error: <what>".
                say(QStringLiteral("%1: error: %2").arg(step.name, QString::fromUtf8(e.what())));
            } catch (...) {
                say(QStringLiteral("%1: error").arg(step.name));
            }
        }
        // A part may detach a service (a window closed from a step): run a copy.
        const std::vector<StepHook> hooks = step.hooks;
        // Each hook is announced before it runs, e.g. "start <service>". An empty action is still
        // announced and then skipped.
        for (const StepHook& h : hooks) {
            say(QStringLiteral("%1 %2").arg(verb, h.service));
            try {
                if (h.action) h.action();
            } catch (const std::exception& e) {
                say(QStringLiteral("%1 %2: error: %3").arg(verb, h.service, QString::fromUtf8(e.what())));
            } catch (...) {
                say(QStringLiteral("%1 %2: error").arg(verb, h.service));
            }
        }
    }
}

// runStart and runStop share one runner; only the step list and the verb in the log lines differ.
void RunModeSequence::runStart(const std::function<void(const QString&)>& log) {
    runSteps(start_, QStringLiteral("start"), log);
}

void RunModeSequence::runStop(const std::function<void(const QString&)>& log) {
    runSteps(stop_, QStringLiteral("stop"), log);
}

} // namespace kordan
