/*
 * Carries out operator actions on scheme objects and drawn elements. Each entry point checks the
 * object's display class and the control right through the engine, asks through the engine's
 * prompts where the object calls for it, and ends in write(), which logs and counts the write
 * before the engine gets the value; drawn elements write through the OPC writer or the serial
 * poller instead. Unset callbacks are skipped.
 */
#include "schemes/control.h"

#include "common/clock.h"
#include "common/numbers.h"
#include "engine/engine.h"
#include "model/formulas/formulacheck.h"
#include "model/schemes/scheme.h"
#include "model/schemes/schemeobject.h"
#include "schemes/display.h"

#include <QThread>
#include <cmath>
#include <exception>

namespace kordan {

const QString SchemeControl::kConfirmTitle = QStringLiteral("Подтверждение операции");
const QString SchemeControl::kInterlockTitle = QStringLiteral("Блокировка");
const QString SchemeControl::kInterlockText =
    QStringLiteral("Недопустимая операция. Вы действительно хотите продолжить?");
const QString SchemeControl::kSetPointCaption = QStringLiteral("Введите новое значение");
const QString SchemeControl::kBadSetPoint = QStringLiteral("Неверное значение!");

namespace {

bool is(const SchemeObject& o, QStringView cls) {
    return o.className().compare(cls, Qt::CaseInsensitive) == 0;
}

const QString kOn = QStringLiteral("True");
const QString kOff = QStringLiteral("False");

} // namespace

// Commas become dots first, so "12,50" parses as 12.5. The marker is also the parse fallback, so
// unparsable text and -1234567 itself are both refused.
QString setPointEntry(const QString& typed) {
    QString t = typed;
    t.replace(u',', u'.');
    // An overflowing or otherwise unusable number is refused like a typing error.
    const double v = strToFloatDef(t, SchemeControl::kNoSetPoint);
    if (v == SchemeControl::kNoSetPoint || !std::isfinite(v)) return QString();
    return floatToStr(v);
}

SchemeControl::SchemeControl(Engine& ws) : ws_(ws) {}

// ------------------------------------------------------------------ clicks

void SchemeControl::objectClicked(Scheme* scheme, SchemeObject& o) {
    // The date picker clicked last gives the day of archive and report commands.
    ScriptRunner* scripts = ws_.services().scripts;
    // Selected before this object's script lines run below; without a script runner neither
    // happens.
    if (scripts && is(o, u"TDateTimePicker")) scripts->selectDatePicker(o.name());
    // A button has no action of its own: like every control it runs its lines.
    const QStringList lines = o.scriptLines();
    if (scripts)
        for (const QString& line : lines)
            scripts->runScriptLine(line, QString(), QStringLiteral("object ") + o.name());
    // Switching needs a two-state picture marked as a switch and the control right, asked with
    // true here, unlike maySetValueByHand's false.
    if (displayClassOf(o.className()) == DisplayClass::TwoState && o.isSwitch() &&
        ws_.CheckControlAllowed(true))
        switchPicture(scheme, o);
}

// Three paths in order: with Ask_before_Switch the operator picks the direction and the state
// variable is written and journaled; else with a command variable the opposite of the current
// onOff goes there; else the picture flips locally. The first two write only after the direction's
// confirmation and interlock pass.
void SchemeControl::switchPicture(Scheme* scheme, SchemeObject& o) {
    const QString state = o.namePerem();
    const QString command = o.namePeremTU();
    const bool dialog = o.boolean(u"Ask_before_Switch");
    const QString onQuestion = o.string(u"ActionMessageON");
    const QString offQuestion = o.string(u"ActionMessageOFF");

    if (dialog) {
        const Answer a = ws_.prompts().chooseSwitching(descriptionOf(state));
        if (a != Answer::Yes && a != Answer::No) return; // "Отменить"
        const bool on = a == Answer::Yes;
        // The chosen direction's interlock holds here as well as on the command path.
        if (!confirm(on ? onQuestion : offQuestion)) return;
        if (!interlockAllows(o.string(on ? u"BlokirovkaON" : u"BlokirovkaOFF"))) return;
        // The questions are asked even with no state variable; only the write and the journal are
        // skipped.
        if (state.isEmpty()) return;
        write(scheme, o.name(), state, on ? kOn : kOff);
        journalCommand(state, on);
        return;
    }
    if (!command.isEmpty()) {
        // The picture stays as it is: it follows the state variable.
        const qint64 now = o.onOff();
        // Only onOff 0 or 1 has a direction: 0 switches on, 1 off, anything else does nothing.
        if (now != 0 && now != 1) return;
        const bool on = now == 0;
        if (!confirm(on ? onQuestion : offQuestion)) return;
        if (!interlockAllows(o.string(on ? u"BlokirovkaON" : u"BlokirovkaOFF"))) return;
        write(scheme, o.name(), command, on ? kOn : kOff);
        return;
    }
    // Neither a command variable nor a dialog: the picture switches at once.
    const qint64 now = o.onOff();
    if (now != 0 && now != 1) return;
    // No question or interlock here: flip, write and repaint notice happen at once.
    const bool on = now == 0;
    o.setOnOff(on ? 1 : 0);
    if (!state.isEmpty()) write(scheme, o.name(), state, on ? kOn : kOff);
    o.setShownPicture(on ? SchemeObject::ShownPicture::On : SchemeObject::ShownPicture::Off);
    if (objectChanged) objectChanged(o);
}

// An empty question asks nothing and allows; otherwise only "Yes" allows.
bool SchemeControl::confirm(const QString& question) {
    if (question.isEmpty()) return true;
    return ws_.prompts().ask(kConfirmTitle, question, Buttons::YesNo, Icon::Question) == Answer::Yes;
}

// An empty expression allows without evaluating. A value other than 1, say 0 or 2, allows at once;
// exactly 1 or a failed evaluation puts the Yes/No warning, and "Yes" goes on.
bool SchemeControl::interlockAllows(const QString& expression) {
    if (expression.trimmed().isEmpty()) return true;
    Evaluator& ev = ws_.evaluator();
    bool evaluated = false;
    double v = 0;
    try {
        v = ev.evaluate(QStringView(expression), 0);
        evaluated = ev.Eval_Error == 0 && std::isfinite(v);
    } catch (const std::exception&) {
        evaluated = false;
    }
    // The evaluator gives some number for a malformed text; the formula check
    // tells. Names are left to the evaluator, which also knows drawn elements.
    if (evaluated) {
        const QString problem = formulaProblem(expression, ws_.vars());
        // Any other reported problem counts as a failed evaluation, whatever number came out.
        if (!problem.isEmpty() && !problem.startsWith(QStringLiteral("неизвестное имя"))) evaluated = false;
    }
    // An interlock that cannot be evaluated may well be holding: the operator
    // is warned as for one that holds and decides.
    if (evaluated && v != 1) return true;
    if (!evaluated)
        ws_.log(QStringLiteral("interlock cannot be evaluated, warning the operator: ") + expression);
    return ws_.prompts().ask(kInterlockTitle, kInterlockText, Buttons::YesNo, Icon::Error) == Answer::Yes;
}

// Falls back to the name itself when FindPerem gives no index above 0 or Rus_name is empty.
QString SchemeControl::descriptionOf(const QString& variable) const {
    const int i = ws_.vars().FindPerem(variable);
    if (i > 0 && !ws_.vars().perem(i).Rus_name.isEmpty()) return ws_.vars().perem(i).Rus_name;
    return variable;
}

// The log line holds the time, the registered operator or "-", the scheme name (empty for a null
// scheme), the object, variable and text; the counter rises before the engine gets the value.
void SchemeControl::write(Scheme* scheme, const QString& objectName, const QString& variable,
                          const QString& text) {
    const QString who = ws_.registeredOperator().isEmpty() ? QStringLiteral("-") : ws_.registeredOperator();
    ws_.log(QStringLiteral("operator write %1; %2; %3; %4; %5 := %6")
                .arg(Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), who,
                     scheme ? scheme->name : QString(), objectName, variable, text));
    ++writes_;
    ws_.WriteValue(variable, text);
}

