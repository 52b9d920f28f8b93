/*
 * Connects scheme objects with variables and named scheme elements. buildBoundControls gives each
 * variable the objects that show it and returns the alarm lists apart; findByName tries variables
 * first, then elements, which are found by scan or through ElementIndex, a cached name map rebuilt
 * when the schemes' shape changes. New label variables and variables made for an object both start
 * from makeNewSchemeVariable, get a rectangle sized from their text, and are appended to the
 * table. Questions to the user go through BindingQuestions callbacks, which bindingQuestions wires
 * to Prompts.
 */
#include "schemes/bindings.h"

#include "common/clock.h"
#include "engine/prompts.h"
#include "model/variableio.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>

namespace kordan {

namespace {

// Classes whose objects bind through their first NamePerem; they are matched case-insensitively.
const char* const kNamePeremClasses[] = {
    "TTrackBarVs",     "TPTrackBarVs", "TProgressBarVs", "TStaticTextVs", "TimageVS",    "TImageVS2",
    "TProgressCyl",    "TAbValueInd",  "TAbBar",         "TAbVBar",       "TAbHBar",     "TAbThermometer",
    "TAbTank",         "TAbVMeter",    "TAbHMeter",      "TAb120Meter",   "TAb180Meter", "TAb270Meter",
    "TAbDial",         "TAbGearDial",  "TAbHSlider",     "TAbVSlider",    "TAbLED",      "TAbRockerSwitch",
    "TAbToggleSwitch", "TRxSwitch",
};

bool sameClass(QStringView a, const char* b) {
    return a.compare(QLatin1StringView(b), Qt::CaseInsensitive) == 0;
}

} // namespace

bool bindsByNamePerem(QStringView className) {
    for (const char* c : kNamePeremClasses)
        if (sameClass(className, c)) return true;
    return false;
}

// Every variable's list is cleared first, so a name no object carries ends with an empty list.
// Variables sharing a name each get a copy of the same list.
std::vector<SchemeObject*> buildBoundControls(VariableTable& vars, const SchemeSet& schemes) {
    // One pass over the objects collects the list of every name; each variable
    // then takes its name's list. The order is the one a scan per variable
    // would give: scheme by scheme, object by object.
    QHash<QString, std::vector<SchemeObject*>> byName;
    std::vector<SchemeObject*> alarmLists;
    for (Scheme* s : schemes.windowList()) {
        for (const auto& holder : s->objects()) {
            SchemeObject* o = holder.get();
            const QString& cls = o->className();
            // Alarm lists are returned apart and never enter any variable's list.
            if (sameClass(cls, "TAlarmListBox")) {
                alarmLists.push_back(o);
            } else if (sameClass(cls, "TAbMiniTrend")) {
                // Checked separately: a trend with both channels on one
                // variable is updated twice.
                const QString n1 = o->namePerem(1), n2 = o->namePerem(2);
                if (!n1.isEmpty()) byName[n1].push_back(o);
                if (!n2.isEmpty()) byName[n2].push_back(o);
            } else if (sameClass(cls, "TAbTrend")) {
                // Channels 1..8 are deduplicated, so a trend is listed once per variable even when
                // several channels share it.
                QStringList seen;
                for (int ch = 1; ch <= 8; ++ch) {
                    const QString n = o->namePerem(ch);
                    if (n.isEmpty() || seen.contains(n)) continue;
                    seen << n;
                    byName[n].push_back(o);
                }
            } else if (bindsByNamePerem(cls)) {
                const QString n = o->namePerem(1);
                if (!n.isEmpty()) byName[n].push_back(o);
            }
        }
    }
    for (int i = 1; i <= vars.PeremCount(); ++i) {
        Tx2& v = vars.perem(i);
        v.Bound_Controls.clear();
        if (v.Perem.isEmpty()) continue;
        const auto it = byName.constFind(v.Perem);
        if (it != byName.constEnd()) v.Bound_Controls = *it;
    }
    return alarmLists;
}

void clearBoundControls(VariableTable& vars) {
    for (int i = 1; i <= vars.PeremCount(); ++i)
        vars.perem(i).Bound_Controls.clear();
}

// The first element of that name in window-list order; an empty name finds nothing.
FoundName findElementByName(const SchemeSet& schemes, QStringView name) {
    FoundName f;
    if (name.isEmpty()) return f;
    for (Scheme* s : schemes.windowList()) {
        for (size_t e = 0; e < s->elements.size(); ++e) {
            if (s->elements[e].name == name) {
                f.kind = FoundName::Element;
                f.scheme = s;
                f.element = int(e);
                return f;
            }
        }
    }
    return f;
}

void ElementIndex::start(const SchemeSet& schemes) {
    active_ = true;
    // Built at once, so the first find needs no scan.
    build(schemes);
}

void ElementIndex::stop() {
    active_ = false;
    // With the index stopped, find falls back to the scan.
    shape_.clear();
    byName_.clear();
}

bool ElementIndex::sameShape(const SchemeSet& schemes) const {
    if (shape_.size() != size_t(schemes.count())) return false;
    for (int i = 0; i < schemes.count(); ++i) {
        const Scheme& s = schemes.scheme(i);
        // A scheme's shape is its address, its elements' data pointer and their count; adding or
        // dropping a scheme, or reallocating or resizing its elements, makes it differ.
        if (!(shape_[size_t(i)] == Shape{&s, s.elements.data(), s.elements.size()})) return false;
    }
    return true;
}

void ElementIndex::build(const SchemeSet& schemes) {
    shape_.clear();
    byName_.clear();
    for (int i = 0; i < schemes.count(); ++i) {
        const Scheme& s = schemes.scheme(i);
        shape_.push_back({&s, s.elements.data(), s.elements.size()});
    }
    for (Scheme* s : schemes.windowList())
        for (size_t e = 0; e < s->elements.size(); ++e)
            if (!s->elements[e].name.isEmpty()) byName_.try_emplace(s->elements[e].name, s, int(e));
}

FoundName ElementIndex::find(const SchemeSet& schemes, QStringView name) {
    if (!active_) return findElementByName(schemes, name);
    FoundName f;
    if (name.isEmpty()) return f;
    // Checked on every find; a changed shape rebuilds before the lookup.
    if (!sameShape(schemes)) build(schemes);
    const auto it = byName_.find(name);
    if (it == byName_.end()) return f;
    f.kind = FoundName::Element;
    f.scheme = it->second.first;
    f.element = it->second.second;
    return f;
}

bool SchemeElementLookup::findElement(QStringView name, QString& valueText) const {
    const FoundName f = index_ ? index_->find(schemes_, name) : findElementByName(schemes_, name);
    if (!f) return false;
    // The element's state is returned as decimal text.
    valueText = QString::number(f.scheme->elements[size_t(f.element)].state);
    return true;
}

FoundName findByName(const VariableTable& vars, const SchemeSet& schemes, QStringView name) {
    FoundName f;
    // An object without a name finds nothing, even when some variable has
    // an empty name: binding then offers a new variable.
    if (name.isEmpty()) return f;
    // Variables take precedence over elements of the same name.
    if (const int i = vars.FindPerem(name); i > 0) {
        f.kind = FoundName::Variable;
        f.variable = i;
        return f;
    }
    return findElementByName(schemes, name);
}

int renameBoundObjects(SchemeSet& schemes, const QString& from, const QString& to) {
    int n = 0;
    for (int i = 0; i < schemes.count(); ++i) {
        Scheme& s = schemes.scheme(i);
        for (const auto& o : s.objects()) {
            // Only objects that have a NamePerem equal to from are changed; each marks its scheme
            // modified and counts toward the result.
            if (!o->has(u"NamePerem") || o->namePerem() != from) continue;
            o->setNamePerem(to);
            s.modified = true;
            ++n;
        }
    }
    return n;
}

void setLabelRect(Tx2& v, const QString& text, const QString& fontName, int fontSize) {
    int w, h;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font(fontName);
        // A size of 0 or less is taken as 8.
        font.setPointSize(fontSize > 0 ? fontSize : 8);
        const QFontMetrics fm(font);
        w = fm.horizontalAdvance(text);
        h = fm.height();
    } else {
        // Without a display connection there are no font metrics; an average
        // character width serves the label's hit rectangle well enough.
        const int px = (fontSize > 0 ? fontSize : 8) * 96 / 72;
        w = int(text.size()) * px * 6 / 10;
        h = px + px / 4;
    }
    v.Right = v.Left + w;
    v.Bottom = v.Top + h;
}

