#pragma once
// Operator control from the schemes in run mode: clicks on objects (date
// pickers, object scripts, switching of two-state pictures with their
// confirmations and interlocking), set-point entry on value texts, the
// archive window of a value, values set by hand on sliders and dials, and
// presses on the drawn elements of older schemes.
//
// The views only report what the hand did; every decision is taken here, so
// the same rules run under tests without widgets. An action ends in exactly
// one write or in none, and every write of an operator is logged with who
// made it, where and what.
#include <QString>
#include <functional>

namespace kordan {

class Engine;
class Scheme;
class SchemeObject;

class SchemeControl {
public:
    // Texts of the questions and messages.
    static const QString kConfirmTitle;   // "Подтверждение операции"
    static const QString kInterlockTitle; // "Блокировка"
    static const QString kInterlockText; // "Недопустимая операция. Вы действительно хотите продолжить?"
    static const QString kSetPointCaption; // "Введите новое значение"
    static const QString kBadSetPoint;     // "Неверное значение!"
    static constexpr double kNoSetPoint = -1234567;
    // How long a drawn element's command waits for the serial poller to finish an exchange.
    static constexpr int kPollerWaitSteps = 3000; // of one millisecond

    explicit SchemeControl(Engine& ws);

    // A click (left button released over the object) in run mode. scheme may
    // be null; it only names the scheme in the log.
    void objectClicked(Scheme* scheme, SchemeObject& o);
    // The switching of a two-state picture whose rights were checked.
    void switchPicture(Scheme* scheme, SchemeObject& o);
    // A mouse press on an object in run mode: set-point entry on a value text
    // with Ustavka, else (left button) the archive window of its value.
    void objectPressed(Scheme* scheme, SchemeObject& o, bool leftButton);
    // "История изменения": the archive window of the object's variable for
    // today. False when the variable has no archive, no archive window is
    // there or the day has no data.
    bool showHistory(const SchemeObject& o);
    bool showHistory(const QString& variable);
    // A value set by hand on a track bar, slider or dial (any mode).
    void valueChanged(Scheme* scheme, SchemeObject& o);
    // A press on drawn element `element` (0-based) of a scheme in run mode.
    void elementPressed(Scheme& scheme, int element);
    // Whether the set-point dialog's track bar may set a value now (no login offer).
    bool maySetValueByHand();

    // The view of a changed object repaints (a picture switched locally).
    std::function<void(SchemeObject&)> objectChanged;
    // The scheme is redrawn (a drawn element switched).
    std::function<void(Scheme&)> redraw;
    // The change handler of a drawn element: scheme, element (0-based), old and new state.
    std::function<void(Scheme&, int, int, int)> elementChanged;
    // Waits one step for the serial poller (tests replace the millisecond sleep).
    std::function<void()> pollerWaitStep;

    // Writes made by operator actions since the start (for status and tests).
    int writes() const { return writes_; }

private:
    bool confirm(const QString& question);
    bool interlockAllows(const QString& expression);
    void write(Scheme* scheme, const QString& objectName, const QString& variable, const QString& text);
    void journalCommand(const QString& variable, bool on);
    QString descriptionOf(const QString& variable) const;

    Engine& ws_;
    int writes_ = 0;
};

// The set-point text an operator typed: "." and "," both separate the
// decimals; the shortest general text of the number, or a null string when
// the text is no finite number (or is the marker -1234567 itself).
QString setPointEntry(const QString& typed);

} // namespace kordan