// The history journal gets the event when a history service exists; the database gets a row only
// with TempFilesForDb set and Reg_Name, Obj_Rus_Name and Obj_Eng_Name all filled.
void SchemeControl::journalCommand(const QString& variable, bool on) {
    const int i = ws_.vars().FindPerem(variable);
    if (i < 1) return; // a drawn element, not a variable: no journal of its own
    const QString event = on ? QStringLiteral("Команда Включить") : QStringLiteral("Команда Отключить");
    const QString value = on ? kOn : kOff;
    if (HistoryService* h = ws_.services().history) h->writeJournal(i, event, false, value);
    const Tx2& v = ws_.vars().perem(i);
    if (DatabaseJournal* db = ws_.services().database; db && ws_.project().TempFilesForDb &&
                                                       !v.Reg_Name.isEmpty() && !v.Obj_Rus_Name.isEmpty() &&
                                                       !v.Obj_Eng_Name.isEmpty()) {
        // Kind "2" tells a command from a change of value (kind "1").
        db->record({QStringLiteral("2"), v.Reg_Name, v.Obj_Eng_Name, v.Obj_Rus_Name, event,
                    descriptionOf(variable),
                    Clock::instance().now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))});
    }
}

// ------------------------------------------------------------------ set-points and archives

void SchemeControl::objectPressed(Scheme* scheme, SchemeObject& o, bool leftButton) {
    // Only value texts react. Without Ustavka a left press opens the history and a right one does
    // nothing; with it the control right is checked before the input box, whose prompt is the
    // variable name.
    if (displayClassOf(o.className()) != DisplayClass::ValueText) return;
    if (!o.isUstavka()) {
        if (leftButton) showHistory(o);
        return;
    }
    if (!ws_.CheckControlAllowed(true)) return;
    const QString variable = o.namePerem();
    const std::optional<QString> typed = ws_.prompts().input(kSetPointCaption, variable, QString());
    // Cancel and an empty entry end quietly; only text refused by setPointEntry gets the message.
    if (!typed || typed->isEmpty()) return;
    const QString text = setPointEntry(*typed);
    if (text.isNull()) {
        ws_.prompts().message(kBadSetPoint);
        return;
    }
    // An empty variable name still shows the dialog but writes nothing.
    if (!variable.isEmpty()) write(scheme, o.name(), variable, text);
}

