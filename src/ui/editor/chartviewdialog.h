#pragma once
// "Вид графика": the settings of a chart or a moving trend. Most settings
// take effect on the chart at once (the view redraws), the rest when the
// dialog is closed with "&Закрыть"; whatever the dialog changed becomes one
// undoable edit of the scheme when it closes.
#include "schemes/editing.h"
#include "trends/trendchart.h"
#include "ui/dialoghooks.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QGroupBox;

namespace kordan::ui {

// "Стиль элемента графика": line, bar, area or point.
class TGraphStyleDialog : public QDialog {
    Q_OBJECT
public:
    TGraphStyleDialog(SeriesStyle current, QWidget* parent = nullptr);
    SeriesStyle style() const;
    QRadioButton* choice(SeriesStyle s) const;

private:
    QRadioButton* line_;
    QRadioButton* bar_;
    QRadioButton* area_;
    QRadioButton* point_;
};

class TGraphViewDialog : public QDialog {
    Q_OBJECT
public:
    TGraphViewDialog(SchemeEditor& editor, SchemeObject* chart, QWidget* parent = nullptr);

    // Questions the dialog asks; tests answer them, unset a Qt dialog asks.
    InputFn input;
    MessageFn message;
    std::function<std::optional<QColor>(const QColor& current)> chooseColor;
    // The style dialog's answer: nullopt for "Отмена".
    std::function<std::optional<SeriesStyle>(SeriesStyle current)> chooseStyle;

    // ---- the commands of the buttons, on the selected series
    int selectedSeries() const;
    void selectSeries(int i);
    void setSeriesActive(int i, bool on);
    void styleSeries();
    void colorSeries();
    void renameSeries();
    void renameVariable();
    void moveSeries(int delta);
    void addSeries();
    void removeSeries();
    // "&Закрыть": writes the settings kept for closing; false (and the dialog
    // stays open) when a number does not convert.
    bool writeBack();

    QListWidget* seriesList() const { return list_; }
    QListWidget* variableList() const { return vars_; }
    QSpinBox* lengthBox() const { return length_; }
    QLineEdit* timeFormatEdit() const { return timeFormat_; }
    QComboBox* maskBox() const { return mask_; }
    QSpinBox* divisorBox() const { return divisor_; }
    QComboBox* periodValueBox() const { return periodValue_; }
    QComboBox* periodUnitBox() const { return periodUnit_; }
    QLineEdit* minimumEdit() const { return minimum_; }
    QLineEdit* maximumEdit() const { return maximum_; }
    QCheckBox* legendBox() const { return legend_; }
    QCheckBox* autoBox() const { return auto_; }

    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillSeries();
    void fillVariables();
    void changed();
    void listDoubleClicked(const QPoint& pos);
    TextObject* seriesObject(int i);
    QStringList stringsOf(QStringView prop) const;
    void setStrings(QStringView prop, const QStringList& items);
    void resetPoints();

    SchemeEditor& editor_;
    SchemeObject* chart_;
    TextObject before_;
    bool trend_;
    bool filling_ = false;

    QListWidget* list_;
    QListWidget* vars_ = nullptr;
    QSpinBox* length_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QLineEdit* timeFormat_ = nullptr;
    QComboBox* mask_ = nullptr;
    QSpinBox* divisor_ = nullptr;
    QComboBox* periodValue_ = nullptr;
    QComboBox* periodUnit_ = nullptr;
    QCheckBox* saveOld_ = nullptr;
    QCheckBox* auto_;
    QCheckBox* autoMax_;
    QCheckBox* autoMin_;
    QLineEdit* minimum_;
    QLineEdit* maximum_;
    QCheckBox* legend_;
};

// Opens "Вид графика" for a chart of the scheme.
void showChartView(QWidget* parent, SchemeEditor& editor, SchemeObject* chart);

} // namespace kordan::ui
