#pragma once
// The alarm definitions of the project: the list "Редактирование алармов"
// (add, delete, edit, the show-at-start flag) and the property dialog
// "Свойства аларма" of one definition.
#include "model/config/alarmdef.h"
#include "ui/dialoghooks.h"

#include <QColor>
#include <QDialog>
#include <optional>
#include <vector>

class QCheckBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace kordan::ui {

class TProperty_alarm_dialog : public QDialog {
    Q_OBJECT
public:
    explicit TProperty_alarm_dialog(QWidget* parent = nullptr);

    // Fills the fields from a definition; writeTo() puts them back (OK).
    void fill(const TAlarm_Type& a);
    void writeTo(TAlarm_Type& a) const;
    // Opens the dialog on `a`; true (and `a` changed) on OK.
    bool edit(TAlarm_Type& a);

    // The colour dialog; replaced in tests. nullopt: cancelled.
    std::function<std::optional<QColor>(const QColor& initial)> chooseColor;
    void chooseBackColor();
    void chooseFontColor();

private:
    void showSamples();

    QLineEdit* name_;
    QLineEdit* message_;
    QLineEdit* condition_;
    QSpinBox* priority_;
    QLineEdit* wave_;
    QCheckBox* journal_;
    QLineEdit* clearMessage_;
    QCheckBox* useStyle_;
    QCheckBox* bold_;
    QCheckBox* needsAck_;
    QFrame* backSample_;
    QFrame* fontSample_;
    int32_t backColor_ = 16777215;
    int32_t fontColor_ = 0;
};

class TAlarm_edit_dialog : public QDialog {
    Q_OBJECT
public:
    TAlarm_edit_dialog(std::vector<TAlarm_Type>& alarms, AlarmWindowSettings& window, QWidget* parent = nullptr);

    void refill();
    QListWidget* list() const { return list_; }
    QCheckBox* showAtStart() const { return showAtStart_; }

    void addAlarm();
    void deleteAlarm();
    void editAlarm();
    void accept() override; // "OK": stores the show-at-start flag

    InputFn input;
    // Edits one definition; unset: the property dialog. True when changed.
    std::function<bool(TAlarm_Type&)> editDefinition;

private:
    std::vector<TAlarm_Type>& alarms_;
    AlarmWindowSettings& window_;
    QCheckBox* showAtStart_;
    QListWidget* list_;
};

} // namespace kordan::ui
