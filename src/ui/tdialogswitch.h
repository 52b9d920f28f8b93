#pragma once
// The switching dialog: what is to be switched, in large letters, and the
// choice between switching it on, switching it off and leaving it alone.
// One window serves every switching; Esc leaves it alone.
#include <QDialog>

class QLabel;
class QPushButton;

namespace kordan::ui {

class TdialogSwitch : public QDialog {
    Q_OBJECT
public:
    // Results besides Rejected ("Отменить", Esc, closing the window).
    enum Result { SwitchOn = 10, SwitchOff = 11 };

    explicit TdialogSwitch(QWidget* parent = nullptr);
    void setDescription(const QString& text);

    QLabel* Label1;
    QPushButton* ButtonOn;
    QPushButton* ButtonOff;
    QPushButton* ButtonCancel;
};

} // namespace kordan::ui
