#pragma once
// The instrument classes, painted here: value indicator, bars, thermometer,
// tank, linear and pointer meters, dials, sliders, LED, colour button, rocker
// and toggle switches, and the 2- and 8-channel trends.
//
// Properties read: Value (the shown value), SignalSettings.ValueFrom and
// SignalSettings.ValueTo (the range, 0..100 when absent), SignalSettings.Name1
// and SignalSettings.ValueUnit (captions), Status (LED, colour button,
// switches), Color (face), Font.Color (scale and texts), the accent colour
// BarColor / PointerColor, ColorOn and ColorOff, TextOn and TextOff; trend
// channels take the values Value1 ... Value8.
#include "ui/widgets/objectwidget.h"

#include <QTimer>
#include <QWidget>
#include <deque>
#include <vector>

namespace kordan::ui {

class InstrumentView : public ObjectWidgetOf<QWidget> {
public:
    enum class Look {
        ValueIndicator,
        VBar,
        HBar,
        Thermometer,
        Tank,
        VMeter,
        HMeter,
        Meter120,
        Meter180,
        Meter270,
        Dial,
        GearDial,
        HSlider,
        VSlider,
        Led,
        ColorButton,
        RockerSwitch,
        ToggleSwitch
    };
    // The look of an instrument class; false when the class is none of them.
    static bool lookOf(QStringView className, Look* look);

    InstrumentView(SchemeObject& o, Look look, QWidget* parent);
    void refresh() override;
    Look look() const { return look_; }

    double value() const;
    double rangeFrom() const;
    double rangeTo() const;
    // The value that a pointer at p sets on a dial or slider.
    double valueAt(const QPoint& p) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool settable() const;
    void setByPointer(const QPoint& p);
    Look look_;
    bool dragging_ = false;
};

// TAbMiniTrend (2 channels), TAbTrend (8 channels): the channel values drawn
// as they were over the last samples, one sample per interval in run mode.
class TrendView : public ObjectWidgetOf<QWidget> {
public:
    TrendView(SchemeObject& o, int channels, QWidget* parent);
    void refresh() override;
    void setRunMode(bool run) override;

    int channelCount() const { return int(values_.size()); }
    // A channel's current value (1-based channel); kept in the object as ValueN.
    void setChannelValue(int channel, double v);
    double channelValue(int channel) const;
    // Appends the current values of all channels as one sample.
    void sample();
    int sampleCount() const { return samples_.empty() ? 0 : int(samples_.front().size()); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<double> values_;
    std::vector<std::deque<double>> samples_;
    QTimer timer_;
};

} // namespace kordan::ui