void setLabelFont(Tx2& v, const fon& font) {
    v.Font = font;
    setLabelRect(v, v.Value, font.Name, font.Size);
}

int createLabelVariable(VariableTable& vars, LabelTool tool, int x, int y, RandomSource& random,
                        int* numberCounter) {
    const QString font = QStringLiteral("MS Sans Serif");
    // Name labels and variable labels are 12 points, the others 8.
    const int size = (tool == LabelTool::NameLabel || tool == LabelTool::Variable) ? 12 : 8;
    Tx2 v = makeNewSchemeVariable(font, size, random);
    switch (tool) {
    case LabelTool::Element:
        v.Value = QStringLiteral("Элемент");
        v.Font.Color = 15767190;
        v.slot = 1;
        break;
    case LabelTool::NameLabel:
    case LabelTool::Variable:
        v.slot = 2; // the text "меткa" of the new record
        break;
    case LabelTool::Number:
        v.Value = QStringLiteral("0");
        v.slot = 10;
        // Number labels take the next counter value as their Position when a counter is given.
        if (numberCounter) v.Position = ++*numberCounter;
        break;
    }
    v.Left = x;
    v.Top = y;
    // A label at the origin is hidden, as for variables created while binding.
    v.Visible = (x == 0 && y == 0) ? 0 : 1;
    setLabelRect(v, v.Value, font, size);
    // append can throw LimitError, leaving the counter already advanced.
    return vars.append(std::move(v));
}

