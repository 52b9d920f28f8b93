#pragma once
// The named script timers of a project: one periodic timer per entry of the
// project's timer list, on the main thread. Timers run only between the start
// of run mode and the return to edit mode; one added in run mode waits for the
// next start. A timer whose last run has not ended (a message box waiting for
// the operator) skips its ticks, and an interval of 0 or less never fires.
#include "engine/services.h"
#include "model/config/timerdef.h"

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace kordan {

class ScriptTimers : public ScriptTimerControl {
public:
    // run: runs a timer's script (comma text) on its tick.
    using Run = std::function<void(const QString& name, const QString& script)>;
    ScriptTimers(std::vector<TNamesTimers>& list, Run run);
    ~ScriptTimers() override;

    int count() const { return int(list_.size()); }
    const TNamesTimers& at(int i) const { return list_[size_t(i)]; }
    // Position of the timer of that name, letter case ignored; -1 when none.
    int indexOf(QStringView name) const;
    // A Latin letter or underscore, then Latin letters, digits and underscores.
    static bool isValidName(QStringView name);

    // A new timer: script " ", 1000 ms, disabled. False (nothing added) for
    // a name that is not an identifier or is taken.
    bool add(const QString& name);
    bool remove(int i);
    void setScript(int i, const QString& commaText);
    // A running timer restarts at once with the new period.
    void setInterval(int i, int ms);

    void enableAll() override;
    void disableAll() override;
    // After a project load: every stored timer again, disabled.
    void rebuild() override;

    bool isEnabled(int i) const { return live_[size_t(i)].enabled; }
    bool isActive(int i) const { return live_[size_t(i)].timer->isActive(); }
    QTimer* timer(int i) { return live_[size_t(i)].timer.get(); }

private:
    struct Live {
        std::unique_ptr<QTimer> timer;
        bool enabled = false;
        bool running = false;
    };
    Live makeLive(const QString& name);
    void apply(Live& l, int interval);
    void tick(QTimer* t);

    std::vector<TNamesTimers>& list_;
    std::vector<Live> live_;
    Run run_;
};

} // namespace kordan
