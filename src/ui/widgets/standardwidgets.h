#pragma once
// Standard controls of a scheme mapped to their Qt counterparts.
#include "ui/widgets/objectwidget.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>

namespace kordan::ui {

// TButton, TBitBtn (with its glyph).
class ButtonView : public ObjectWidgetOf<QPushButton> {
public:
    ButtonView(SchemeObject& o, QWidget* parent);
    void refresh() override;
};

// TLabel (transparent unless told otherwise), TStaticText (with its border).
class LabelView : public ObjectWidgetOf<QLabel> {
public:
    LabelView(SchemeObject& o, QWidget* parent);
    void refresh() override;
};

// TListBox: the lines of Items.
class ListBoxView : public ObjectWidgetOf<QListWidget> {
public:
    ListBoxView(SchemeObject& o, QWidget* parent);
    void refresh() override;
};

// TStringGrid: ColCount x RowCount cells, FixedCols/FixedRows shaded.
class StringGridView : public ObjectWidgetOf<QTableWidget> {
public:
    StringGridView(SchemeObject& o, QWidget* parent);
    void refresh() override;
};

// TDateTimePicker: a date (or time) box with a calendar drop-down; choosing a
// date stores it as Date and reports DateChosen.
class DateTimePickerView : public ObjectWidgetOf<QDateTimeEdit> {
public:
    DateTimePickerView(SchemeObject& o, QWidget* parent);
    void refresh() override;

private:
    bool syncing_ = false;
};

// TShape: rectangle, square, rounded rectangle or square, ellipse, circle.
class ShapeView : public ObjectWidgetOf<QWidget> {
public:
    ShapeView(SchemeObject& o, QWidget* parent);
    void refresh() override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// TRxClock: the time of day from the program's clock, once a second.
class ClockView : public ObjectWidgetOf<QWidget> {
public:
    ClockView(SchemeObject& o, QWidget* parent);
    void refresh() override;
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer timer_;
};

// TTrackBarVs: a standard track bar; a move by the operator stores Position
// and reports ValueChanged.
class TrackBarView : public ObjectWidgetOf<QSlider> {
public:
    TrackBarView(SchemeObject& o, QWidget* parent);
    void refresh() override;

private:
    bool syncing_ = false;
};

// TProgressBarVs: a standard progress bar.
class ProgressBarView : public ObjectWidgetOf<QProgressBar> {
public:
    ProgressBarView(SchemeObject& o, QWidget* parent);
    void refresh() override;
};

// TRxSwitch: a two-position switch drawn with its caption; StateOn tells the position.
class RxSwitchView : public ObjectWidgetOf<QWidget> {
public:
    RxSwitchView(SchemeObject& o, QWidget* parent);
    void refresh() override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// TAlarmListBox: lines given by the alarm engine, each with its colours.
class TAlarmListBox : public ObjectWidgetOf<QListWidget> {
public:
    struct Line {
        QString text;
        QColor textColor;
        QColor backColor;
    };
    TAlarmListBox(SchemeObject& o, QWidget* parent);
    void refresh() override;
    void setLines(const QList<Line>& lines);
};

// A class this desktop cannot show: a neutral frame with the class name in edit mode.
class PlaceholderView : public ObjectWidgetOf<QWidget> {
public:
    PlaceholderView(SchemeObject& o, QWidget* parent);
    void refresh() override;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kordan::ui
