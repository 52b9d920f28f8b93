/*
 * Turns the display text of a variable into changes of the scheme objects bound to it.
 * updateObjects walks a binding list, and updateObject picks a rule by the object's class through
 * displayClassOf. Each rule writes the object's properties and then reports the object through
 * changed, which hands it to the output when one is set. Value texts read their settings in one
 * pass with ValueTextSettings::of, may run a formula, pick a level colour and queue a sound, and
 * sounds_ is cleared at the start of each value-text update. Sliders and dials are moved under
 * SuppressWriteBack, so their Tag holds kSuppressTag while the output is told.
 */
#include "schemes/display.h"

#include "common/numbers.h"
#include "model/formulas/evaluator.h"
#include "model/schemes/colors.h"
#include "schemes/ownrules.h"

#include <QHash>

namespace kordan {

namespace {

struct ClassEntry {
    const char* name;
    DisplayClass cls;
};

// Class names as a scheme file carries them; displayClassOf builds its exact-match table from
// these and also scans them case-blind, so a name that differs only in case still gets its class.
const ClassEntry kClasses[] = {
    {"TTrackBarVs", DisplayClass::TrackBar},
    {"TPTrackBarVs", DisplayClass::OwnSlider},
    {"TProgressBarVs", DisplayClass::ProgressBar},
    {"TProgressCyl", DisplayClass::ProgressBar},
    {"TAbValueInd", DisplayClass::Instrument},
    {"TAbBar", DisplayClass::Instrument},
    {"TAbVBar", DisplayClass::Instrument},
    {"TAbHBar", DisplayClass::Instrument},
    {"TAbThermometer", DisplayClass::Instrument},
    {"TAbTank", DisplayClass::Instrument},
    {"TAbVMeter", DisplayClass::Instrument},
    {"TAbHMeter", DisplayClass::Instrument},
    {"TAb120Meter", DisplayClass::Instrument},
    {"TAb180Meter", DisplayClass::Instrument},
    {"TAb270Meter", DisplayClass::Instrument},
    {"TAbMiniTrend", DisplayClass::MiniTrend},
    {"TAbTrend", DisplayClass::Trend},
    {"TAbDial", DisplayClass::Dial},
    {"TAbGearDial", DisplayClass::Dial},
    {"TAbHSlider", DisplayClass::Dial},
    {"TAbVSlider", DisplayClass::Dial},
    {"TAbLED", DisplayClass::StatusSwitch},
    {"TAbRockerSwitch", DisplayClass::StatusSwitch},
    {"TAbToggleSwitch", DisplayClass::StatusSwitch},
    {"TimageVS", DisplayClass::TwoState},
    {"TImageVS2", DisplayClass::TwoState},
    {"TStaticTextVs", DisplayClass::ValueText},
    {"TRxSwitch", DisplayClass::RxSwitch},
};

double toNumber(const QString& text, double def) {
    return strToFloatDef(text, def);
}

// Positions and statuses are stored as whole numbers; how halves round is left to roundHalfEven.
qint64 rounded(double x) {
    return qint64(roundHalfEven(x));
}

bool eq(QStringView a, const char* b) {
    // The length first: most names differ there, and the case-blind compare is dear.
    const QLatin1StringView l(b);
    return a.size() == l.size() && a.compare(l, Qt::CaseInsensitive) == 0;
}

// A level stored as a string or identifier reads as def, so an unreadable HiLevel becomes 0 in
// ValueTextSettings::of.
double realOf(const PropValue& v, double def) {
    return v.isNumber() ? v.toDouble() : def;
}
bool boolOf(const PropValue& v, bool def) { return v.toBool(def); }
// Only strings and identifiers give text; any other kind yields an empty string, which for a sound
// name means that no sound is played.
QString textOf(const PropValue& v) {
    return v.kind == PropValue::Kind::String || v.kind == PropValue::Kind::Ident ? v.text : QString();
}
// Identifiers are colour names resolved by colorFromIdent; an unknown name, a real or any other
// kind keeps def, which the callers pass as the current default.
qint32 colourOf(const PropValue& v, qint32 def) {
    if (v.kind == PropValue::Kind::Integer) return qint32(v.integer);
    if (v.kind == PropValue::Kind::Ident) return colorFromIdent(v.text).value_or(def);
    return def;
}

// Sets Tag to the suppression value around a change, so the change handler
// of a slider or dial does not send the shown value back to its variable.
class SuppressWriteBack {
public:
    // had_ is read before setTag, because after setTag the property is stored and has() would
    // always be true.
    explicit SuppressWriteBack(SchemeObject& o) : o_(o), had_(o.has(u"Tag")) { o_.setTag(kSuppressTag); }
    ~SuppressWriteBack() {
        // A Tag that was never stored goes back to not stored, so a save in run
        // mode writes the object as it was read.
        if (had_)
            o_.setTag(0);
        else
            o_.remove(u"Tag");
    }

private:
    SchemeObject& o_;
    bool had_;
};

} // namespace

// The table is built on the first call only, since a static local is initialised once. Example:
// "TImageVS" misses the exact table, whose key is "TimageVS", and is then found by the case-blind
// scan, giving TwoState. Unknown names give None.
DisplayClass displayClassOf(QStringView className) {
    static const QHash<QString, DisplayClass> exact = [] {
        QHash<QString, DisplayClass> h;
        for (const ClassEntry& e : kClasses)
            h.insert(QString::fromLatin1(e.name), e.cls);
        return h;
    }();
    const auto it = exact.constFind(className.toString());
    if (it != exact.constEnd()) return *it;
    for (const ClassEntry& e : kClasses)
        if (eq(className, e.name)) return e.cls;
    return DisplayClass::None;
}

// Each property is looked at once: its lowered first letter narrows the names to compare, and
// names not listed are ignored. When a name occurs twice, the later value wins. Colours fall back
// to the member's current value, so an unreadable colour keeps the class default.
ValueTextSettings ValueTextSettings::of(const SchemeObject& o) {
    ValueTextSettings s;
    for (const Property& p : o.properties()) {
        const QString& n = p.name;
        if (n.isEmpty()) continue;
        const PropValue& v = p.value;
        switch (n.at(0).toLower().unicode()) {
        case 'h':
            if (eq(n, "HiHiLevel"))
                s.hiHi = realOf(v, 0);
            else if (eq(n, "HiLevel"))
                s.hi = realOf(v, 0);
            break;
        case 'l':
            if (eq(n, "LoLevel"))
                s.lo = realOf(v, 0);
            else if (eq(n, "LoLoLevel"))
                s.loLo = realOf(v, 0);
            else if (eq(n, "LevelWave"))
                s.levelWave = textOf(v);
            break;
        case 'a':
            if (eq(n, "AlarmLevWave"))
                s.alarmLevWave = textOf(v);
            else if (eq(n, "AlarmText"))
                s.alarmText = textOf(v);
            else if (eq(n, "AlarmColor"))
                s.alarmColor = colourOf(v, s.alarmColor);
            break;
        case 'n':
            if (eq(n, "NormalText"))
                s.normalText = textOf(v);
            else if (eq(n, "NormalColor"))
                s.normalColor = colourOf(v, s.normalColor);
            break;
        case 'p':
            if (eq(n, "PredupredText"))
                s.predupredText = textOf(v);
            else if (eq(n, "PredLevelColor"))
                s.predLevelColor = colourOf(v, s.predLevelColor);
            break;
        case 'd':
            // Decnimal goes through realOf and int, so 3.9 stored as a real gives 3 places, and a
            // value that is not a number gives 2.
            if (eq(n, "Decnimal")) s.decimals = int(realOf(v, 2));
            break;
        case 's':
            if (eq(n, "SetDecim")) s.setDecim = boolOf(v, true);
            break;
        case 't':
            if (eq(n, "TextRegim")) s.textRegim = boolOf(v, false);
            break;
        case 'f':
            if (eq(n, "Formula")) s.formula = textOf(v);
            break;
        default:
            break;
        }
    }
    return s;
}

void DisplayRules::changed(SchemeObject& o) {
    if (output_) output_->objectChanged(o);
}

// The list is filled even while muted, so soundList still tells which sound was due; each call
// replaces it, so only the last sound of an update is kept.
void DisplayRules::sound(const QString& wave) {
    if (wave.isEmpty()) return;
    sounds_ = {QStringLiteral("  "), wave};
    if (!muted && output_) output_->playSounds(sounds_);
}

void DisplayRules::updateObjects(const std::vector<SchemeObject*>& bound, const QString& text,
                                 const QString& name) {
    // Null entries in the binding list are skipped.
    for (SchemeObject* o : bound)
        if (o) updateObject(*o, text, name);
}

void DisplayRules::updateObject(SchemeObject& o, const QString& text, const QString& name) {
    switch (displayClassOf(o.className())) {
    case DisplayClass::TrackBar: {
        // Guarded like the other sliders: a shown 12.7 must not go back as "13".
        SuppressWriteBack guard(o);
        o.setPosition(rounded(toNumber(text, 0)));
        changed(o);
        break;
    }
    case DisplayClass::ProgressBar:
        // A cylinder is positioned by setProgressPosition against its length along the fill: its
        // height when vertical, its width otherwise.
        if (o.className().compare(u"TProgressCyl", Qt::CaseInsensitive) == 0) {
            setProgressPosition(o, rounded(toNumber(text, 0)), progressVertical(o) ? o.height() : o.width());
        } else {
            o.setPosition(rounded(toNumber(text, 0)));
        }
        changed(o);
        break;
    case DisplayClass::OwnSlider: {
        SuppressWriteBack guard(o);
        setTrackBarPosition(o, rounded(toNumber(text, 0)));
        changed(o);
        break;
    }
    case DisplayClass::Instrument:
        // The value passes through float before it is stored, so it keeps only single precision:
        // 0.1 is stored as 0.100000001490116...
        o.setReal(u"Value", double(float(toNumber(text, 0))));
        changed(o);
        break;
    case DisplayClass::MiniTrend:
        // Channel names compare case-sensitively. A name that matches neither channel changes
        // nothing and sends no notice.
        if (o.namePerem(1) == name)
            o.setReal(u"Value1", toNumber(text, 0));
        else if (o.namePerem(2) == name)
            o.setReal(u"Value2", toNumber(text, 0));
        else
            break;
        changed(o);
        break;
    case DisplayClass::Trend:
        // Only the first of channels 1 to 8 bound to the name is set; the inner break leaves the
        // loop and the outer one leaves the switch.
        for (int ch = 1; ch <= 8; ++ch) {
            if (o.namePerem(ch) != name) continue;
            o.setReal(QStringLiteral("Value%1").arg(ch), toNumber(text, 0));
            changed(o);
            break;
        }
        break;
    case DisplayClass::Dial: {
        SuppressWriteBack guard(o);
        o.setReal(u"Value", toNumber(text, 0));
        changed(o);
        break;
    }
    case DisplayClass::StatusSwitch:
        o.setInteger(u"Status", rounded(toNumber(text, 0)));
        changed(o);
        break;
    case DisplayClass::TwoState:
        updateTwoState(o, text);
        break;
    case DisplayClass::ValueText:
        updateValueText(o, text);
        break;
    case DisplayClass::RxSwitch:
        updateRxSwitch(o, text);
        break;
    case DisplayClass::None:
        break;
    }
}

void DisplayRules::updateTwoState(SchemeObject& o, const QString& text) {
    int state;
    // The texts must match exactly, case included: "true" or "2" give -1, which shows the
    // placeholder picture and leaves OnOff and the journal untouched.
    if (text == u"0" || text == u"False")
        state = 0;
    else if (text == u"1" || text == u"True" || text == u"-1")
        state = 1;
    else
        state = -1;
    if (state < 0) {
        o.setShownPicture(SchemeObject::ShownPicture::Placeholder);
        changed(o);
        return;
    }
    o.setShownPicture(state ? SchemeObject::ShownPicture::On : SchemeObject::ShownPicture::Off);
    o.setOnOff(state);
    changed(o);
    // The entry is written at every update, also when the state is the same.
    if (output_) {
        // The message names the object by its hint, or by its variable name when the hint is
        // empty, followed by the StringON or StringOFF text.
        const QString hint = o.hint();
        const QString m = hint.isEmpty() ? o.namePerem() : hint;
        const QString stateText = o.string(state ? u"StringON" : u"StringOFF");
        output_->journalEntry(o.string(u"RegName"), m + QLatin1Char(' ') + stateText,
                              state ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void DisplayRules::updateRxSwitch(SchemeObject& o, const QString& text) {
    const double x = toNumber(text, kDisplayNoNumber);
    const double hi = o.real(u"HiLevel"), lo = o.real(u"LoLevel");
    // Nothing changes for a text that is not a number, or when HiLevel is not above LoLevel; the
    // negated compare also turns away NaN levels.
    if (x == kDisplayNoNumber || !(hi > lo)) return;
    // Example with lo 10 and hi 20: x = 10 is off when InRegion is set, because the bounds are
    // excluded, and on otherwise, because there the bounds are included.
    const bool on = o.boolean(u"InRegion") ? (lo < x && x < hi) : (x <= lo || x >= hi);
    o.setBoolean(u"StateOn", on);
    changed(o);
}

// The steps run in this order: settings, formula, decimals, caption, levels, then discrete mode.
// Discrete mode may overwrite the caption and colour the levels chose, and changed is sent once,
// at the end.
void DisplayRules::updateValueText(SchemeObject& o, const QString& text) {
    const ValueTextSettings s = ValueTextSettings::of(o);
    sounds_.clear();
    QString shown = text;
    double x = toNumber(text, kDisplayNoNumber);

    // The formula runs only on a numeric text and only with an evaluator; Eval_Error is cleared
    // before each evaluation.
    if (!s.formula.isEmpty() && x != kDisplayNoNumber && evaluator_) {
        try {
            evaluator_->Eval_Error = 0;
            x = evaluator_->evaluate(s.formula, x);
            shown = floatToStr(x);
        } catch (const EvalError&) {
            // A formula that cannot be computed for this value shows the value
            // as it came, without levels, rather than leaving the rest of the
            // binding list without the update.
            x = kDisplayNoNumber;
        }
    }
    // With SetDecim, a number (a formula result included) is shown with Decnimal places; a text
    // that is not a number is shown as it came.
    if (s.setDecim && x != kDisplayNoNumber) shown = formatFixed(x, s.decimals);
    if (!s.textRegim) o.setCaption(shown);

    // Levels apply only when both pairs are ordered and the value is a number. Example with LoLo
    // 10, Lo 20, Hi 80, HiHi 90: 50 is normal; 20 and 85 fall in the warning bands, whose bounds
    // are included; 5 and 95 are alarms.
    if (s.hi > s.lo && s.hiHi > s.loLo && x != kDisplayNoNumber) {
        if (s.lo < x && x < s.hi) {
            if (s.textRegim) o.setCaption(s.normalText);
            o.setColorValue(s.normalColor);
        } else if ((s.loLo <= x && x <= s.lo) || (s.hi <= x && x <= s.hiHi)) {
            if (s.textRegim) o.setCaption(s.predupredText);
            o.setColorValue(s.predLevelColor);
            sound(s.levelWave);
        } else if (x < s.loLo || x > s.hiHi) {
            o.setColorValue(s.alarmColor);
            // Outside text mode the alarm text is placed before the shown value: alarm text ALM
            // and value 95.00 give "ALM 95.00". With an empty alarm text the caption keeps the
            // value alone.
            if (!s.textRegim && !s.alarmText.isEmpty())
                o.setCaption(s.alarmText + QLatin1Char(' ') + shown);
            else if (s.textRegim)
                o.setCaption(s.alarmText);
            sound(s.alarmLevWave);
        }
    }

    // Discrete mode: 0 is normal, 1 (or -1) an alarm, and so is any text
    // that is not a number.
    if (s.loLo == 0 && s.hiHi == 1) {
        // Discrete mode sets the caption even outside text mode, over what the levels wrote; a
        // value such as 2, which is neither 0, 1 nor -1, leaves caption and colour as they were.
        double d;
        if (shown == u"True" || shown == u"true" || shown == u"-1")
            d = 1;
        else if (shown == u"0" || shown == u"False" || shown == u"false")
            d = 0;
        else
            d = toNumber(shown, -1);
        if (d == 0) {
            o.setCaption(s.normalText);
            o.setColorValue(s.normalColor);
        } else if (d == 1 || d == -1) {
            o.setCaption(s.alarmText);
            o.setColorValue(s.alarmColor);
            sound(s.alarmLevWave);
        }
        // The question-mark texts convert to -1 and so take the alarm colour and sound, but the
        // caption shows them rather than the alarm text.
        if (shown == u"??" || shown == u"???") o.setCaption(shown);
    }
    changed(o);
}

// state is written only when true is returned, so for any other text, "true" included, the
// caller's value stays.
bool DisplayRules::elementStateFromText(const QString& text, int* state) {
    if (text == u"-1" || text == u"1" || text == u"True") {
        *state = 1;
        return true;
    }
    if (text == u"0" || text == u"False") {
        *state = 0;
        return true;
    }
    return false;
}

bool DisplayRules::elementStateFromDde(const QString& data, int& state, int& shown) {
    // first is the text up to the first line break, or all of data when there is none; an empty
    // first line keeps state.
    const QStringView first =
        QStringView(data).left(data.indexOf(u'\n') < 0 ? data.size() : data.indexOf(u'\n'));
    if (first.startsWith(u'0'))
        state = 0;
    else if (first.startsWith(u'1'))
        state = 1;
    // shown follows state even when nothing changed, so the next call compares with this one.
    const bool changed = state != shown;
    shown = state;
    return changed;
}

} // namespace kordan