bool SchemeControl::showHistory(const SchemeObject& o) {
    return showHistory(o.namePerem());
}

bool SchemeControl::showHistory(const QString& variable) {
    const int i = ws_.vars().FindPerem(variable);
    // Only variables with Arch_Izmen == 1 have an archive; the day shown is the clock's date.
    if (i < 1 || ws_.vars().perem(i).Arch_Izmen != 1) return false;
    ArchiveViews* views = ws_.services().archiveViews;
    return views && views->showVariableArchive(i, Clock::instance().now().date());
}

// ------------------------------------------------------------------ sliders and dials

bool SchemeControl::maySetValueByHand() {
    return ws_.CheckControlAllowed(false);
}

void SchemeControl::valueChanged(Scheme* scheme, SchemeObject& o) {
    const DisplayClass c = displayClassOf(o.className());
    if (c != DisplayClass::TrackBar && c != DisplayClass::OwnSlider && c != DisplayClass::Dial) return;
    const QString variable = o.namePerem();
    // A value the display has just shown is not the operator's: it goes nowhere.
    if (variable.isEmpty() || o.tag() == kSuppressTag) return;
    if (!maySetValueByHand()) return;
    // A dial writes its real Value through floatToStr; a track bar or slider writes its integer
    // position.
    const QString text =
        c == DisplayClass::Dial ? floatToStr(o.real(u"Value")) : QString::number(o.position());
    // While the write runs the tag is kSuppressTag, so a valueChanged it causes returns at the tag
    // check. Afterwards a missing Tag is removed again, and a Tag that was already kSuppressTag
    // becomes 0.
    const bool hadTag = o.has(u"Tag");
    const qint64 tag = o.tag();
    o.setTag(kSuppressTag); // the write comes back through the display
    write(scheme, o.name(), variable, text);
    if (hadTag)
        o.setTag(tag == kSuppressTag ? 0 : tag);
    else
        o.remove(u"Tag");
}

// ------------------------------------------------------------------ drawn elements

void SchemeControl::elementPressed(Scheme& scheme, int element) {
    if (element < 0 || element >= int(scheme.elements.size())) return;
    if (!ws_.CheckControlAllowed(true)) return;
    DrawnElement& e = scheme.elements[size_t(element)];
    const int old = e.state;
    // Only subtype 2 toggles, 0 to 1 and any other state to 0; other subtypes always end at 0.
    // elementChanged hears of it before any write.
    e.state = e.subtype == 2 && old == 0 ? 1 : 0;
    if (elementChanged) elementChanged(scheme, element, old, e.state);
    const QString who = ws_.registeredOperator().isEmpty() ? QStringLiteral("-") : ws_.registeredOperator();
    auto logWrite = [&](const QString& target, const QString& value) {
        ws_.log(QStringLiteral("operator write %1; %2; %3; %4; %5 := %6")
                    .arg(Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), who,
                         scheme.name, e.name, target, value));
        ++writes_;
    };
    // Source type 14 writes through the OPC writer, state 0 as "0", any other as "-1"; without a
    // writer only the local state changes.
    if (e.sourceType == 14) {
        if (OpcWriter* opc = ws_.services().opc) {
            const QString value = e.state == 0 ? QStringLiteral("0") : QStringLiteral("-1");
            logWrite(QStringLiteral("OPC ") + e.name, value);
            opc->writeOPC(e.name, value);
        }
    } else if (e.sourceType == 11 && e.subtype == 2) {
        SimplePollerLink* poller = ws_.services().poller;
        // The topic's first character picks the target: '0' a coil, '4' a register; any other, a
        // missing poller or an unknown server (device 0) logs and writes nothing.
        const bool coil = e.topic.startsWith(u'0');
        const bool reg = e.topic.startsWith(u'4');
        const int device = poller ? poller->findDevice(e.server) : 0;
        if (!poller || (!coil && !reg) || device == 0) {
            ws_.log(QStringLiteral("drawn element %1: no poller device \"%2\" for register type \"%3\"")
                        .arg(e.name, e.server, e.topic));
        } else {
            // Waits while busy for up to kPollerWaitSteps steps, about three seconds with the 1 ms
            // sleep, then posts anyway; an item that is no integer addresses 0.
            poller->setPause(true);
            for (int i = 0; i < kPollerWaitSteps && poller->busy(); ++i) {
                if (pollerWaitStep)
                    pollerWaitStep();
                else
                    QThread::msleep(1);
            }
            logWrite(QStringLiteral("%1 %2 %3").arg(e.server, e.topic, e.item), QString::number(e.state));
            poller->setCurrentDevice(device);
            poller->postWrite(coil, device, strToIntDef(e.item.trimmed(), 0), e.state);
            poller->setPause(false);
        }
    }
    // Redrawn after every accepted press, whether or not a write went out.
    if (redraw) redraw(scheme);
}

} // namespace kordan
