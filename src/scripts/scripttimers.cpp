/*
 * Keeps one QTimer per entry of the project's timer list, held in live_ at the same index as the
 * entry in list_, and on each tick runs the entry's script through run_. add, remove and rebuild
 * change both vectors together. tick finds its entry through the QTimer's object name, which is
 * the timer's name, because indexes shift when entries are removed.
 */
#include "scripts/scripttimers.h"

namespace kordan {

ScriptTimers::ScriptTimers(std::vector<TNamesTimers>& list, Run run) : list_(list), run_(std::move(run)) {
    rebuild();
}

ScriptTimers::~ScriptTimers() = default;

// Example: _a1 and Tick2 pass, while 2a fails at its first character, as does any name with a
// non-Latin letter.
bool ScriptTimers::isValidName(QStringView name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

int ScriptTimers::indexOf(QStringView name) const {
    for (size_t i = 0; i < list_.size(); ++i)
        if (list_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

ScriptTimers::Live ScriptTimers::makeLive(const QString& name) {
    Live l;
    l.timer = std::make_unique<QTimer>();
    l.timer->setObjectName(name);
    QTimer* t = l.timer.get();
    // The timer is the connection's context, so the connection ends when the timer is destroyed.
    QObject::connect(t, &QTimer::timeout, t, [this, t] { tick(t); });
    return l;
}

void ScriptTimers::apply(Live& l, int interval) {
    // An interval of 0 would fire without pause: such a timer stays quiet.
    if (l.enabled && interval > 0)
        l.timer->start(interval);
    else
        l.timer->stop();
}

bool ScriptTimers::add(const QString& name) {
    // The clash check ignores case: with tick present, Tick is refused.
    if (!isValidName(name) || indexOf(name) >= 0) return false;
    TNamesTimers t;
    t.Name = name;
    list_.push_back(t);
    // The new timer starts disabled even while the others run, and stays so until the next
    // enableAll.
    live_.push_back(makeLive(name));
    return true;
}

bool ScriptTimers::remove(int i) {
    if (i < 0 || i >= count()) return false;
    list_.erase(list_.begin() + i);
    // Erasing the Live destroys its QTimer, which stops it.
    live_.erase(live_.begin() + i);
    return true;
}

void ScriptTimers::setScript(int i, const QString& commaText) {
    if (i >= 0 && i < count()) list_[size_t(i)].Script = commaText;
}

void ScriptTimers::setInterval(int i, int ms) {
    if (i < 0 || i >= count()) return;
    list_[size_t(i)].Interval = ms;
    // QTimer::start on an active timer restarts it, so the new period counts from now.
    apply(live_[size_t(i)], ms);
}

void ScriptTimers::enableAll() {
    for (size_t i = 0; i < live_.size(); ++i) {
        live_[i].enabled = true;
        apply(live_[i], list_[i].Interval);
    }
}

void ScriptTimers::disableAll() {
    for (Live& l : live_) {
        l.enabled = false;
        l.timer->stop();
    }
}

void ScriptTimers::rebuild() {
    // The old timers are destroyed here; every new one starts disabled and stopped.
    live_.clear();
    for (const TNamesTimers& t : list_)
        live_.push_back(makeLive(t.Name));
}

void ScriptTimers::tick(QTimer* t) {
    const int i = indexOf(t->objectName());
    if (i < 0) return;
    // A run still going (a message box's own event loop delivers ticks) is
    // not entered again.
    if (live_[size_t(i)].running) return;
    live_[size_t(i)].running = true;
    const QString name = list_[size_t(i)].Name;
    const QString script = list_[size_t(i)].Script;
    run_(name, script);
    // The run may have changed the list: find the timer afresh.
    if (const int j = indexOf(name); j >= 0) live_[size_t(j)].running = false;
}

} // namespace kordan
