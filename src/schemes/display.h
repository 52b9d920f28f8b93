#pragma once
// Run-time display of scheme objects: what each object class does with the
// display text of its variable (positions of bars and sliders, instrument
// values, trend channels, two-state pictures with their journal entries,
// value texts with formula, decimals, levels, colours and sounds). The rules
// change the object models; a view repaints from them, so the same rules run
// on the desktop and headless.
#include "model/schemes/schemeobject.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kordan {

class Evaluator;
class Scheme;

// The default of a display text that does not convert: no numeric value.
constexpr double kDisplayNoNumber = -123456;
// An object whose Tag holds this is being moved by the display; its change
// handler must not write the value back.
constexpr qint64 kSuppressTag = 1234;

// Where the display's effects beyond the models go. Every member has an
// empty default, so a test or a headless run overrides only what it needs.
class DisplayOutput {
public:
    virtual ~DisplayOutput() = default;
    // An event journal entry of a two-state picture: journal name, message, "0" or "1".
    virtual void journalEntry(const QString& journal, const QString& message, const QString& value) {
        Q_UNUSED(journal);
        Q_UNUSED(message);
        Q_UNUSED(value);
    }
    // The sound list: a blank entry "  " and the sound file name.
    virtual void playSounds(const QStringList& sounds) { Q_UNUSED(sounds); }
    // The object's model changed; its view repaints. Sliders and dials are told
    // while their Tag holds kSuppressTag.
    virtual void objectChanged(SchemeObject& object) { Q_UNUSED(object); }
};

// The classes the display knows, as the rules group them.
enum class DisplayClass {
    None,
    TrackBar,     // TTrackBarVs
    OwnSlider,    // TPTrackBarVs
    ProgressBar,  // TProgressBarVs, TProgressCyl
    Instrument,   // value indicators, bars, tank, meters
    MiniTrend,    // TAbMiniTrend
    Trend,        // TAbTrend
    Dial,         // TAbDial, TAbGearDial, TAbHSlider, TAbVSlider
    StatusSwitch, // TAbLED, TAbRockerSwitch, TAbToggleSwitch
    TwoState,     // TimageVS, TImageVS2
    ValueText,    // TStaticTextVs
    RxSwitch,     // TRxSwitch
};
DisplayClass displayClassOf(QStringView className);

// The settings of a value text the rules read, taken in one pass over the
// object's properties (unstored ones keep the class defaults).
struct ValueTextSettings {
    double hiHi = 0, hi = 0, lo = 0, loLo = 0;
    QString levelWave, alarmLevWave;
    QString alarmText, normalText, predupredText;
    qint32 alarmColor = 0x0000FF;                  // clRed
    qint32 normalColor = 12 | 244 << 8 | 12 << 16; // RGB(12, 244, 12)
    qint32 predLevelColor = 0x00FFFF;              // clYellow
    int decimals = 2;
    bool setDecim = true;
    bool textRegim = false;
    QString formula;

    static ValueTextSettings of(const SchemeObject& o);
};

class DisplayRules {
public:
    explicit DisplayRules(Evaluator* evaluator = nullptr, DisplayOutput* output = nullptr)
        : evaluator_(evaluator), output_(output) {}

    void setEvaluator(Evaluator* e) { evaluator_ = e; }
    void setOutput(DisplayOutput* o) { output_ = o; }
    DisplayOutput* output() const { return output_; }
    // While muted no sound list is handed over.
    bool muted = false;

    // Updates every object of a variable's binding list, in list order.
    void updateObjects(const std::vector<SchemeObject*>& bound, const QString& text, const QString& name);
    // One object by its class; objects of other classes are passed over.
    void updateObject(SchemeObject& o, const QString& text, const QString& name);

    void updateValueText(SchemeObject& o, const QString& text);
    void updateTwoState(SchemeObject& o, const QString& text);
    void updateRxSwitch(SchemeObject& o, const QString& text);

    // The sound list of the last value text update (empty when none was due).
    const QStringList& soundList() const { return sounds_; }

    // A drawn element's state from a written text: 1 for "-1", "1" and
    // "True", 0 for "0" and "False", otherwise the state stays (returns false).
    static bool elementStateFromText(const QString& text, int* state);
    // Data of a drawn element's DDE item: a first line starting with "0" sets
    // the state 0, with "1" the state 1, anything else keeps it. Returns true
    // when the state differs from the one shown last (the change goes on to
    // propagation); shown then takes the state.
    static bool elementStateFromDde(const QString& data, int& state, int& shown);

private:
    void changed(SchemeObject& o);
    void sound(const QString& wave);

    Evaluator* evaluator_ = nullptr;
    DisplayOutput* output_ = nullptr;
    QStringList sounds_;
};

} // namespace kordan
