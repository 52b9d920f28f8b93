#pragma once
// "Редактировать цвет и шрифт" of a numeric label: the face, size, style and
// colour of the variable's value text.
#include "model/variable.h"

#include <QColor>
#include <QDialog>

class QComboBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;

namespace kordan::ui {

class LabelFontDialog : public QDialog {
    Q_OBJECT
public:
    explicit LabelFontDialog(const fon& font, QWidget* parent = nullptr);
    // The font as the controls give it.
    fon value() const;

private:
    void setColor(const QColor& c);

    fon start_;
    int startStyle_ = 0;
    QColor color_;
    bool colorChosen_ = false;
    QFontComboBox* FontName;
    QSpinBox* FontSize;
    QComboBox* FontStyle;
    QPushButton* FontColor;
};

} // namespace kordan::ui
