#include "alarms/alarmengine.h"

#include "common/clock.h"
#include "common/datetime.h"
#include "common/soundfile.h"
#include "engine/engine.h"

#include <algorithm>
#include <exception>

namespace kordan {

namespace {
const QString kService = QStringLiteral("alarms");

TAlarm_Out raisedFrom(const TAlarm_Type& d, int typeIndex, const QDateTime& now) {
    TAlarm_Out a;
    a.Name = d.Name;
    a.Message = d.Message;
    a.Priority = d.Priority;
    a.TypeIndex = typeIndex;
    a.Time = now;
    a.BackColor = d.BackColor;
    a.FontColor = d.FontColor;
    a.Bold = d.Bold;
    a.UseStyle = d.UseStyle;
    a.WaveFile = d.WaveFile;
    a.Journal = d.Journal;
    a.ClearMessage = d.ClearMessage;
    a.NeedsAck = d.Reserved == 1;
    return a;
}
} // namespace

AlarmEngine::AlarmEngine(Engine& ws, DisplayService* display) : ws_(ws), schemes_(display) {
    ws_.services().alarms = this;
    // Bindings come first in this step: the list boxes are collected by then.
    ws_.runSequence().attach(StartStep::BuildBindings, kService, [this] { startRun(); });
    connect(&ws_, &Engine::projectAboutToOpen, this, &AlarmEngine::clear);
}

AlarmEngine::~AlarmEngine() {
    if (ws_.services().alarms == this) ws_.services().alarms = nullptr;
    ws_.runSequence().detach(kService);
}

QString AlarmEngine::lineText(const TAlarm_Out& a) {
    return formatDateTime(u"dd-mm-yy hh:mm:ss", a.Time) + QString(16, u' ') + QString::number(a.Priority) +
           QString(11, u' ') + a.Message;
}

QString AlarmEngine::boldLineText(const TAlarm_Out& a) {
    return formatDateTime(u"dd-mm-yy hh:mm:ss", a.Time) + QString(8, u' ') + QString::number(a.Priority) +
           QString(8, u' ') + a.Message;
}

int AlarmEngine::displayRank(int priority) {
    // Out-of-range priorities are still shown: above 10 with the 10s, below 0 after the 0s.
    return priority > 10 ? 10 : priority < 0 ? -1 : priority;
}

void AlarmEngine::startRun() {
    const int n = int(ws_.project().Alarms.size());
    // Alarms kept through edit mode whose definitions were deleted since.
    for (size_t i = 0; i < active_.size();) {
        if (active_[i].TypeIndex < 1 || active_[i].TypeIndex > n) {
            active_[i] = std::move(active_.back());
            active_.pop_back();
            dirty_ = true;
        } else {
            ++i;
        }
    }
    active_.reserve(size_t(n) + 1);
    activeOf_.assign(size_t(n) + 1, -1);
    for (size_t i = 0; i < active_.size(); ++i) {
        int& slot = activeOf_[size_t(active_[i].TypeIndex)];
        if (slot < 0) slot = int(i);
    }
    failing_.assign(size_t(n) + 1, 0);
    listBoxes_ = schemes_ ? schemes_->alarmLists() : std::vector<SchemeObject*>{};
    if (dirty_) rebuildDisplay();
}

void AlarmEngine::clear() {
    const bool had = !active_.empty() || !lines_.isEmpty();
    active_.clear();
    activeOf_.clear();
    failing_.clear();
    listBoxes_.clear(); // the schemes holding them are replaced
    if (had) {
        display_.clear();
        lines_.clear();
        emit displayChanged();
    }
}

int AlarmEngine::evaluate(int typeIndex) {
    const TAlarm_Type& d = ws_.project().Alarms[size_t(typeIndex - 1)];
    char& failing = failing_[size_t(typeIndex)];
    double r;
    try {
        r = ws_.evaluator().evaluate(d.Condition, 0, 0, 0);
    } catch (const std::exception& e) {
        // One failing condition must not blind the alarms after it: this one
        // keeps its state for the tick and the rest are checked.
        if (!failing)
            ws_.log(QStringLiteral("alarm %1: condition cannot be evaluated: %2")
                        .arg(d.Name, QString::fromUtf8(e.what()).trimmed()));
        failing = 1;
        return -1;
    }
    failing = 0;
    if (r == 0) return 0;
    if (r == 1) return 1;
    return 2;
}

void AlarmEngine::journal(const QString& text) {
    if (text.isEmpty()) return;
    if (HistoryService* h = ws_.services().history) h->writeJournal(0, text, true, QString());
}

void AlarmEngine::removeAt(size_t pos) {
    activeOf_[size_t(active_[pos].TypeIndex)] = -1;
    if (pos + 1 != active_.size()) {
        active_[pos] = std::move(active_.back());
        activeOf_[size_t(active_[pos].TypeIndex)] = int(pos);
    }
    active_.pop_back();
}

void AlarmEngine::checkAlarms() {
    const std::vector<TAlarm_Type>& defs = ws_.project().Alarms;
    const int n = int(defs.size());
    if (activeOf_.size() != size_t(n) + 1) startRun(); // definitions changed without a run start
    bool changed = dirty_;
    dirty_ = false;
    // One instant for every condition of the tick.
    Evaluator::HeldTime held(ws_.evaluator());

    // Clearing: the last alarm moves into a freed place and is examined there next.
    for (size_t i = 0; i < active_.size();) {
        TAlarm_Out& a = active_[i];
        if (a.Held) {
            ++i;
            continue;
        }
        if (evaluate(a.TypeIndex) != 0) {
            ++i;
            continue;
        }
        changed = true;
        if (a.Journal == 1) journal(a.ClearMessage);
        if (a.NeedsAck) {
            // Stays, greyed, until an operator acknowledges it.
            a.Held = true;
            ++i;
            continue;
        }
        removeAt(i);
    }

    // Raising.
    QString sound;
    const QDateTime now = Clock::instance().now();
    for (int j = 1; j <= n; ++j) {
        const int pos = activeOf_[size_t(j)];
        if (pos >= 0 && !active_[size_t(pos)].Held) continue;
        if (evaluate(j) != 1) continue;
        changed = true;
        const TAlarm_Type& d = defs[size_t(j - 1)];
        if (pos >= 0) {
            // Raised again while waiting for its acknowledgement.
            TAlarm_Out& a = active_[size_t(pos)];
            a.Held = false;
            a.Time = now;
        } else {
            activeOf_[size_t(j)] = int(active_.size());
            active_.push_back(raisedFrom(d, j, now));
        }
        if (d.Journal == 1) journal(d.Message);
        const QString path = findSoundFile(d.WaveFile, ws_.settings().programFolder);
        if (!path.isEmpty()) sound = path;
    }
    // A new sound replaces the playing one: only the tick's last one is heard.
    if (!sound.isEmpty())
        if (SoundPlayer* p = ws_.services().sound) p->play(sound);

    if (changed) rebuildDisplay();
}

void AlarmEngine::rebuildDisplay() {
    display_.clear();
    display_.reserve(active_.size());
    for (int rank = 10; rank >= -1; --rank)
        for (const TAlarm_Out& a : active_)
            if (displayRank(a.Priority) == rank) display_.push_back(a);
    lines_.clear();
    lines_.reserve(qsizetype(display_.size()));
    for (const TAlarm_Out& a : display_)
        lines_ << lineText(a);
    // Cleared alarms that wait for their acknowledgement are shown dimmed,
    // as the alarm window greys them, so they never pass for current ones.
    std::vector<int> held;
    for (size_t i = 0; i < display_.size(); ++i)
        if (display_[i].Held) held.push_back(int(i));
    for (SchemeObject* box : listBoxes_) {
        box->setStrings(u"Items.Strings", lines_);
        box->setDimmedItems(held);
        if (schemes_) schemes_->objectChanged(*box);
    }
    emit displayChanged();
}

std::vector<ActiveAlarmRow> AlarmEngine::activeAlarms() const {
    std::vector<ActiveAlarmRow> rows;
    rows.reserve(active_.size());
    for (const TAlarm_Out& a : active_)
        rows.push_back({a.Time, a.Priority, a.Message, a.Held});
    return rows;
}

bool AlarmEngine::anyUnacknowledged() const {
    return std::any_of(active_.begin(), active_.end(), [](const TAlarm_Out& a) { return a.NeedsAck; });
}

bool AlarmEngine::mayAcknowledge(QString* login) {
    if (ws_.registeredOperator().isEmpty()) ws_.RegisterOperator();
    *login = ws_.registeredOperator();
    if (login->isEmpty()) {
        ws_.prompts().message(QStringLiteral("Квитировать аларм может только зарегистрированный оператор"));
        return false;
    }
    return true;
}

void AlarmEngine::acknowledgeEntry(size_t pos, const QString& login) {
    TAlarm_Out& a = active_[pos];
    journal(QStringLiteral("Квитирован аларм: ") + a.Message + QStringLiteral(", оператор ") + login);
    if (a.Held)
        removeAt(pos);
    else
        a.NeedsAck = false;
}

bool AlarmEngine::acknowledge(int row) {
    if (row < 0 || row >= int(display_.size()) || !display_[size_t(row)].NeedsAck) return false;
    const int typeIndex = display_[size_t(row)].TypeIndex;
    if (typeIndex < 1 || size_t(typeIndex) >= activeOf_.size() || activeOf_[size_t(typeIndex)] < 0) return false;
    QString login;
    if (!mayAcknowledge(&login)) return false;
    const int pos = activeOf_[size_t(typeIndex)]; // registering may have taken a while: look again
    if (pos < 0 || !active_[size_t(pos)].NeedsAck) return false;
    acknowledgeEntry(size_t(pos), login);
    if (SoundPlayer* p = ws_.services().sound) p->stop();
    rebuildDisplay();
    return true;
}

bool AlarmEngine::acknowledgeAll() {
    if (!anyUnacknowledged()) return false;
    QString login;
    if (!mayAcknowledge(&login)) return false;
    // Display order, so the journal reads as the operator saw the list.
    std::vector<int> types;
    for (const TAlarm_Out& a : display_)
        if (a.NeedsAck) types.push_back(a.TypeIndex);
    for (const TAlarm_Out& a : active_) // raised since the last display
        if (a.NeedsAck && std::find(types.begin(), types.end(), a.TypeIndex) == types.end())
            types.push_back(a.TypeIndex);
    for (int t : types) {
        const int pos = activeOf_[size_t(t)];
        if (pos >= 0 && active_[size_t(pos)].NeedsAck) acknowledgeEntry(size_t(pos), login);
    }
    if (SoundPlayer* p = ws_.services().sound) p->stop();
    rebuildDisplay();
    return true;
}

} // namespace kordan