BindingQuestions bindingQuestions(Prompts& prompts) {
    BindingQuestions q;
    // The lambdas hold prompts by reference, so prompts must outlive the returned questions.
    q.input = [&prompts](const QString& caption, const QString& prompt, const QString& initial) {
        return prompts.input(caption, prompt, initial);
    };
    q.message = [&prompts](const QString& text) { prompts.message(text); };
    q.confirm = [&prompts](const QString& text) { return prompts.ask(text, Buttons::YesNo) == Answer::Yes; };
    return q;
}

QString proposedVariableName(const SchemeObject& object, const Scheme& scheme, const VariableTable& vars,
                             const SchemeSet& schemes) {
    const bool picture =
        sameClass(object.className(), "TimageVS") || sameClass(object.className(), "TImageVS2");
    // Example: 2 schemes, 10 variables and 4 elements give 2 × (10 + 4 + 1) = 30, so "pot30";
    // qint64 keeps the product from overflowing.
    const qint64 n = qint64(std::max(1, schemes.count())) *
                     (qint64(vars.PeremCount()) + qint64(scheme.elements.size()) + 1);
    return QLatin1String(picture ? "img" : "pot") + QString::number(n);
}

BindResult bindObjectToVariable(SchemeObject& object, const Scheme& scheme, VariableTable& vars,
                                const SchemeSet& schemes, const BindingQuestions& ask, RandomSource& random) {
    BindResult res;
    const QString& cls = object.className();
    const bool valueText = sameClass(cls, "TStaticTextVs");
    const bool slider = sameClass(cls, "TPTrackBarVs");
    const bool picture = sameClass(cls, "TimageVS") || sameClass(cls, "TImageVS2");
    // Only static texts, sliders and pictures can create a variable; every other class only looks
    // its name up and reports when it has none.
    if (!valueText && !slider && !picture) {
        const QString name = object.namePerem();
        if (name.isEmpty()) {
            if (ask.message) ask.message(kNoVariableBound);
            return res;
        }
        res.found = findByName(vars, schemes, name);
        if (res.found) {
            res.kind = BindResult::Found;
            // variable is copied from found, so an element match yields whatever index found
            // carries for it.
            res.variable = res.found.variable;
        }
        return res;
    }
    res.found = findByName(vars, schemes, object.namePerem());
    if (res.found) {
        res.kind = BindResult::Found;
        res.variable = res.found.variable;
        return res;
    }
    const QString proposal = proposedVariableName(object, scheme, vars, schemes);
    // Without an input callback, or on an empty or cancelled answer, the object keeps its current
    // name.
    if (ask.input) {
        const std::optional<QString> answer = ask.input(kNewVariablePrompt, kNewVariablePrompt, proposal);
        if (answer && !answer->isEmpty()) object.setNamePerem(*answer);
    }
    const QString name = object.namePerem();
    // An empty name creates nothing and returns the default result.
    if (name.isEmpty()) return res;
    // A second variable of a name is allowed, but never made unasked: the first one wins every lookup.
    if (const int existing = vars.FindPerem(name)) {
        if (!ask.confirm || !ask.confirm(kDuplicateVariableQuestion.arg(name))) {
            res.kind = BindResult::Found;
            res.variable = existing;
            res.found = findByName(vars, schemes, name);
            return res;
        }
    }
    const QString font = QStringLiteral("MS Sans Serif");
    Tx2 v = makeNewSchemeVariable(font, 12, random);
    v.Perem = name;
    v.Value = valueText ? object.caption() : (slider ? QStringLiteral("???") : name);
    v.Left = 0;
    v.Top = 0;
    v.Visible = 0; // a label at (0, 0) is not shown
    setLabelRect(v, v.Value, font, 12);
    // append can throw LimitError; the object's new name has already been set by then.
    res.variable = vars.append(std::move(v));
    res.kind = BindResult::Created;
    return res;
}

} // namespace kordan
