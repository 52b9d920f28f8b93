#pragma once
// "Сохранение значений переменных в EXCEL": what the active scheme records
// into its workbook in run mode, in which mode and how often.
#include "ui/dialoghooks.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class QRadioButton;

namespace kordan {
class Scheme;
class Workstation;
} // namespace kordan

namespace kordan::ui {

class Ttexcel : public QDialog {
    Q_OBJECT
public:
    Ttexcel(Workstation& ws, Scheme& scheme, QWidget* parent = nullptr);

    // "OK": applies the choice; a refused interval keeps the dialog open.
    void accept() override;

    MessageFn message;
    QListWidget* CheckBox;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QComboBox* Interv;

private:
    Workstation& ws_;
    Scheme& scheme_;
};

} // namespace kordan::ui
